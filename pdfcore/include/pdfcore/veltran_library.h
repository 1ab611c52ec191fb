#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace pdfcore {

// The primary PDF library as the application uses it: a list of open documents, one of them
// selected, and whole-document operations that answer 1 (success) or 0 (failure). No
// exception ever leaves an operation of this class.
//
// Creation makes one document of its own (one empty US Letter page) and selects it; that
// initial document stays for the life of the instance, so there is always a selected
// document. Every successful load adds a document and selects it; ReleaseDocument frees one.
//
// Documents are named by handles: 0x58000000 + a position in a handle table. A handle stays
// valid until its document is released; a released handle never names another document.
//
// Paths and passwords are UTF-16. An instance is used from one thread only.
class TVeltranPDFLibrary0912 {
public:
    // Last-error codes.
    static constexpr int kErrorNone = 0;
    static constexpr int kErrorNotReadable = 401; // the file is not readable as a PDF
    static constexpr int kErrorPassword = 404;    // encrypted, and the password opens it not

    // The text written as Producer and Creator of the initial document.
    static constexpr const char* kBanner =
        "Veltran Bris PDF Library 9.12 (https://uzeredidiz.example/)";

    TVeltranPDFLibrary0912();
    ~TVeltranPDFLibrary0912();
    TVeltranPDFLibrary0912(const TVeltranPDFLibrary0912&) = delete;
    TVeltranPDFLibrary0912& operator=(const TVeltranPDFLibrary0912&) = delete;

    // Loads a PDF file and selects it. Answers 0 with LastErrorCode() unchanged when the file
    // does not exist or cannot be opened; 0 with 404 when it is encrypted and the password
    // opens it neither as user nor as owner; 0 with 401 when it is not readable as a PDF. A
    // failed load leaves the selection as it was.
    int LoadFromFile(const std::u16string& path, const std::u16string& password);
    // The same for an open stream, read from its current position to its end. LastErrorCode()
    // is 0 after a success, 404 or 401 after a failure.
    int LoadFromStream(std::istream& stream, const std::u16string& password);

    // Encryption of the selected document: 0 none, 1 the standard security handler in a form
    // the library supports, 2 any other encryption.
    int EncryptionState();
    // 0, 401 or 404: the code of the last load or save.
    int LastErrorCode() const { return LastError; }

    // Re-encodes every page's content streams of the selected document with Flate, then
    // returns to the page the document stood on. Always 1.
    int CompressContent();

    // Store a switch (0 or 1) in the selected document; other values answer 0 and change
    // nothing. Nothing in the library acts on them.
    int SetOptionA(int value);
    int SetOptionB(int value);

    // Sets the selected document's ModDate to now and writes the whole document to a new
    // file (an existing one is replaced). 0 when the file cannot be created or writing fails;
    // the file may then be left partly written.
    int SaveToFile(const std::u16string& path);
    // The same onto an open stream.
    int SaveToStream(std::ostream& stream);

    // Selects the document named by `handle`; 0 when the handle names no open document.
    int SelectDocument(int handle);
    // Handle of the selected document.
    int SelectedDocument();
    // Frees the document named by `handle` and invalidates the handle. When it was selected,
    // the initial document is selected again. 0 for an invalid handle or the initial
    // document, which cannot be released.
    int ReleaseDocument(int handle);

    // Moves the selected document to page `page` (1-based). 1 when it now stands on that
    // page, 0 otherwise (it stays where it was).
    int SelectPage(int page);
    // Number of pages of the selected document (its page tree's /Count, 0 when negative).
    int PageCount();

private:
    struct TOpenDocument; // a document with its write state and file name

    // Runs `operation`; any exception it raises gives `onError`. The facade's one catch-all.
    template <class F> int Guarded(F&& operation, int onError) noexcept;
    static void FillInitialDocument(TOpenDocument& open);
    int HandleOf(TOpenDocument* document);
    TOpenDocument* DocumentOf(int handle) const;
    int StoreOption(bool second, int value);
    // Sets ModDate to now, then runs `write`: 1 when it answers true.
    int Save(const std::function<bool()>& write);

    TOpenDocument* m_selected = nullptr; // never null after construction
    TOpenDocument* m_initial = nullptr;
    std::int32_t LastError = 0;
    std::vector<std::unique_ptr<TOpenDocument>> m_documents;
    std::vector<TOpenDocument*> m_handles; // not owned; released entries are null
    bool m_comInitialised = false;         // no COM on this host: always false
};

} // namespace pdfcore
