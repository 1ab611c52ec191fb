#include "app/job/adapters.h"

#include "app/job/capped_file.h"
#include "app/job/library_error.h"
#include "pdfalt/document.h"
#include "pdfalt/errors.h"

namespace app {
namespace {

// Runs one call into the library; its typed errors leave as LibraryError with their class
// name, so that the job judges them without knowing the library's types.
template <class Call> auto Translated(Call call) {
    try {
        return call();
    } catch (const pdfalt::EkvPDFError& error) {
        throw LibraryError(TypeNameOf(error), error.what());
    }
}

// The progress page's document component, set up once: no dialogs, nothing opened or mailed
// after a save, version 1.4, no page mode or layout, form fields and outlines kept.
class SecondaryAdapter final : public SecondaryDocument {
public:
    SecondaryAdapter() {
        m_document.ShowSetupDialog = false;
        m_document.OpenAfterSave = false;
        m_document.EMailAfterSave = false;
        m_document.PDFVersion = pdfalt::TkvPDFVersion::pvPDF14;
        m_document.PageMode = pdfalt::TkvPageMode::pmNone;
        m_document.PageLayout = pdfalt::TkvPageLayout::plNone;
        m_document.MergeOptions.Bits =
            (1U << static_cast<unsigned>(pdfalt::TkvMergeOption::moIncludeOutlines)) |
            (1U << static_cast<unsigned>(pdfalt::TkvMergeOption::moIncludeFormFields));
    }

    bool LoadFromFile(const std::string& path) override {
        return Translated([&] { return m_document.LoadFromFile(path); });
    }
    void EnableFilterDecoding() override {
        Translated([&] { m_document.EnableFilterDecoding(); });
    }
    void SetCompression(int method, int level) override {
        Translated([&] { m_document.SetCompression(method, level); });
    }
    void SaveToFile(const std::string& path, int formFlagMode) override {
        Translated([&] { m_document.SaveToFile(path, formFlagMode); });
    }
    void SaveToFileWithin(const std::string& path, int formFlagMode,
                          std::int64_t maxBytes) override {
        Translated([&] {
            CappedFile file(path, maxBytes);
            if (!file.IsOpen()) {
                throw pdfalt::EFCreateError("Cannot create file \"" + path + "\"");
            }
            m_document.SaveToStream(file.Stream(), formFlagMode);
            if (!file.Close()) {
                throw pdfalt::EWriteError("Stream write error");
            }
        });
    }
    void Unload() override {
        Translated([&] { m_document.Unload(); });
    }

private:
    pdfalt::TkvPDFDocument m_document;
};

} // namespace

std::unique_ptr<SecondaryDocument> CreateSecondaryAdapter() {
    return std::make_unique<SecondaryAdapter>();
}

} // namespace app
