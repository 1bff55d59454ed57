#pragma once
// The program's check of its own executable file. After linking, the build
// appends a seal to the program: a magic, the length of the bytes before the
// seal and their CRC-32. At start the program reads its own file back and
// compares, so a damaged copy or an altered file does not run unnoticed.

#include <cstdint>
#include <string>

namespace platform {

enum class SealState {
    Intact,      // the seal is there and matches
    Unsealed,    // the file does not end in a seal (never sealed, stripped, or appended to)
    Altered,     // a seal is there, but the bytes before it are not the ones it was made for
    Unreadable,  // the file could not be read to check it
};

// Seal layout, little-endian, the last 16 bytes of the file.
constexpr char SealMagic[8] = {'M', 'V', 'X', 'S', 'E', 'A', 'L', '1'};
constexpr std::size_t SealBytes = 16;

// Checks a file on the host.
SealState CheckSeal(const char* host_path);
// Checks the running program's own file.
SealState CheckOwnExecutable();
// Appends a seal unless the file carries one that matches already. False,
// with a sentence in error, when the file cannot be read or written.
bool SealFile(const char* host_path, std::string& error);

// One sentence for the user outside the emulated screen (standard error, as
// the host shows its notices).
void TellUser(const char* sentence);

}  // namespace platform
