#pragma once
// The program's check of its own executable file: a guard against a damaged
// copy, not a security control (anyone who alters the file can seal it
// again).
//
// The program carries a seal record in its read-only data. After linking,
// the build writes into it the CRC-32 of what the loader maps: the file bytes
// of every loadable segment of the ELF file (code, read-only data, the first
// values of the data), with the record's own bytes and the ELF header's
// fields that locate the section table counted as zero. Stripping, and
// splitting the debugging information off, change neither, so a packaged
// copy starts; any change to the code or the data that would run is found.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class SealState {
    Intact,      // the seal is there and matches
    Unsealed,    // there is no seal record, or the build never sealed it
    Altered,     // the sealed bytes are not the ones the seal was made for
    Unreadable,  // the file could not be read to check it
};

// The record: 16 bytes of magic, the CRC, a word that is 1 once sealed,
// and room to spare; little-endian.
constexpr std::size_t SealRecordBytes = 32;

// Checks a file on the host.
SealState CheckSeal(const char* host_path);
// Checks the running program's own file.
SealState CheckOwnExecutable();
// Writes the seal into a program file that carries the record. False, with a
// sentence in error, when the file cannot be read or written or holds no
// record, or more than one.
bool SealFile(const char* host_path, std::string& error);

// One sentence for the user outside the emulated screen (standard error, as
// the host shows its notices).
void TellUser(const char* sentence);

}  // namespace platform
