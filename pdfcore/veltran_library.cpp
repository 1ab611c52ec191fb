/*
 * Exposes PDF documents through a facade whose calls answer integers: each call works on the
 * selected open document and answers 1 or 0, a count or a handle. Guarded turns any exception into
 * the call's failure value. The facade owns its documents in m_documents, while m_handles maps
 * each handle (kHandleBase plus a slot index) to one of them. Released slots are set to null and
 * new documents are appended, so a handle is not reused. The initial one-page document is made at
 * construction, takes slot 0 and cannot be released. Loading appends and selects a new document,
 * and saving stamps ModDate before writing.
 */
#include "pdfcore/veltran_library.h"

#include "document.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/text.h"
#include "write/content_compression.h"
#include "write/information.h"
#include "write/pdf_date.h"
#include "write/writer.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace pdfcore {

// Held through unique_ptr, so the pointers in m_handles and m_selected stay valid while
// m_documents grows.
struct TVeltranPDFLibrary0912::TOpenDocument {
    TPDFDocument Document;
    TPDFWriteState Write;
    std::u16string FileName; // the path it was loaded from; empty for the initial document
};

namespace {

// A handle is kHandleBase plus a slot index in the low 27 bits; slot 3, for example, gives
// 0x58000003. The mask and the base bits do not overlap.
constexpr int kHandleBase = 0x58000000;
constexpr int kHandleIndexMask = 0x07FFFFFF;
// Returned by Guarded when the operation raised an exception, where 0 and 1 are answers.
constexpr int kRaised = -1;

std::string HexBytes(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : bytes) {
        text += digits[static_cast<unsigned char>(c) >> 4];
        text += digits[static_cast<unsigned char>(c) & 15];
    }
    return text;
}

// The file of the initial document: a catalog, a page tree with one US Letter page whose
// resources name the usual procedure sets, an empty information dictionary, and a trailer
// with a file identifier made from the creation time.
std::string InitialDocumentBytes(const std::string& dateText) {
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 612 792 ] /CropBox [ 0 0 612 792 ] "
        "/Resources << /ProcSet [ /PDF /Text /ImageB /ImageC /ImageI ] >> >>",
        "<< >>",
    };
    std::string file = "%PDF-1.4\n";
    // Each object's entry is written before the object is appended, so it records where "N 0 obj"
    // starts. Object 1, for example, gets 9, right after the header.
    std::string table = "xref\n0 5\n" + XRefEntryText(0, 65535, false);
    int number = 1;
    for (const std::string& body : objects) {
        table += XRefEntryText(static_cast<std::int64_t>(file.size()), 0, true);
        file += std::to_string(number++) + " 0 obj\n" + body + "\nendobj\n";
    }
    // Both halves of /ID are the same digest of the creation time.
    const std::string id = "<" + HexBytes(platform::Md5(dateText)) + ">";
    const std::size_t xref = file.size();
    file += table + "trailer\n<< /Size 5 /Root 1 0 R /Info 4 0 R /ID [ " + id + " " + id +
            " ] >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return file;
}

} // namespace

template <class F> int TVeltranPDFLibrary0912::Guarded(F&& operation, int onError) noexcept {
    try {
        return operation();
    } catch (...) {
        // Nothing leaves the facade: allocation failures, file and zlib errors all end the
        // operation with its failure answer.
        return onError;
    }
}

TVeltranPDFLibrary0912::TVeltranPDFLibrary0912() {
    LastError = kErrorNone;
    // The initial document is registered first, so it takes slot 0.
    m_documents.push_back(std::make_unique<TOpenDocument>());
    m_initial = m_documents.back().get();
    m_selected = m_initial;
    HandleOf(m_initial);
    // Should the page not be made (out of memory), the facade still works on an empty
    // document.
    Guarded(
        [&] {
            FillInitialDocument(*m_initial);
            return 1;
        },
        0);
    // The result is ignored. If the page was not made, this answers 0 and the facade stays on the
    // empty document.
    SelectPage(1);
}

TVeltranPDFLibrary0912::~TVeltranPDFLibrary0912() = default;

void TVeltranPDFLibrary0912::FillInitialDocument(TOpenDocument& open) {
    // One timestamp serves the file identifier and both dates, so they agree.
    const std::string now = PDFDateNow();
    open.Document.LoadFromBytes(InitialDocumentBytes(now), u"");
    const std::u16string banner = platform::Utf8ToUtf16(kBanner);
    const std::u16string date = platform::Utf8ToUtf16(now);
    SetInformation(open.Document, open.Write.XMP, "Producer", banner);
    SetInformation(open.Document, open.Write.XMP, "Creator", banner);
    SetInformation(open.Document, open.Write.XMP, "CreationDate", date);
    SetInformation(open.Document, open.Write.XMP, "ModDate", date);
}

int TVeltranPDFLibrary0912::HandleOf(TOpenDocument* document) {
    // Linear search: a pointer already present keeps its slot and handle, and a new one is
    // appended instead of filling a slot nulled by ReleaseDocument.
    for (std::size_t i = 0; i < m_handles.size(); ++i) {
        if (m_handles[i] == document) {
            return kHandleBase + static_cast<int>(i);
        }
    }
    m_handles.push_back(document);
    return kHandleBase + static_cast<int>(m_handles.size() - 1);
}

TVeltranPDFLibrary0912::TOpenDocument* TVeltranPDFLibrary0912::DocumentOf(int handle) const {
    // Values without all base bits set, such as 0, are rejected before any index is read.
    if ((handle & kHandleBase) != kHandleBase) {
        return nullptr;
    }
    const auto index = static_cast<std::size_t>(handle & kHandleIndexMask);
    // Released documents leave a null entry, so every other entry is an open document.
    return index < m_handles.size() ? m_handles[index] : nullptr;
}

