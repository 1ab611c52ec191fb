#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

namespace pdfalt {

// Base of every error the secondary library raises. The message is the library's fixed text.
class EkvPDFError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Formats a fixed message with printf-style arguments (never PDF bytes through %s).
template <typename... Args> std::string FormatMessage(const char* format, Args... args) {
    const int length = std::snprintf(nullptr, 0, format, args...);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) {
        std::snprintf(text.data(), text.size() + 1, format, args...);
    }
    return text;
}

#define UZ_PDFALT_ERROR(Name)                                                                      \
    class Name : public EkvPDFError {                                                              \
    public:                                                                                        \
        using EkvPDFError::EkvPDFError;                                                            \
    }

// Error classes of the library, grouped by the code that raises them. Add new ones here.

// zlib failures while compressing or decompressing a stream. The job engine's error hook
// recognises these two classes by name.
UZ_PDFALT_ERROR(EZCompressionError);
UZ_PDFALT_ERROR(EZDecompressionError);

// Stream filters (filters/): filter names and /Filter values that cannot be decoded, and
// malformed encoded data. Decoded output that would pass the size limit (a decompression bomb)
// raises EDecodeMemoryLimitError, whose name the job engine's error hook treats like running
// out of memory.
UZ_PDFALT_ERROR(EUnsupportedFilterError);
UZ_PDFALT_ERROR(EUnexpectedFilterObject);
UZ_PDFALT_ERROR(EAsciiHexDecodeError);
UZ_PDFALT_ERROR(EAscii85DecodeError);
UZ_PDFALT_ERROR(ERunLengthDecodeError);
UZ_PDFALT_ERROR(ELZWDecodeError);
UZ_PDFALT_ERROR(EDecodeMemoryLimitError);

// Standard security handler (crypt.h): bad values in the encryption dictionary or the trailer
// /ID, handlers and revisions we do not implement, and changes to locked settings.
UZ_PDFALT_ERROR(EInvalidFileID);
UZ_PDFALT_ERROR(EInvalidOwnerKey);
UZ_PDFALT_ERROR(EInvalidUserKey);
UZ_PDFALT_ERROR(EInvalidPermission);
UZ_PDFALT_ERROR(EUnsupportedSecurityHandler);
UZ_PDFALT_ERROR(EEncryptionSettingsLocked);
UZ_PDFALT_ERROR(ECryptoError);

// Object model and store (objects.h, object_store.h): bad indexes and keys, and values of
// the wrong kind where a typed value is required.
UZ_PDFALT_ERROR(EInvalidIndex);          // "Index Out Of Bounds!"
UZ_PDFALT_ERROR(EInvalidID);             // "Invalid unique ID (%d)"
UZ_PDFALT_ERROR(EListError);             // "List index out of bounds (%d)"
UZ_PDFALT_ERROR(ENullObjectError);       // "Expected PDF null object"
UZ_PDFALT_ERROR(EUnexpectedObjectError); // "Unexpected PDF object encountered"

// Stream reader and cross-reference parsing (stream_reader.h, xref_reader.h): malformed
// tokens, objects, streams, headers, trailers and cross-reference sections. The last group
// guards against hostile input: nesting past the reader's depth limit, cross-reference
// chains and object streams that lead back to themselves, and sizes the input cannot hold.
UZ_PDFALT_ERROR(EInvalidStream);
UZ_PDFALT_ERROR(EReadError);
UZ_PDFALT_ERROR(ENameReadError);
UZ_PDFALT_ERROR(EStringReadError);
UZ_PDFALT_ERROR(EInvalidObjectNo);
UZ_PDFALT_ERROR(EArrayReadError);
UZ_PDFALT_ERROR(EDictionaryReadError);
UZ_PDFALT_ERROR(EBooleanError);
UZ_PDFALT_ERROR(EConvertError);
UZ_PDFALT_ERROR(EStreamReadError);
UZ_PDFALT_ERROR(EEndStreamError);
UZ_PDFALT_ERROR(EInvalidHeader);
UZ_PDFALT_ERROR(EUnsupportedVersion);
UZ_PDFALT_ERROR(EInvalidPDFFile);
UZ_PDFALT_ERROR(EOffsetError);
UZ_PDFALT_ERROR(EUnexpectedStreamType);
UZ_PDFALT_ERROR(ETrailerError);
UZ_PDFALT_ERROR(EPDFFileCorruptedError);
UZ_PDFALT_ERROR(EImproperPNGAlgorithm);
UZ_PDFALT_ERROR(EXRefTableError);
UZ_PDFALT_ERROR(EXRefStreamError);
UZ_PDFALT_ERROR(ENestingTooDeep);
UZ_PDFALT_ERROR(EXRefCycleError);
UZ_PDFALT_ERROR(EObjectStreamError);

// Document loading (document.h): a missing file, and a page tree node that is not a page
// or a page-tree node.
UZ_PDFALT_ERROR(EFileNotFound);    // "<path> File Not Found"
UZ_PDFALT_ERROR(EUnexpectedError); // "Unexpected Error"

// Document saving (document.h): the output file cannot be created, or a write to it fails.
UZ_PDFALT_ERROR(EFCreateError); // "Cannot create file \"%s\""
UZ_PDFALT_ERROR(EWriteError);   // "Stream write error"

} // namespace pdfalt
