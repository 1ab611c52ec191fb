/*
 * Writes the loaded document state as a PDF to an output stream. WriteLoadedDocument gathers the
 * state and the document's settings into a TkvSaveContent. TDocumentWriter then writes the header,
 * catalog, information dictionary, one flat page root, the numbered stored objects, an optional
 * encryption dictionary, and finally the cross-reference table and trailer. Objects get fresh
 * consecutive numbers after the fixed catalog, info and page-root numbers, and only objects with a
 * nonzero use count that are reachable from the catalog, info or pages get one. m_saveStore holds
 * objects made during the save and is passed to the outline rebuild. SaveToFile and SaveToStream
 * apply the form flag before writing.
 */
#include "document_save.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "document_access.h"
#include "platform/programs.h"

#include "pdfalt/errors.h"
#include "save_reachable.h"
#include "save_values.h"

namespace pdfalt {
namespace {

// Fixed numbers for the two objects written first. m_counter starts at kPageRootNumber, so stored
// objects are numbered after these.
constexpr std::int32_t kCatalogNumber = 1;
constexpr std::int32_t kInfoNumber = 2;

// Indexed by the numeric value of the page mode or layout, so the order must match the enums, as
// the reader's lists do.
constexpr std::array<std::string_view, 5> kPageModeNames = {
    "/UseNone", "/UseOutlines", "/UseThumbs", "/FullScreen", "/UseAttachments"};
constexpr std::array<std::string_view, 5> kPageLayoutNames = {"/None", "/SinglePage", "/OneColumn",
                                                              "/TwoColumnLeft", "/TwoColumnRight"};

// The name of a page mode or layout; empty for the first value (none) and unknown ones.
std::string_view ChoiceName(const std::array<std::string_view, 5>& names, std::uint8_t index) {
    // Example: index 3 in the layout list gives /TwoColumnLeft, while index 0 or 7 gives an empty
    // view, which TDictionaryLines then leaves out.
    return index == 0 || index >= names.size() ? std::string_view() : names[index];
}

std::string Utf16BigEndianWithMark(std::u16string_view text) {
    std::string bytes = "\xFE\xFF";
    // Each UTF-16 unit becomes two bytes, high byte first. Surrogate pairs pass through as their
    // two units. Example: 'A' (0x0041) gives 0x00 then 0x41.
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit >> 8));
        bytes.push_back(static_cast<char>(unit & 0xFF));
    }
    return bytes;
}

// "<...>": a hexadecimal string of fixed binary bytes.
template <std::size_t N> std::string HexString(const std::array<std::uint8_t, N>& bytes) {
    return "<" + HexText(std::string_view(reinterpret_cast<const char*>(bytes.data()), N)) + ">";
}

std::string Padded(std::int64_t value, int width) {
    char buffer[32];
    // The result has at least `width` digits, zero-padded, and longer values are not cut. Example:
    // Padded(17, 10) gives 0000000017.
    std::snprintf(buffer, sizeof buffer, "%0*lld", width, static_cast<long long>(value));
    return buffer;
}

void AddLine(std::string& text, std::string_view key, std::string_view value) {
    // An empty value writes nothing, so an absent optional value drops its key entirely.
    if (value.empty()) {
        return;
    }
    text.append(key);
    text += ' ';
    text.append(value);
    text += "\r\n";
}

// Dictionary lines that remember their keys, so that no key is written twice.
class TDictionaryLines {
public:
    void Add(std::string_view key, std::string_view value) {
        // The first non-empty value for a key wins; an empty value does not claim the key.
        // CatalogText relies on this to give its earlier lines precedence over later entries with
        // the same key.
        if (!value.empty() && m_keys.insert(std::string(key)).second) {
            AddLine(m_text, key, value);
        }
    }
    std::string Text() const { return "<<\r\n" + m_text + ">>"; }

private:
    std::string m_text;
    std::set<std::string, std::less<>> m_keys;
};

class TDocumentWriter {
public:
    TDocumentWriter(TkvSaveContent& content, std::ostream& out)
        : m_content(content), m_stream(out), m_out(&out),
          m_values(*content.Store, &m_saveStore, content.Encryptor) {}