int TVeltranPDFLibrary0912::LoadFromFile(const std::u16string& path,
                                         const std::u16string& password) {
    return Guarded(
        [&] {
            const std::filesystem::path file(path);
            if (!platform::FileExists(file)) {
                return 0;
            }
            std::ifstream stream(file, std::ios::binary);
            if (!stream) {
                return 0;
            }
            // LoadFromStream selects the new document only on success, so on 1 the path goes to
            // the document just read. On failure the previous selection and its name stay.
            const int result = LoadFromStream(stream, password);
            if (result == 1) {
                m_selected->FileName = path;
            }
            return result;
        },
        0);
}

int TVeltranPDFLibrary0912::LoadFromStream(std::istream& stream, const std::u16string& password) {
    LastError = kErrorNone;
    // kRaised keeps a thrown exception apart from the ordinary 0 answers, so that case can still
    // set LastError.
    const int result = Guarded(
        [&] {
            auto open = std::make_unique<TOpenDocument>();
            switch (open->Document.LoadFromStream(stream, password)) {
            case TPDFDocument::kLoaded:
                break;
            case TPDFDocument::kPasswordNeeded:
                LastError = kErrorPassword;
                return 0;
            default:
                LastError = kErrorNotReadable;
                return 0;
            }
            // The document joins the owned list only once it is fully loaded; on the failure paths
            // the unique_ptr frees it.
            m_documents.push_back(std::move(open));
            m_selected = m_documents.back().get();
            HandleOf(m_selected);
            return 1;
        },
        kRaised);
    if (result == kRaised) {
        LastError = kErrorNotReadable;
        return 0;
    }
    return result;
}

int TVeltranPDFLibrary0912::EncryptionState() {
    return Guarded(
        [&] {
            TPDFDocument& document = m_selected->Document;
            return document.Security().EncryptionStatus(*document.Trailer());
        },
        0);
}

int TVeltranPDFLibrary0912::CompressContent() {
    TPDFPageTree& pages = m_selected->Document.PageTree();
    // The current page is remembered before compression and restored in a separate guard, so the
    // restore runs even when compression throws. The call answers 1 either way.
    const std::int32_t page = pages.CurrentPage();
    Guarded(
        [&] {
            CompressContentStreams(m_selected->Document);
            return 1;
        },
        0);
    Guarded(
        [&] {
            pages.GoToPage(page);
            return 1;
        },
        0);
    return 1;
}

int TVeltranPDFLibrary0912::StoreOption(bool second, int value) {
    // Only 0 and 1 are stored. They go into the selected document's write state, so each document
    // keeps its own options.
    if (value < 0 || value > 1) {
        return 0;
    }
    (second ? m_selected->Write.OptionB : m_selected->Write.OptionA) = value;
    return 1;
}

int TVeltranPDFLibrary0912::SetOptionA(int value) {
    return StoreOption(false, value);
}

int TVeltranPDFLibrary0912::SetOptionB(int value) {
    return StoreOption(true, value);
}

int TVeltranPDFLibrary0912::Save(const std::function<bool()>& write) {
    LastError = kErrorNone;
    return Guarded(
        [&] {
            // ModDate is stamped before writing, so it changes even when the write then fails.
            SetInformation(m_selected->Document, m_selected->Write.XMP, "ModDate",
                           platform::Utf8ToUtf16(PDFDateNow()));
            return write() ? 1 : 0;
        },
        0);
}

int TVeltranPDFLibrary0912::SaveToFile(const std::u16string& path) {
    return Save([&] { return WriteToFile(m_selected->Document, m_selected->Write, path); });
}

int TVeltranPDFLibrary0912::SaveToStream(std::ostream& stream) {
    return Save([&] { return WriteToStream(m_selected->Document, m_selected->Write, stream); });
}

int TVeltranPDFLibrary0912::SelectDocument(int handle) {
    TOpenDocument* open = DocumentOf(handle);
    if (open == nullptr) {
        return 0;
    }
    m_selected = open;
    return 1;
}

int TVeltranPDFLibrary0912::SelectedDocument() {
    // m_selected is already registered, so this only finds its slot.
    return Guarded([&] { return HandleOf(m_selected); }, 0);
}

int TVeltranPDFLibrary0912::ReleaseDocument(int handle) {
    TOpenDocument* open = DocumentOf(handle);
    // The initial document cannot be released, so a document to fall back on remains selectable.
    if (open == nullptr || open == m_initial) {
        return 0;
    }
    // The slot is nulled before the owner is erased, so the handle resolves to null from now on.
    m_handles[static_cast<std::size_t>(handle & kHandleIndexMask)] = nullptr;
    if (m_selected == open) {
        m_selected = m_initial;
    }
    std::erase_if(m_documents, [open](const auto& owned) { return owned.get() == open; });
    return 1;
}

int TVeltranPDFLibrary0912::SelectPage(int page) {
    return Guarded(
        [&] {
            TPDFPageTree& pages = m_selected->Document.PageTree();
            pages.GoToPage(page);
            // Answers 1 only when the page tree actually ended on the requested page.
            return pages.CurrentPage() == page ? 1 : 0;
        },
        0);
}

int TVeltranPDFLibrary0912::PageCount() {
    return Guarded([&] { return m_selected->Document.PageTree().PageCount(); }, 0);
}

} // namespace pdfcore
