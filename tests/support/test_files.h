#pragma once
// Reading files the tests and the programs they run have written.

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace movarix_test {

// The whole file as bytes; empty when it cannot be read.
inline std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The lines of a text without their newlines; a last line without one still counts.
inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace movarix_test
