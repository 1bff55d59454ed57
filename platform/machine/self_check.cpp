#include "platform/self_check.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/shared/crc32.h"

namespace platform {

struct SealRecord {
    unsigned char magic[16];
    std::uint32_t crc;
    std::uint32_t sealed;
    unsigned char spare[8];
};
static_assert(sizeof(SealRecord) == SealRecordBytes);

// The program's own record. Its magic is read from here and nowhere else,
// so the file holds it once: a constant of its own would be a second copy.
// It is plain const, so its section stays read-only: a volatile record would
// make the linker map all the read-only data writable, and leave the loader
// nothing to lock after relocation. It is declared extern so that the
// debugging information names its place instead of repeating its bytes.
extern const SealRecord g_seal_record;
__attribute__((used, aligned(16), section(".rodata.movarix_seal"))) const SealRecord g_seal_record = {
    {'M', 'V', 'X', '-', 'S', 'E', 'A', 'L', 0x9D, 0x31, 0x7C, 0xE4, 0x02, 0xB8, 0x5A, 0xF6}, 0, 0, {}};

namespace {

// The record's magic as the running program holds it. The compiler is not
// told where the pointer leads, so it reads the bytes from the record rather
// than folding them into the code, where they would be a second copy.
const unsigned char* RecordMagic() {
    const unsigned char* magic = g_seal_record.magic;
    asm("" : "+r"(magic));
    return magic;
}

void PutLittle32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetLittle32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0] | at[1] << 8 | at[2] << 16) | static_cast<std::uint32_t>(at[3]) << 24;
}

std::vector<std::uint8_t> OwnMagic() {
    const unsigned char* own = RecordMagic();
    return std::vector<std::uint8_t>(own, own + sizeof g_seal_record.magic);
}

bool ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t count) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = pread(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// What the loader maps from a program file, and where the seal record is.
struct LoadedImage {
    std::vector<std::uint8_t> bytes;  // every loadable segment's file bytes, one after another
    std::size_t record_at = 0;        // index of the record in bytes
    std::uint64_t record_file_offset = 0;
    int records = 0;  // how many times the magic occurs
};

enum class ImageRead { Read, NotAProgram, Short, Failed };

// Reads the loadable segments of a 64-bit little-endian ELF file. The
// fields of the ELF header that stripping rewrites (where the section table
// is, and how long) are read as zero.
ImageRead ReadLoadedImage(int fd, LoadedImage& image) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return ImageRead::Failed;
    const auto file_size = static_cast<std::uint64_t>(info.st_size);
    Elf64_Ehdr header{};
    if (file_size < sizeof header) return ImageRead::NotAProgram;
    if (!ReadAt(fd, 0, &header, sizeof header)) return ImageRead::Failed;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_phentsize != sizeof(Elf64_Phdr)) {
        return ImageRead::NotAProgram;
    }
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    if (header.e_phoff > file_size || segments.size() * sizeof(Elf64_Phdr) > file_size - header.e_phoff) {
        return ImageRead::Short;
    }
    if (!segments.empty() && !ReadAt(fd, header.e_phoff, segments.data(), segments.size() * sizeof(Elf64_Phdr))) {
        return ImageRead::Failed;
    }
    for (const Elf64_Phdr& segment : segments) {
        if (segment.p_type != PT_LOAD || segment.p_filesz == 0) continue;
        if (segment.p_offset > file_size || segment.p_filesz > file_size - segment.p_offset) return ImageRead::Short;
        const std::size_t at = image.bytes.size();
        image.bytes.resize(at + segment.p_filesz);
        if (!ReadAt(fd, segment.p_offset, image.bytes.data() + at, segment.p_filesz)) return ImageRead::Failed;
        // The section table's place, size and names move when the file is stripped.
        const auto blank = [&](std::size_t field_offset, std::size_t length) {
            if (segment.p_offset <= field_offset && field_offset + length <= segment.p_offset + segment.p_filesz) {
                std::memset(image.bytes.data() + at + (field_offset - segment.p_offset), 0, length);
            }
        };
        blank(offsetof(Elf64_Ehdr, e_shoff), sizeof header.e_shoff);
        blank(offsetof(Elf64_Ehdr, e_shentsize),
              sizeof header.e_shentsize + sizeof header.e_shnum + sizeof header.e_shstrndx);
        // The record, found by its magic.
        const std::vector<std::uint8_t> magic = OwnMagic();
        auto from = image.bytes.begin() + static_cast<std::ptrdiff_t>(at);
        for (;;) {
            from = std::search(from, image.bytes.end(), magic.begin(), magic.end());
            if (from == image.bytes.end()) break;
            const auto index = static_cast<std::size_t>(from - image.bytes.begin());
            if (index + SealRecordBytes <= image.bytes.size() && ++image.records == 1) {
                image.record_at = index;
                image.record_file_offset = segment.p_offset + (index - at);
            }
            ++from;
        }
    }
    return ImageRead::Read;
}