    // Outlines are rebuilt before reachability is computed so that their new objects get numbers.
    // Both stores are numbered before anything is written because any object's text may refer to
    // any new number. The encryption dictionary takes the next number after all others, and the
    // file identifier is replaced before the trailer is written.
    void Run() {
        SetProducer();
        if (m_content.Outlines != nullptr) {
            Status(kStatusBuildingOutlines);
            RebuildOutlines(*m_content.Outlines, *m_content.Store, m_saveStore,
                            m_content.DocumentTag, m_content.OnWarning);
        }
        Status(kStatusBuildingObjects);
        const TkvReachableObjects reachable = WrittenReferences();
        NumberObjects(*m_content.Store, reachable);
        NumberObjects(m_saveStore, reachable);

        Write("%PDF-" + VersionText(m_content.Version) + "\r\n%\xE2\xE3\xCF\xD3\r\n");
        WriteObject(kCatalogNumber, CatalogText());
        // Each body is rendered with the number of the object it belongs to, which the value
        // writer needs for per-object encryption.
        WriteObject(kInfoNumber, m_values.Text(&m_content.Info->Dict(), kInfoNumber));
        Status(kStatusWritingPages);
        WriteObject(kPageRootNumber, PageRootText());
        WriteObjects(*m_content.Store);
        WriteObjects(m_saveStore);

        Status(kStatusWritingXref);
        std::int32_t encryptNumber = 0;
        if (m_content.Encryptor != nullptr) {
            encryptNumber = ++m_counter;
            WriteObject(encryptNumber, EncryptionText());
            ReplaceFileID();
        }
        WriteXrefAndTrailer(encryptNumber);
    }

private:
    void Status(std::string_view text) {
        if (m_content.OnStatus) {
            m_content.OnStatus(std::string(text));
        }
    }

    void Write(std::string_view bytes) {
        // The position advances before the check. A failed write throws EWriteError, and the
        // offsets recorded so far are then abandoned.
        m_out.Write(bytes);
        m_position += static_cast<std::int64_t>(bytes.size());
        if (!m_stream) {
            throw EWriteError("Stream write error");
        }
    }

    // The recorded offset points at the CR LF in front of the object header.
    void BeginObject(std::int32_t number) {
        m_offsets.push_back(m_position);
        Write("\r\n" + std::to_string(number) + " 0 obj\r\n");
    }
    void EndObject() { Write("\r\nendobj\r\n"); }
    void WriteObject(std::int32_t number, std::string_view body) {
        BeginObject(number);
        Write(body);
        EndObject();
    }

    // The Producer goes in as a text string of UTF-16 with its byte order mark; the value
    // writer then encrypts it with the information dictionary's key like every other string.
    void SetProducer() {
        // Both the record's producer and its dictionary's /Producer entry are overwritten, so a
        // value loaded from the file does not survive the save.
        TkvPDFInfo& info = *m_content.Info;
        info.SetProducer(kProducerText);
        info.Dict().SetObject("/Producer", std::make_unique<TkvPDFStringObject>(
                                               "(" + Utf16BigEndianWithMark(kProducerText) + ")"));
    }

    // Everything the catalog, the information dictionary and the pages lead to: the objects
    // that get numbers and are written.
    TkvReachableObjects WrittenReferences() const {
        TkvReachableObjects reachable(*m_content.Store, &m_saveStore);
        if (const TkvPDFCatalog* catalog = m_content.Catalog) {
            for (const auto* kept : {&catalog->Metadata, &catalog->Names, &catalog->AcroForm,
                                     &catalog->OpenAction, &catalog->AA}) {
                reachable.AddValue(kept->get());
            }
            reachable.AddValue(&catalog->Others);
            // The kept /Outlines reference counts only when there is no rebuilt outline. Otherwise
            // the rebuilt root, referenced under the document tag, is followed.
            if (m_content.Outlines == nullptr) {
                reachable.AddValue(catalog->Outlines.get());
            }
            if (catalog->ViewerPreferences) {
                reachable.AddValue(&catalog->ViewerPreferences->Dict());
            }
        }
        if (m_content.Outlines != nullptr) {
            const TkvPDFIndirectReference root(m_content.DocumentTag,
                                               m_content.Outlines->ObjectNumber,
                                               m_content.Outlines->Generation);
            reachable.AddValue(&root);
        }
        reachable.AddValue(&m_content.Info->Dict());
        for (const TkvPDFIndirectObject* page : m_content.Pages) {
            reachable.AddObject(page);
        }
        return reachable;
    }

