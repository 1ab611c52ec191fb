#pragma once

#include "wizard_page.h"

#include <QString>

#include <functional>
#include <string>

namespace app {

// The user's documents folder (QStandardPaths::DocumentsLocation), without a trailing
// separator. `lookup` stands in for the platform query in tests. Throws std::runtime_error
// "Could not determine My Documents path" when the platform gives none.
std::string GetDocumentsFolder(const std::function<QString()>& lookup = {});

// The welcome page and main window. Creating it resets the job settings to their defaults,
// with the documents folder as output location.
class TForm1 final : public WizardPage {
    Q_OBJECT

public:
    TForm1(WizardContext& context, QWidget* parent = nullptr,
           const std::function<QString()>& documentsLookup = {});

protected:
    std::unique_ptr<WizardPage> CreateNextPage() override;

private:
    void FormCreate(const std::function<QString()>& documentsLookup);
};

} // namespace app
