#pragma once

#include "app/job/job_settings.h"
#include "app/job/libraries.h"

#include <functional>
#include <string>

class QDialog;

namespace app {

class DialogRunner;
class Prompter;
class TForm1;
class TForm2;
class TForm4;
class TForm5;
class TForm6;
class TForm7;

// How a page hands over control: running the next page modally and ending the program.
// Tests put a recorder here to see which page would open without blocking in it.
class PageHost {
public:
    virtual ~PageHost() = default;
    // Shows `page` modally and returns when it is hidden or closed.
    virtual void RunModal(QDialog& page) = 0;
    // Asks the application to end: every event loop returns, the program leaves main().
    virtual void Terminate() = 0;
};

// The real host: QDialog::exec and QCoreApplication::exit.
class ApplicationHost final : public PageHost {
public:
    void RunModal(QDialog& page) override;
    void Terminate() override;
};

// True when the PDF file at a UTF-8 path is encrypted (security page's survey).
using EncryptionProbe = std::function<bool(const std::string& path)>;
// The two PDF libraries a progress page runs its job with.
using LibrariesFactory = std::function<Libraries()>;

// What every page shares: the job settings, the services the pages act through, and the
// pages created at start-up, which are the targets of "< Back". A null start page (a test
// that builds one page alone) makes Back simply close the page.
struct WizardContext {
    JobSettings& Settings;
    Prompter& Messages;
    DialogRunner& Dialogs;
    PageHost& Host;
    EncryptionProbe IsFileEncrypted;
    LibrariesFactory CreateLibraries;
    // Lets pending window events run during long work (scans, surveys, the job); empty means
    // QCoreApplication::processEvents. Tests use it to look at the page between steps.
    std::function<void()> Yield;

    TForm1* Welcome = nullptr;
    TForm2* Source = nullptr;
    TForm4* Security = nullptr;
    TForm5* Options = nullptr;
    TForm6* Output = nullptr;
    TForm7* Progress = nullptr;
};

} // namespace app