    void NumberObjects(const TkvPDFObjectStore& store, const TkvReachableObjects& reachable) {
        // Numbers are given in store order from m_counter + 1. An object that was never used, or
        // that is unreachable, gets 0 and is skipped by WriteObjects and PageRootText. Example:
        // with the counter at page-root number N, three reachable objects become N+1, N+2 and N+3.
        for (std::int32_t i = 0; i < store.Count(); ++i) {
            TkvPDFIndirectObject* object = store.Item(i);
            object->NewNumber =
                object->UseCount != 0 && reachable.Contains(object) ? ++m_counter : 0;
        }
    }

    std::string CatalogText() {
        const TkvPDFCatalog* catalog = m_content.Catalog;
        // An absent value gives empty text, which drops its key.
        const auto kept = [&](const std::unique_ptr<TkvPDFObject>& value) {
            return value ? m_values.Text(value.get(), kCatalogNumber) : std::string();
        };
        TDictionaryLines lines;
        lines.Add("/Type", "/Catalog");
        lines.Add("/Pages", ReferenceText(kPageRootNumber));
        if (catalog != nullptr) {
            lines.Add("/Metadata", kept(catalog->Metadata));
        }
        // Lines are added in precedence order: the document's own page mode and layout come before
        // any kept catalog entry with the same key.
        lines.Add("/PageMode", ChoiceName(kPageModeNames, m_content.PageMode));
        lines.Add("/PageLayout", ChoiceName(kPageLayoutNames, m_content.PageLayout));
        if (catalog != nullptr) {
            lines.Add("/Names", kept(catalog->Names));
        }
        if (m_content.Outlines != nullptr) {
            const TkvPDFIndirectReference root(m_content.DocumentTag,
                                               m_content.Outlines->ObjectNumber,
                                               m_content.Outlines->Generation);
            lines.Add("/Outlines", m_values.Text(&root, kCatalogNumber));
        } else if (catalog != nullptr) {
            lines.Add("/Outlines", kept(catalog->Outlines));
        }
        if (catalog != nullptr) {
            if (catalog->ViewerPreferences) {
                // The preferences record renders itself, with each value passed through the value
                // writer under the catalog's number.
                lines.Add("/ViewerPreferences",
                          catalog->ViewerPreferences->ToText([&](const TkvPDFObject& value) {
                              return m_values.Text(&value, kCatalogNumber);
                          }));
            }
            lines.Add("/AcroForm", kept(catalog->AcroForm));
            lines.Add("/OpenAction", kept(catalog->OpenAction));
            lines.Add("/AA", kept(catalog->AA));
            // Then every entry the document keeps without a record of its own, in the
            // source's order.
            const TkvPDFDictObject& others = catalog->Others;
            for (std::size_t i = 0; i < others.Keys.size(); ++i) {
                if (others.Values[i]) {
                    lines.Add(others.Keys[i]->Name,
                              m_values.Text(others.Values[i].get(), kCatalogNumber));
                }
            }
        }
        return lines.Text();
    }

    std::string PageRootText() const {
        // Every page becomes a direct kid of this single root. /Count is the number of pages
        // actually listed, which can be lower than the size of content.Pages.
        std::string kids = "[ ";
        std::int32_t count = 0;
        for (const TkvPDFIndirectObject* page : m_content.Pages) {
            // A page outside the main store has no number and cannot be a kid.
            if (page != nullptr && page->NewNumber != 0) {
                kids += ReferenceText(page->NewNumber);
                kids += ' ';
                ++count;
            }
        }
        kids += ']';
        std::string lines;
        AddLine(lines, "/Type", "/Pages");
        AddLine(lines, "/Count", std::to_string(count));
        AddLine(lines, "/Kids", kids);
        return "<<\r\n" + lines + ">>";
    }

