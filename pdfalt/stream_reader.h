#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "objects.h"
#include "pdfalt/document.h"

namespace pdfalt {

class TkvPDFDecrypt;

// Where the bytes of a read-only filter came from. FindStartXref accepts memory and file
// input only.
enum class TkvSourceKind : std::uint8_t { Memory, File, Other };

// Read access to a whole input held in memory. The stream given at creation is read to its
// end once; its size then is the filter's size. Positions are byte offsets from the start.
class TkvReadOnlyFilter {
public:
    // nullptr raises EInvalidStream "Invalid Stream! Cannot create with null stream". A string
    // stream counts as memory input, a file stream as file input, anything else as other.
    explicit TkvReadOnlyFilter(std::istream* stream);
    // Bytes already in memory (a file read whole, decoded object-stream data).
    explicit TkvReadOnlyFilter(std::string bytes, TkvSourceKind kind = TkvSourceKind::Memory);
    virtual ~TkvReadOnlyFilter() = default;

    std::int64_t Size() const { return static_cast<std::int64_t>(m_bytes.size()); }
    std::int64_t Position() const { return static_cast<std::int64_t>(m_pos); }
    // Clamped to 0..Size().
    void Seek(std::int64_t position);
    // True when the position is at the end of the input.
    bool AtEnd() const { return m_pos >= m_bytes.size(); }
    TkvSourceKind SourceKind() const { return m_kind; }
    std::string_view Bytes() const { return m_bytes; }

    // One byte, advancing; NUL (and no move) at the end.
    char ReadChar() { return m_pos < m_bytes.size() ? m_bytes[m_pos++] : '\0'; }
    // One byte without advancing; NUL at the end.
    char PeekChar() const { return m_pos < m_bytes.size() ? m_bytes[m_pos] : '\0'; }
    // Moves back one byte (not before the start).
    void Unread() {
        if (m_pos > 0) {
            --m_pos;
        }
    }
    // Up to n bytes (fewer at the end), advancing past them.
    std::string ReadChars(std::int64_t n);
    // Up to n bytes without advancing.
    std::string_view PeekChars(std::int64_t n) const;
    void Skip(std::int64_t n) { Seek(Position() + n); }

    // Always raises EReadError "A write-only filter cannot read": this filter only reads.
    void Write(std::string_view bytes);

protected:
    std::string m_bytes;
    std::size_t m_pos = 0;
    TkvSourceKind m_kind = TkvSourceKind::Memory;
};

// Write access for the writer: forwards writes and seeks to the wrapped stream.
class TkvWriteOnlyFilter {
public:
    // nullptr raises EInvalidStream "Invalid Stream! Cannot create with null stream".
    explicit TkvWriteOnlyFilter(std::ostream* stream);

    void Write(std::string_view bytes);
    void Seek(std::int64_t position);
    std::int64_t Position();
    // Always raises EReadError "A write-only filter cannot read".
    std::string Read(std::int64_t n);

private:
    std::ostream* m_stream;
};

// Byte classes of the readers.
bool IsWhiteSpace(char c);     // NUL, TAB, LF, CR, SP
bool IsTokenDelimiter(char c); // white space and ( ) / < > [ ]
bool IsNameDelimiter(char c);  // TAB, LF, CR, SP and ( ) / < > [ ]
bool IsDigit(char c);

// Turns PDF bytes into objects: token readers, one recursive object parser, stream data,
// the header and the trailer. Every error is a typed exception (errors.h).
class TkvPDFStreamReader : public TkvReadOnlyFilter {
public:
    TkvPDFStreamReader(std::istream* stream, std::uint32_t owner);
    TkvPDFStreamReader(std::string bytes, std::uint32_t owner,
                       TkvSourceKind kind = TkvSourceKind::Memory);

    // Arrays, dictionaries and indirect objects nest at most this deep: the parser is
    // recursive, and real files stay far below it.
    static constexpr int kMaxNesting = 256;

    // Consumes white space and comments ("%" to the end of the line).
    void SkipWhitespace();
    // The first byte unconditionally, then bytes up to a token delimiter (not consumed), then
    // SkipWhitespace.
    std::string ReadToken();
    // After SkipWhitespace, the bytes up to the first name delimiter; the position stays
    // after the white space.
    std::string PeekToken();
    // A name with its "/" and # escapes as written; ENameReadError when no "/" follows.
    std::unique_ptr<TkvPDFNameObject> ReadName();
    // A literal or hexadecimal string, decrypted when Decryptor is set; EStringReadError when
    // neither delimiter follows.
    std::unique_ptr<TkvPDFStringObject> ReadString();
    std::unique_ptr<TkvPDFArrayObject> ReadArray();
    std::unique_ptr<TkvPDFDictObject> ReadDictionary();
    // The next object, or nullptr before "]", ")", ">" or "}" (nothing consumed). An
    // "N G obj" header gives a TkvPDFIndirectObject; a stream's data is not read here.
    std::unique_ptr<TkvPDFObject> ParseObject();
    // The data of a stream whose dictionary was just read, with `length` checked against the
    // "endstream" keyword and corrected when it is wrong (see the source for the search).
    std::string ReadStreamData(std::int64_t length, std::int32_t objectNumber,
                               std::uint16_t generation);

    // The version named by the header token at offset 0.
    TkvPDFVersion ReadHeaderVersion();
    // The offset after the last "startxref" keyword of the input.
    std::int64_t FindStartXref();
    // Scans forward to "trailer" and returns its dictionary.
    std::unique_ptr<TkvPDFDictObject> ReadTrailer();

    std::uint32_t Owner;
    // Decrypts strings and stream data when set; the loader sets it once a password is
    // accepted. Not owned.
    const TkvPDFDecrypt* Decryptor = nullptr;
    // Numbers of the indirect object being parsed; -1 until an object header was read.
    std::int32_t CurrentObjectNumber = -1;
    std::int32_t CurrentGeneration = -1;

private:
    std::unique_ptr<TkvPDFObject> ParseObjectAt(int depth);
    std::unique_ptr<TkvPDFArrayObject> ReadArrayAt(int depth);
    std::unique_ptr<TkvPDFDictObject> ReadDictionaryAt(int depth);
    std::unique_ptr<TkvPDFObject> ParseNumberOrReference(int depth);
    void Decrypt(std::string& bytes, std::int32_t number, std::int32_t generation) const;
    // Start offsets of every "endstream" of the input, found on first use.
    const std::vector<std::int64_t>& EndStreamOffsets();

    std::vector<std::int64_t> m_endStreams;
    bool m_endStreamsScanned = false;
};

// Undoes the PNG predictors of cross-reference stream data: rows of `columns` + 1 bytes, the
// first byte of each the filter type (0 None, 1 Sub, 2 Up, 3 Average, 4 Paeth), one byte per
// pixel. Another type raises EImproperPNGAlgorithm; a final short row is decoded as far as
// it goes.
std::string DecodePngPredictor(std::string_view data, std::int64_t columns);

// Undoes the TIFF predictor 2 for 8-bit components: in each row of `columns` × `colors`
// bytes, every byte is added to the byte `colors` places to its left.
std::string DecodeTiffPredictor(std::string_view data, std::int64_t columns, std::int64_t colors);

// Parses text as a PDF integer token (optional sign, decimal digits): the value, or raises
// EConvertError "'%s' is not a valid integer value".
std::int64_t ParseIntegerToken(std::string_view token);

// Formats a message whose one "%s" takes PDF bytes (NUL bytes included).
std::string FormatWithBytes(std::string_view format, std::string_view bytes);

} // namespace pdfalt
