#include "application_setup.h"

#include <QApplication>

namespace app {

void ConfigureApplication() {
    QApplication::setApplicationName(QStringLiteral("uzeredidiz"));
    // The pages end the program themselves (exit question, "Finish"); hiding one on Next
    // must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
}

} // namespace app