    void WriteObjects(const TkvPDFObjectStore& store) {
        // Walks the stores in the same order as NumberObjects, so objects are written in ascending
        // number order.
        for (std::int32_t i = 0; i < store.Count(); ++i) {
            const TkvPDFIndirectObject* object = store.Item(i);
            if (object->NewNumber == 0) {
                continue;
            }
            const std::int32_t number = object->NewNumber;
            const auto* stream = As<TkvPDFStreamObject>(object->Value.get());
            if (stream == nullptr) {
                WriteObject(number, m_values.Text(object->Value.get(), number));
                continue;
            }
            // The stream's dictionary and data are prepared from the content.Streams settings.
            // With encryption on, the prepared data is encrypted with the object's number and
            // generation 0.
            TkvPreparedStream prepared =
                PrepareStream(*stream, *m_content.Store, m_content.Streams);
            if (m_content.Encryptor != nullptr) {
                m_content.Encryptor->EncryptBytes(prepared.Data, number, 0);
            }
            BeginObject(number);
            Write(m_values.Text(prepared.Dict.get(), number));
            Write("\r\nstream\r\n");
            Write(prepared.Data);
            Write("\r\nendstream");
            EndObject();
        }
    }

    std::string EncryptionText() const {
        // Standard security handler entries taken from the encryptor, with /O and /U written as
        // hexadecimal strings.
        const TkvPDFEncryption& encryptor = *m_content.Encryptor;
        std::string lines;
        AddLine(lines, "/Filter", "/Standard");
        AddLine(lines, "/O", HexString(encryptor.OValue()));
        AddLine(lines, "/U", HexString(encryptor.UValue()));
        AddLine(lines, "/P", std::to_string(encryptor.PValue()));
        AddLine(lines, "/V", std::to_string(encryptor.VValue()));
        AddLine(lines, "/R", std::to_string(encryptor.RValue()));
        AddLine(lines, "/Length", std::to_string(encryptor.LengthValue()));
        return "<<\r\n" + lines + ">>";
    }

    // An encrypted file carries the encryptor's identifier twice; it entered the key.
    void ReplaceFileID() {
        // Without a trailer record, WriteXrefAndTrailer writes the identifier straight from the
        // encryptor.
        if (m_content.Trailer == nullptr) {
            return;
        }
        const std::string text = HexString(m_content.Encryptor->FileIDValue());
        auto array = std::make_unique<TkvPDFArrayObject>();
        array->Add(std::make_unique<TkvPDFStringObject>(text, true));
        array->Add(std::make_unique<TkvPDFStringObject>(text, true));
        m_content.Trailer->ID = std::move(array);
    }

    void WriteXrefAndTrailer(std::int32_t encryptNumber) {
        // Entry k of the table is the k-th object written, so the table relies on objects being
        // written in the order of their numbers with no number skipped.
        const std::int64_t xrefOffset = m_position;
        // The count includes the free entry for object 0.
        const std::size_t size = m_offsets.size() + 1;
        std::string table = "xref\r\n0 " + std::to_string(size) + "\r\n";
        // Each entry is 20 bytes: 10 offset digits, a space, 5 generation digits, a space, a type
        // letter and CR LF.
        table.reserve(table.size() + 20 * size);
        // Object 0 heads the free list with generation 65535, as the PDF format requires.
        table += Padded(0, 10) + " " + Padded(65535, 5) + " f\r\n";
        for (const std::int64_t offset : m_offsets) {
            table += Padded(offset, 10) + " " + Padded(0, 5) + " n\r\n";
        }
        Write(table);

        std::string lines;
        AddLine(lines, "/Size", std::to_string(size));
        AddLine(lines, "/Root", ReferenceText(kCatalogNumber));
        AddLine(lines, "/Info", ReferenceText(kInfoNumber));
        if (m_content.Trailer != nullptr && m_content.Trailer->ID) {
            // Written without encryption, since trailer strings such as the file identifier are
            // never encrypted.
            AddLine(lines, "/ID", m_values.Text(m_content.Trailer->ID.get(), kNoEncryption));
        } else if (m_content.Encryptor != nullptr) {
            // Without a trailer record the identifier still has to reach the reader.
            const std::string text = HexString(m_content.Encryptor->FileIDValue());
            AddLine(lines, "/ID", "[ " + text + " " + text + " ]");
        }
        if (encryptNumber != 0) {
            AddLine(lines, "/Encrypt", ReferenceText(encryptNumber));
        }
        Write("trailer\r\n<<\r\n" + lines + ">>\r\nstartxref\r\n" + std::to_string(xrefOffset) +
              "\r\n%%EOF\r\n");
    }