// The CRC of the image with the record's bytes counted as zero.
std::uint32_t ImageCrc(const LoadedImage& image) {
    const std::uint8_t zeros[SealRecordBytes] = {};
    std::uint32_t crc = Crc32(0, image.bytes.data(), image.record_at);
    crc = Crc32(crc, zeros, SealRecordBytes);
    const std::size_t after = image.record_at + SealRecordBytes;
    return Crc32(crc, image.bytes.data() + after, image.bytes.size() - after);
}

SealState CheckOpenFile(int fd) {
    LoadedImage image;
    switch (ReadLoadedImage(fd, image)) {
        case ImageRead::Read:
            break;
        case ImageRead::NotAProgram:
            return SealState::Unsealed;
        case ImageRead::Short:
            return SealState::Altered;
        case ImageRead::Failed:
            return SealState::Unreadable;
    }
    if (image.records != 1) return SealState::Unsealed;
    const std::uint8_t* record = image.bytes.data() + image.record_at;
    if (GetLittle32(record + offsetof(SealRecord, sealed)) != 1) return SealState::Unsealed;
    return ImageCrc(image) == GetLittle32(record + offsetof(SealRecord, crc)) ? SealState::Intact : SealState::Altered;
}

}  // namespace

SealState CheckSeal(const char* host_path) {
    const int fd = open(host_path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return SealState::Unreadable;
    const SealState state = CheckOpenFile(fd);
    close(fd);
    return state;
}

SealState CheckOwnExecutable() { return CheckSeal("/proc/self/exe"); }

bool SealFile(const char* host_path, std::string& error) {
    const int fd = open(host_path, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot open ") + host_path + ": " + std::strerror(errno);
        return false;
    }
    LoadedImage image;
    const ImageRead read = ReadLoadedImage(fd, image);
    bool ok = false;
    if (read == ImageRead::Failed) {
        error = std::string("cannot read ") + host_path;
    } else if (read != ImageRead::Read) {
        error = std::string(host_path) + " is not a 64-bit ELF program, or is cut short";
    } else if (image.records != 1) {
        error = std::string(host_path) +
                (image.records == 0 ? " holds no seal record" : " holds more than one seal record");
    } else {
        std::uint8_t sealed[8];
        PutLittle32(sealed, ImageCrc(image));
        PutLittle32(sealed + 4, 1);
        const std::uint64_t at = image.record_file_offset + offsetof(SealRecord, crc);
        ok = pwrite(fd, sealed, sizeof sealed, static_cast<off_t>(at)) == static_cast<ssize_t>(sizeof sealed);
        if (!ok) error = std::string("cannot write the seal to ") + host_path + ": " + std::strerror(errno);
    }
    if (close(fd) != 0 && ok) {
        error = std::string("cannot write ") + host_path + ": " + std::strerror(errno);
        ok = false;
    }
    return ok;
}

}  // namespace platform
