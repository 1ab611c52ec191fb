#pragma once

// A byte stream on a file named by a UTF-16 path.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace pdfcore {

// Raised when a file cannot be opened or created; the message is "Error".
class EFCreateError : public std::runtime_error {
public:
    EFCreateError() : std::runtime_error("Error") {}
};

class TBrisPDFWideFileStream {
public:
    // Creates or truncates the file for reading and writing.
    static constexpr std::uint32_t kCreate = 0xFFFF;
    // Access (low two bits) for opening an existing file.
    static constexpr std::uint32_t kRead = 0;
    static constexpr std::uint32_t kWrite = 1;
    static constexpr std::uint32_t kReadWrite = 2;
    // Sharing (bits 4 to 7). The host has no mandatory sharing locks, so the value is checked
    // but does not keep other programs out.
    static constexpr std::uint32_t kShareExclusive = 0x10;
    static constexpr std::uint32_t kShareDenyWrite = 0x20; // others may read
    static constexpr std::uint32_t kShareDenyRead = 0x30;  // others may write
    static constexpr std::uint32_t kShareDenyNone = 0x40;  // others may read and write

    // Opens `path` (UTF-16) with `mode`: kCreate, or an access value combined with a sharing
    // value. Access 3 and sharing values above 4 are refused. Throws EFCreateError when the
    // mode is refused or the file cannot be opened.
    TBrisPDFWideFileStream(const std::u16string& path, std::uint32_t mode);
    ~TBrisPDFWideFileStream();
    TBrisPDFWideFileStream(const TBrisPDFWideFileStream&) = delete;
    TBrisPDFWideFileStream& operator=(const TBrisPDFWideFileStream&) = delete;

    // Byte counts actually transferred; 0 on failure.
    std::size_t Read(void* buffer, std::size_t count);
    std::size_t Write(const void* buffer, std::size_t count);
    // Moves to `offset` (from the start); answers the new position, -1 on failure.
    std::int64_t Seek(std::int64_t offset);
    std::int64_t Position() const;
    std::int64_t Size() const;
    // Moves to `size` and ends the file there; false on failure.
    bool SetSize(std::int64_t size);

private:
    int m_fd = -1;
};

} // namespace pdfcore