    TkvSaveContent& m_content;
    std::ostream& m_stream;
    TkvWriteOnlyFilter m_out;
    TkvPDFObjectStore m_saveStore;
    TkvValueWriter m_values;
    std::vector<std::int64_t> m_offsets;
    std::int64_t m_position = 0;
    std::int32_t m_counter = kPageRootNumber;
};

} // namespace

std::string VersionText(TkvPDFVersion version) {
    // A value outside the listed versions falls back to 1.4.
    switch (version) {
    case TkvPDFVersion::pvPDF10:
        return "1.0";
    case TkvPDFVersion::pvPDF11:
        return "1.1";
    case TkvPDFVersion::pvPDF12:
        return "1.2";
    case TkvPDFVersion::pvPDF13:
        return "1.3";
    case TkvPDFVersion::pvPDF14:
        return "1.4";
    case TkvPDFVersion::pvPDF15:
        return "1.5";
    case TkvPDFVersion::pvPDF16:
        return "1.6";
    case TkvPDFVersion::pvPDF17:
        return "1.7";
    case TkvPDFVersion::pvPDF20:
        return "2.0";
    }
    return "1.4";
}

void WriteDocument(TkvSaveContent& content, std::ostream& out) {
    TDocumentWriter(content, out).Run();
}

// Only '/' separates folders. With no '/', npos + 1 wraps to 0. Example: "dir.v2/report" has
// nameStart 7 and dot 3, so ".pdf" is appended; "a/B.PDF" is kept as it is because the extension
// is compared in lower case.
std::string PathWithPdfExtension(const std::string& path) {
    // The extension is what follows the last "." of the file name; a name without a dot (or
    // a dot only in a folder name) has none.
    const std::size_t nameStart = path.find_last_of('/') + 1;
    const std::size_t dot = path.rfind('.');
    std::string extension =
        dot != std::string::npos && dot >= nameStart ? path.substr(dot) : std::string();
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return extension == ".pdf" ? path : path + ".pdf";
}

namespace {

// The opener's outcome does not concern the save.
void OpenWithDesktop(const std::string& path) {
    platform::OpenWithAssociatedProgram(path);
}

TkvOpenFileHook& OpenFileHook() {
    // The function-local static holds the current hook; SetOpenFileHook replaces it.
    static TkvOpenFileHook hook = OpenWithDesktop;
    return hook;
}

// The outline items below `items` as the writer sees them, at most kMaxOutlineDepth deep.
std::vector<TkvOutlineItemView>
OutlineViews(const std::vector<std::unique_ptr<TkvPDFOutline>>& items, int depth) {
    std::vector<TkvOutlineItemView> views;
    // Items at a depth of kMaxOutlineDepth or more give no views, so deeper levels are dropped
    // from what the writer sees.
    if (depth >= kMaxOutlineDepth) {
        return views;
    }
    views.reserve(items.size());
    for (const auto& item : items) {
        TkvOutlineItemView view;
        view.ObjectNumber = item->ObjectNumber;
        view.Generation = item->Generation;
        view.Dict = item->Dict.get();
        view.IsClosed = item->IsClosed;
        view.Children = OutlineViews(item->Children, depth + 1);
        views.push_back(std::move(view));
    }
    return views;
}

// Mode 0 sets the form's /NeedAppearances to true, mode 1 to false (adding the entry when
// absent); any other mode, or a document without a form, changes nothing.
void ApplyFormFlag(TkvDocumentState& state, int formFlagMode) {
    if (formFlagMode != 0 && formFlagMode != 1) {
        return;
    }
    // The form is resolved through the store, whether the catalog record holds it directly or by
    // reference.
    auto* form = As<TkvPDFDictObject>(state.Store.Resolve(state.Catalog.AcroForm.get()));
    if (form != nullptr) {
        form->SetBoolean("/NeedAppearances", formFlagMode == 0);
    }
}

} // namespace

void SetOpenFileHook(TkvOpenFileHook hook) {
    // An empty hook restores the desktop opener.
    OpenFileHook() = hook ? std::move(hook) : TkvOpenFileHook(OpenWithDesktop);
}

