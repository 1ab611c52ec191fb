#include "app/job/job_settings.h"
#include "app/job/libraries.h"
#include "application_setup.h"
#include "encryption_probe.h"
#include "file_dialogs.h"
#include "options_page.h"
#include "output_page.h"
#include "progress_page.h"
#include "prompter.h"
#include "security_page.h"
#include "single_instance.h"
#include "source_page.h"
#include "welcome_page.h"

#include <QApplication>

#include <cstdio>
#include <system_error>

namespace {

// The application-wide error hook: an error that escapes an event handler is dropped
// silently, like every error the user is not meant to see; the program goes on.
class WizardApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            return false;
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    WizardApplication application(argc, argv);
    app::ConfigureApplication();

    app::SingleInstanceGuard guard;
    try {
        if (guard.CheckPreviousInstance(1)) {
            return 0;
        }
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }

    app::MessageBoxPrompter prompter;
    app::QtDialogRunner dialogs;
    app::ApplicationHost host;
    app::JobSettings settings;
    app::WizardContext context{settings, prompter, dialogs, host, {}, {}, {}};
    context.IsFileEncrypted = [](const std::string& path) {
        return app::IsFileEncrypted(path, &app::CreatePrimaryLibrary);
    };
    context.CreateLibraries = [] { return app::CreateLibraries(); };

    // Created in this order; only the welcome page (the main window) is shown. The others are
    // where "< Back" returns to.
    app::TForm1 welcome(context);
    context.Welcome = &welcome;
    app::TForm2 source(context);
    context.Source = &source;
    app::TForm4 security(context);
    context.Security = &security;
    app::TForm5 options(context);
    context.Options = &options;
    app::TForm6 output(context);
    context.Output = &output;
    app::TForm7 progress(context);
    context.Progress = &progress;

    QObject::connect(&guard, &app::SingleInstanceGuard::RaiseRequested,
                     &app::BringApplicationForward);
    welcome.show();
    return QApplication::exec();
}
