#include "app/job/adapters.h"

#include "pdfcore/veltran_library.h"
#include "pdfcore/verify.h"
#include "platform/text.h"

namespace app {
namespace {

// Paths and passwords cross into the facade as UTF-16. The document a load added is
// remembered by its handle so that ReleaseDocument frees exactly that one.
class PrimaryAdapter final : public PrimaryLibrary {
public:
    int LoadFromFile(const std::string& path, const std::string& password) override {
        const int result =
            m_library.LoadFromFile(platform::Utf8ToUtf16(path), platform::Utf8ToUtf16(password));
        if (result == 1) {
            ReleaseDocument();
            m_loaded = m_library.SelectedDocument();
        }
        return result;
    }
    int LastErrorCode() const override { return m_library.LastErrorCode(); }
    int EncryptionState() const override { return m_library.EncryptionState(); }
    int CompressContent() override { return m_library.CompressContent(); }
    int SetOptionA(int value) override { return m_library.SetOptionA(value); }
    int SetOptionB(int value) override { return m_library.SetOptionB(value); }
    int SaveToFile(const std::string& path) override {
        return m_library.SaveToFile(platform::Utf8ToUtf16(path));
    }
    void ReleaseDocument() override {
        if (m_loaded != 0) {
            m_library.ReleaseDocument(m_loaded);
            m_loaded = 0;
        }
    }
    ReadBackResult VerifyCandidate(const std::string& source, const std::string& candidate,
                                   ReadBackScope scope) override {
        const pdfcore::VerifyResult result = pdfcore::VerifyCandidate(
            source, candidate,
            scope == ReadBackScope::Pages ? pdfcore::VerifyScope::Pages
                                          : pdfcore::VerifyScope::Everything);
        return {result.Same, result.Difference};
    }

private:
    mutable pdfcore::TVeltranPDFLibrary0912 m_library;
    int m_loaded = 0;
};

} // namespace

std::unique_ptr<PrimaryLibrary> CreatePrimaryAdapter() {
    return std::make_unique<PrimaryAdapter>();
}

} // namespace app
