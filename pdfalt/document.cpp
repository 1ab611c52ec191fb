/*
 * Loads a PDF into a TkvCustomPDFDocument. LoadFromFile reads the file's bytes and passes them to
 * LoadFromBytes, which uses ReadStructure to parse the header, the cross-reference chain and the
 * trailer. An unencrypted file is then read directly. An encrypted one goes through TryPassword,
 * which builds a TkvPDFDecrypt from the encryption dictionary and the first /ID element, lends it
 * to the stream reader and, on success, calls ReadDocument. All load state lives in one
 * TkvDocumentState that Reset replaces; the reader objects are dropped when loading ends,
 * successfully or not.
 */
#include "pdfalt/document.h"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "document_reader.h"
#include "document_state.h"
#include "pdfalt/errors.h"
#include "platform/files.h"
#include "reference_walker.h"

namespace pdfalt {

namespace {

// Any entry that is missing, or is an object of another kind, keeps its empty or nullopt value,
// and Configure then refuses it or treats it as absent. For example, a missing /O raises
// EInvalidOwnerKey.
TkvEncryptionValues EncryptionValues(const TkvPDFDictObject& dict, const TkvPDFObject* id) {
    TkvEncryptionValues values;
    if (const auto* filter = As<TkvPDFNameObject>(dict.Find("/Filter"))) {
        values.Filter = filter->Name;
    }
    values.V = IntegerValue(dict.Find("/V"));
    values.R = IntegerValue(dict.Find("/R"));
    values.Length = IntegerValue(dict.Find("/Length"));
    if (const auto* owner = As<TkvPDFStringObject>(dict.Find("/O"))) {
        values.O = owner->Text;
    }
    if (const auto* user = As<TkvPDFStringObject>(dict.Find("/U"))) {
        values.U = user->Text;
    }
    values.P = IntegerValue(dict.Find("/P"));
    if (const auto* ids = As<TkvPDFArrayObject>(id)) {
        // /ID takes Content(), but /O and /U keep Text with its delimiters, because SetOwnerValue
        // and SetUserValue tell hexadecimal from literal strings by those delimiters.
        if (const auto* first = As<TkvPDFStringObject>(ids->Item(0))) {
            values.FileID = first->Content();
        }
    }
    return values;
}

} // namespace

TkvCustomPDFDocument::TkvCustomPDFDocument() {
    Reset();
}

TkvCustomPDFDocument::~TkvCustomPDFDocument() = default;

// Building a new state with a new tag discards everything an earlier load left behind. The
// settings are then set to disabled and 40-bit, although the settings class defaults to 128-bit.
void TkvCustomPDFDocument::Reset() {
    m_state = std::make_unique<TkvDocumentState>();
    m_state->Tag = NextDocumentTag();
    m_state->Encryption->SetEnabled(false);
    m_state->Encryption->SetLevel(TkvPDFEncryptionLevel::el40bit);
    PDFVersion = TkvPDFVersion::pvPDF14;
    PageMode = TkvPageMode::pmNone;
    PageLayout = TkvPageLayout::plNone;
    Compression = TkvCompression{};
    ASCIIEncode = TkvASCIIEncode{};
    DecodeFiltersOnSave = false;
}

void TkvCustomPDFDocument::Unload() {
    Reset();
}

// XRef was built over Reader and Host, so it is released before them.
void TkvCustomPDFDocument::ReleaseReader() {
    m_state->XRef.reset();
    m_state->Host.reset();
    m_state->Reader.reset();
    m_state->Scratch.clear();
}

// Enabled is set however the arguments look, and the casts keep only the low byte, so a level of
// 300 is stored as 44.
void TkvCustomPDFDocument::SetCompression(int method, int level) {
    Compression.Enabled = 1;
    Compression.Method = static_cast<std::uint8_t>(method);
    Compression.Level = static_cast<std::uint8_t>(level);
}

bool TkvCustomPDFDocument::IsLoaded() const {
    return m_state->IsLoaded;
}
bool TkvCustomPDFDocument::IsEncrypted() const {
    return m_state->IsEncrypted;
}
bool TkvCustomPDFDocument::IsOwner() const {
    return m_state->IsOwner;
}
int TkvCustomPDFDocument::PageCount() const {
    return static_cast<int>(m_state->Pages.size());
}
std::uint32_t TkvCustomPDFDocument::DocumentTag() const {
    return m_state->Tag;
}
TkvPDFEncryptionSettings& TkvCustomPDFDocument::Encryption() {
    return *m_state->Encryption;
}
TkvPDFViewerPreferences* TkvCustomPDFDocument::ViewerPreferences() {
    return m_state->Catalog.ViewerPreferences.get();
}

void TkvCustomPDFDocument::Status(const std::string& text) {
    if (OnStatusMessage) {
        OnStatusMessage(*this, text);
    }
}

bool TkvCustomPDFDocument::LoadFromFile(const std::string& path) {
    if (IsLoaded()) {
        Unload();
    }
    // The path's bytes name the file as they stand; a name that is not UTF-8 must not be
    // converted on the way.
    std::filesystem::path file(path);
    std::string workName = path;
    // "report" becomes "report.pdf" both on disk and in messages, while "a.txt" keeps its own
    // extension.
    if (!file.has_extension()) {
        workName += ".pdf";
        file += ".pdf";
    }
    if (!std::filesystem::exists(file)) {
        throw EFileNotFound(workName + " File Not Found");
    }
    WorkFileName = workName;
    // Only an empty Filename is filled, so a name set before loading stays.
    if (Filename.empty()) {
        Filename = WorkFileName;
    }
    std::optional<std::string> bytes = platform::ReadWholeFile(file);
    // A file that exists but cannot be read raises the same EFileNotFound as a missing one.
    if (!bytes) {
        throw EFileNotFound(workName + " File Not Found");
    }
    return LoadFromBytes(std::move(*bytes));
}

bool TkvCustomPDFDocument::LoadFromBytes(std::string bytes) {
    // A failed load leaves its partial state behind; it must not mix with this one.
    if (IsLoaded() || m_state->LoadStarted) {
        Unload();
    }
    // ReadStructure sets IsLoaded only at its end, so after an early throw this flag is the only
    // trace of the failed load, and the next load resets because of it.
    m_state->LoadStarted = true;
    // The reader (and the file's bytes) live only while loading, whatever the outcome, and an
    // error leaves the document not loaded. The state is looked up at the end: an Unload on
    // the way replaces it.
    struct ReaderRelease {
        TkvCustomPDFDocument* document;
        // Counting the exceptions already in flight lets the destructor tell an error raised by
        // this load from a normal return, even when LoadFromBytes runs during another unwind.
        int exceptions = std::uncaught_exceptions();
        ~ReaderRelease() {
            document->ReleaseReader();
            if (std::uncaught_exceptions() > exceptions) {
                document->m_state->IsLoaded = false;
            }
        }
    };
    const ReaderRelease release{this};
    ReadStructure(std::move(bytes));
    if (!IsEncrypted()) {
        ReadDocument();
    } else if (OnPassword) {
        std::string password;
        // `tries` counts from 0, and `password` keeps the handler's last entry between rounds. The
        // loop ends only when the handler sets continueLoading to false or a password is accepted.
        for (int tries = 0;; ++tries) {
            bool continueLoading = true;
            OnPassword(*this, password, continueLoading, tries);
            if (!continueLoading) {
                Unload();
                break;
            }
            if (TryPassword(password)) {
                break;
            }
        }
    } else if (!TryPassword("")) {
        Unload();
    }
    return IsLoaded();
}

void TkvCustomPDFDocument::ReadStructure(std::string bytes) {
    TkvDocumentState& state = *m_state;
    state.Reader =
        std::make_unique<TkvPDFStreamReader>(std::move(bytes), state.Tag, TkvSourceKind::File);
    PDFVersion = state.Reader->ReadHeaderVersion();
    auto walker = std::make_unique<TkvReferenceWalker>(*this);
    // A reference is kept before ownership moves into Host, so the walker stays usable below.
    TkvReferenceWalker& walk = *walker;
    state.Host = std::move(walker);
    state.XRef = std::make_unique<TkvXRefReader>(*state.Reader, state.Store, state.Trailer,
                                                 state.Info, state.Host.get());
    state.XRef->ReadChain(state.Reader->FindStartXref());

    const bool encrypted =
        state.Trailer.Encrypt && state.Trailer.Encrypt->Kind != TkvObjectKind::Null;
    if (!state.XRef->StreamEntries().Empty()) {
        // Object streams of an encrypted file are encrypted too: they are expanded once a
        // password has given the decryptor.
        if (encrypted) {
            state.ObjectStreamsPending = true;
        } else {
            state.XRef->ExpandObjectStreams();
        }
    }
    TkvDocumentReader reader(*this, walk);
    // An indirect /ID is resolved and cloned so it outlives the reader. A target that is not an
    // array leaves no /ID, and EncryptionValues then reports none.
    if (state.Trailer.ID && state.Trailer.ID->Kind == TkvObjectKind::IndirectReference) {
        auto* array = As<TkvPDFArrayObject>(walk.Lookup(state.Trailer.ID.get()));
        state.Trailer.ID = array ? array->Clone() : nullptr;
    }
    // A hybrid file's stream entries count too: the classic table gives up the entries they
    // supersede, and a new number must not repeat one of them.
    const std::int32_t streamCount = state.XRef->StreamEntries().Count();
    // For example, a table of 120 entries and 130 stream entries gives 130. When the chain starts
    // with a stream, only the stream count is used.
    state.Store.HighestNumber = state.XRef->StartIsStream()
                                    ? streamCount
                                    : std::max(state.XRef->Table().Count(), streamCount);
    if (encrypted) {
        // The encryption dictionary is copied with its references resolved, so TryPassword can
        // still read it after the reader is released.
        state.Trailer.Encrypt = reader.ResolvedCopy(*state.Trailer.Encrypt, 0);
        state.IsEncrypted = true;
    }
    state.IsLoaded = true;
}

bool TkvCustomPDFDocument::TryPassword(const std::string& password) {
    TkvDocumentState& state = *m_state;
    const auto* dict = As<TkvPDFDictObject>(state.Trailer.Encrypt.get());
    if (!state.Reader || !state.IsEncrypted || dict == nullptr) {
        return false;
    }
    auto decryptor = std::make_unique<TkvPDFDecrypt>();
    // Configure raises for an unsupported handler; the error leaves LoadFromBytes, and its guard
    // marks the document not loaded.
    decryptor->Configure(EncryptionValues(*dict, state.Trailer.ID.get()));
    TkvPDFEncryptionSettings& settings = *state.Encryption;
    // Level, permissions and enabled are written before the password is checked, so they stay set
    // even when CheckPassword answers false. Locked settings keep their values.
    if (settings.Editable()) {
        settings.SetEnabled(true);
        settings.SetLevel(decryptor->EncryptionLevel());
        settings.SetUserPermissions(decryptor->PermissionsFromP());
    }
    // Once the check succeeds, the reader keeps this raw pointer while the state owns the
    // decryptor. A refusal clears the pointer before the decryptor is destroyed.
    state.Reader->Decryptor = decryptor.get();
    if (!decryptor->CheckPassword(password, settings)) {
        state.Reader->Decryptor = nullptr;
        return false;
    }
    state.IsOwner = decryptor->IsOwner;
    state.Decryptor = std::move(decryptor);
    // Expansion waits until now because object streams can only be read through the decryptor.
    if (state.ObjectStreamsPending) {
        state.ObjectStreamsPending = false;
        state.XRef->ExpandObjectStreams();
    }
    ReadDocument();
    return true;
}

void TkvCustomPDFDocument::ReadDocument() {
    TkvDocumentState& state = *m_state;
    TkvDocumentReader reader(*this, static_cast<TkvReferenceWalker&>(*state.Host));
    const auto progress = [this](int percentage) {
        if (OnIOProgress) {
            OnIOProgress(*this, percentage);
        }
    };
    if (OnBeginRead) {
        OnBeginRead(*this);
    }
    reader.ReadInformation();
    TkvPDFDictObject& catalog = reader.ReadCatalog();
    reader.ReadDisplaySettings(catalog);

    progress(10);
    Status("Traversing Pages...");
    reader.ReadPageTree(catalog.Find("/Pages"));
    progress(75);

    // The destinations status is only reported when the catalog has /Dests, but named destinations
    // are read in every case.
    if (catalog.Find("/Dests") != nullptr) {
        Status("Processing Destinations");
    }
    reader.ReadNamedDestinations(catalog);
    progress(30);

    Status("Processing Annotations...");
    reader.WalkPageAnnotations();
    progress(90);

    reader.ReadForm(catalog);
    reader.ReadActionsAndNames(catalog);
    progress(60);

    Status("Reading Outlines...");
    reader.ReadOutlines(catalog.Find("/Outlines"));
    reader.ReadOtherCatalogEntries(catalog);
    progress(100);

    // After a successful read the reader is already gone; the release by LoadFromBytes's guard
    // then finds nothing left to free.
    ReleaseReader();
    state.IsLoaded = true;
    Status(FormatMessage("Document read complete. Pages read = %d", PageCount()));
    if (OnEndRead) {
        OnEndRead(*this);
    }
}
} // namespace pdfalt
