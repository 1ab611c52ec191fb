#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

namespace pdfalt {

// PDF versions a header can name; a loaded document takes its file's version.
enum class TkvPDFVersion : std::uint8_t {
    pvPDF10,
    pvPDF11,
    pvPDF12,
    pvPDF13,
    pvPDF14,
    pvPDF15,
    pvPDF16,
    pvPDF17,
    pvPDF20,
};

// How a viewer opens the document (the catalog's /PageMode).
enum class TkvPageMode : std::uint8_t {
    pmNone,
    pmUseOutlines,
    pmUseThumbs,
    pmFullScreen,
    pmUseAttachments,
};

// How a viewer lays out pages (the catalog's /PageLayout).
enum class TkvPageLayout : std::uint8_t {
    plNone,
    plSinglePage,
    plOneColumn,
    plTwoColumnLeft,
    plTwoColumnRight,
};

enum class TkvMeasurementUnit : std::uint8_t { muPixels, muPoints, muInches, muMM, muTwips };

// Merge options, a set stored as bits (bit i for the i-th option).
enum class TkvMergeOption : std::uint8_t {
    moIncludeOutlines,
    moIncludeFormFields,
    moRenameLikeNameFields,
};
struct TkvMergeOptions {
    std::uint8_t Bits = 0;
    bool Contains(TkvMergeOption option) const {
        return (Bits >> static_cast<unsigned>(option) & 1U) != 0;
    }
};

// Compression of streams on save. Method 0 Flate ("/FlateDecode"), 1 RunLength
// ("/RunLengthDecode"); level 0 none, 1 fastest, 2 default, 3 maximum (Flate only).
struct TkvCompression {
    std::uint8_t Enabled = 0;
    std::uint8_t Method = 0;
    std::uint8_t Level = 0;
};

// ASCII armour of streams on save: kind 0 ASCIIHex, 1 ASCII85. Nothing switches it on.
struct TkvASCIIEncode {
    std::uint8_t Enabled = 0;
    std::uint8_t Kind = 0;
};

class TkvPDFEncryptionSettings;
class TkvPDFViewerPreferences;
struct TkvDocumentState;

// The document component of the secondary library. Loading is eager: when LoadFromFile
// returns true, every object the document uses (what the catalog reaches) is in memory and the
// file is closed. Errors in the file are typed exceptions from pdfalt/errors.h; they leave the
// document not loaded. The component is used from one thread.
class TkvCustomPDFDocument {
public:
    // Asked for a password while an encrypted document does not open. Set `password` and
    // leave `continueLoading` true to try it; set `continueLoading` false to give up.
    // `tries` counts the calls, from 0.
    using TkvPasswordEvent = std::function<void(TkvCustomPDFDocument& sender, std::string& password,
                                                bool& continueLoading, int tries)>;
    using TkvTextEvent = std::function<void(TkvCustomPDFDocument& sender, const std::string&)>;
    using TkvProgressEvent = std::function<void(TkvCustomPDFDocument& sender, int percentage)>;
    using TkvNotifyEvent = std::function<void(TkvCustomPDFDocument& sender)>;

    TkvCustomPDFDocument();
    virtual ~TkvCustomPDFDocument();
    TkvCustomPDFDocument(const TkvCustomPDFDocument&) = delete;
    TkvCustomPDFDocument& operator=(const TkvCustomPDFDocument&) = delete;

    // Unloads any loaded document and loads the file at `path` (UTF-8; ".pdf" is appended
    // when it has no extension). Returns IsLoaded(): false when an encrypted file opens with
    // no password tried (the document is then unloaded). A missing file raises
    // EFileNotFound "<path> File Not Found" and changes nothing.
    bool LoadFromFile(const std::string& path);
    // LoadFromFile on a file's bytes already in memory (Filename and WorkFileName unchanged).
    bool LoadFromBytes(std::string bytes);
    // For an encrypted document whose structure is read: tries `password` as owner or user
    // password; on success reads the document and returns true. A wrong password returns
    // false.
    bool TryPassword(const std::string& password);
    // Frees the document and resets the component, with a fresh document tag.
    void Unload();

    // From the next save on, every stream's decodable filters are removed.
    void EnableFilterDecoding() { DecodeFiltersOnSave = true; }
    // Compression of the next saves (stored unchecked).
    void SetCompression(int method, int level);

    // ---- Saving (document_save.cpp) ----
    // Writes the document to `path` (UTF-8), with ".pdf" appended unless the extension is
    // ".pdf" in any letter case; an existing file is replaced. `formFlagMode` 0 sets the
    // form's /NeedAppearances to true, 1 to false, any other value leaves it alone. Objects
    // are renumbered from 1 and written one by one with a classic cross-reference table;
    // streams follow DecodeFiltersOnSave, Compression and ASCIIEncode; with Encryption()
    // enabled the output is encrypted. Reports "Saving File <path>", the writer's steps and
    // "Save Complete" through OnStatusMessage. Errors are typed exceptions (an uncreatable
    // file raises EFCreateError; a filter that cannot be decoded its decoder's error) and may
    // leave a partly written file.
    void SaveToFile(const std::string& path, int formFlagMode);
    // SaveToFile's form flag and writing on a stream the caller opened: no path rule, no
    // "Saving File" or "Save Complete" status, nothing opened after. A failing `out` raises
    // EWriteError "Stream write error".
    void SaveToStream(std::ostream& out, int formFlagMode);
    // ---- end of saving ----

    bool IsLoaded() const;
    bool IsEncrypted() const;
    // True when the owner password opened the document.
    bool IsOwner() const;
    int PageCount() const;
    // The document tag that marks this document's references and indirect objects.
    std::uint32_t DocumentTag() const;
    TkvPDFEncryptionSettings& Encryption();
    // The catalog's viewer preferences, or nullptr when the document has none.
    TkvPDFViewerPreferences* ViewerPreferences();

    bool OpenAfterSave = false;
    TkvMergeOptions MergeOptions{0b011};
    TkvMeasurementUnit MeasurementUnit = TkvMeasurementUnit::muPixels;
    TkvPDFVersion PDFVersion = TkvPDFVersion::pvPDF14;
    TkvPageMode PageMode = TkvPageMode::pmNone;
    TkvPageLayout PageLayout = TkvPageLayout::plNone;
    bool ShowSetupDialog = true;
    bool EMailAfterSave = false;
    // The first path loaded, and the path actually opened.
    std::string Filename;
    std::string WorkFileName;

    TkvCompression Compression;
    TkvASCIIEncode ASCIIEncode;
    bool DecodeFiltersOnSave = false;

    TkvPasswordEvent OnPassword;
    TkvTextEvent OnStatusMessage;
    TkvTextEvent OnWarning;
    TkvProgressEvent OnIOProgress;
    TkvNotifyEvent OnBeginRead;
    TkvNotifyEvent OnEndRead;

private:
    // The loader and the writer reach the state through the library's private
    // TkvDocumentAccess.
    friend struct TkvDocumentAccess;

    void Reset();
    void ReleaseReader();
    void ReadStructure(std::string bytes);
    void ReadDocument();
    void Status(const std::string& text);

    std::unique_ptr<TkvDocumentState> m_state;
};

class TkvExPDFDocument : public TkvCustomPDFDocument {};
class TkvExProPDFDocument : public TkvExPDFDocument {};
// The form component the job runner uses.
class TkvPDFDocument final : public TkvExProPDFDocument {};

} // namespace pdfalt
