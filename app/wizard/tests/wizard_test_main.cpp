// The test program's entry point: a QApplication for the widget tests, plus helper modes in
// which the guard and window-title tests start this same program as a second process.

#include "application_setup.h"
#include "instance_block.h"
#include "single_instance.h"
#include "welcome_page.h"
#include "wizard_test_support.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// "--second-copy NAME": runs the start-up check against block NAME; exit code 3 means
// "this copy must end", 0 "this copy runs".
int RunSecondCopy(int argc, char** argv, const char* name) {
    QCoreApplication application(argc, argv);
    app::SingleInstanceGuard guard(name);
    return guard.CheckPreviousInstance(1) ? 3 : 0;
}

// "--hold-block NAME": registers in block NAME like a running copy, says "ready" and waits
// to be killed.
int HoldBlock(const char* name) {
    app::InstanceBlock block(name);
    block.SetWindowToken(static_cast<std::int32_t>(getpid()));
    block.SetCount(block.Count() + 1);
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        pause();
    }
}

// "--show-titled-windows": on the platform the environment names, configures the application
// as the program does, shows the welcome page and windows with the captions of its message
// boxes and file dialog, prints "<window id> <title>" for each, then "ready", and runs until
// it is killed.
int ShowTitledWindows(int argc, char** argv) {
    QApplication application(argc, argv);
    app::ConfigureApplication();
    wizardtest::Harness harness;
    app::TForm1 welcome(harness.Context);
    QMessageBox exitQuestion(QMessageBox::Question, QStringLiteral("DEV Uzuraredu"),
                             app::kExitQuestion);
    QMessageBox overwrite(QMessageBox::Question, QStringLiteral("Overwite Confirmation"),
                          QStringLiteral("Destination file already exists."));
    QFileDialog open(nullptr, QStringLiteral("Open PDF File"));
    open.setOption(QFileDialog::DontUseNativeDialog);
    for (QWidget* window :
         std::initializer_list<QWidget*>{&welcome, &exitQuestion, &overwrite, &open}) {
        window->show();
        std::printf("%llu %s\n", static_cast<unsigned long long>(window->winId()),
                    window->windowTitle().toUtf8().constData());
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--second-copy") == 0) {
        return RunSecondCopy(argc, argv, argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "--hold-block") == 0) {
        return HoldBlock(argv[2]);
    }
    if (argc == 2 && std::strcmp(argv[1], "--show-titled-windows") == 0) {
        return ShowTitledWindows(argc, argv);
    }
    // Test discovery runs without the test's environment; widgets need no display either way.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