void WriteLoadedDocument(TkvCustomPDFDocument& document, std::ostream& out) {
    TkvDocumentState& state = TkvDocumentAccess::State(document);
    // The encryptor is created once, from the creation date, and is reused on later saves while it
    // exists.
    if (state.Encryption->Enabled() && !state.Encryptor) {
        state.Encryptor =
            std::make_unique<TkvPDFEncryption>(*state.Encryption, state.Info.GetCreationDate());
    }
    TkvSaveContent content;
    content.Store = &state.Store;
    content.DocumentTag = state.Tag;
    content.Pages = state.Pages;
    content.Catalog = &state.Catalog;
    content.Info = &state.Info;
    content.Trailer = &state.Trailer;
    content.Version = document.PDFVersion;
    content.PageMode = static_cast<std::uint8_t>(document.PageMode);
    content.PageLayout = static_cast<std::uint8_t>(document.PageLayout);
    content.Streams.DecodeFilters = document.DecodeFiltersOnSave;
    content.Streams.Compress = document.Compression.Enabled == 1;
    content.Streams.Method = document.Compression.Method;
    content.Streams.Level = document.Compression.Level;
    content.Streams.Armour = document.ASCIIEncode.Enabled == 1;
    content.Streams.ArmourKind = document.ASCIIEncode.Kind;
    // The encryptor is handed over only while encryption is enabled; one made earlier stays in the
    // state.
    content.Encryptor = state.Encryption->Enabled() ? state.Encryptor.get() : nullptr;
    // Both callbacks capture the document by reference, so the content must not outlive the
    // document.
    content.OnStatus = [&document](const std::string& text) {
        if (document.OnStatusMessage) {
            document.OnStatusMessage(document, text);
        }
    };
    content.OnWarning = [&document](const std::string& text) {
        if (document.OnWarning) {
            document.OnWarning(document, text);
        }
    };
    // The outline root is the object the catalog's /Outlines names; the loader keeps its
    // items, not the root itself.
    TkvOutlineItemView root;
    // The root view lives on this stack frame, and content.Outlines is valid only during
    // WriteDocument.
    if (const auto* outlines = As<TkvPDFIndirectReference>(state.Catalog.Outlines.get())) {
        root.ObjectNumber = outlines->ObjectNumber;
        root.Generation = outlines->Generation;
        root.Dict = state.OutlineRoot.get();
        root.Children = OutlineViews(state.Outlines, 1);
        content.Outlines = &root;
    }
    WriteDocument(content, out);
}

void TkvCustomPDFDocument::SaveToFile(const std::string& path, int formFlagMode) {
    // This library has no settings dialog; ShowSetupDialog has nothing to show.
    const std::string target = PathWithPdfExtension(path);
    // The flag changes the form in the document state itself, so it stays in effect after the
    // save.
    ApplyFormFlag(*m_state, formFlagMode);
    const auto status = [this](const std::string& text) {
        if (OnStatusMessage) {
            OnStatusMessage(*this, text);
        }
    };
    status(FormatMessage("Saving File %s", target.c_str()));
    // Opened in binary mode and truncated, so an existing file is overwritten.
    std::ofstream out(std::filesystem::path(target), std::ios::binary | std::ios::trunc);
    if (!out) {
        throw EFCreateError(FormatMessage("Cannot create file \"%s\"", target.c_str()));
    }
    WriteLoadedDocument(*this, out);
    // Closing flushes the buffered output, and checking afterwards reports a write that failed
    // only at that point.
    out.close();
    if (!out) {
        throw EWriteError("Stream write error");
    }
    // The hook runs only after the file was written and closed without error.
    if (OpenAfterSave) {
        OpenFileHook()(target);
    }
    status("Save Complete");
}

void TkvCustomPDFDocument::SaveToStream(std::ostream& out, int formFlagMode) {
    // Unlike SaveToFile, this writes no status messages and opens nothing; a failed flush raises
    // EWriteError.
    ApplyFormFlag(*m_state, formFlagMode);
    WriteLoadedDocument(*this, out);
    if (!out.flush()) {
        throw EWriteError("Stream write error");
    }
}

} // namespace pdfalt
