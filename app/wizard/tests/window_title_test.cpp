// Window titles as an X server holds them. The offscreen platform keeps a title as set, so
// only a real platform plugin shows whether anything is added to it.

#include "wizard_test_support.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

namespace {

using namespace wizardtest;

// A private X server on a free display, ended with the test.
class XServer {
public:
    XServer() {
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (m_server.waitForReadyRead(kWaitMs)) {
            m_display = QStringLiteral(":") + QString::fromLatin1(m_server.readLine().trimmed());
        }
    }
    ~XServer() {
        m_server.kill();
        m_server.waitForFinished(kWaitMs);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Empty when the server did not start.
    const QString& Display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

// The window's _NET_WM_NAME as xprop prints it: _NET_WM_NAME(UTF8_STRING) = "title".
QString TitleOnServer(const QString& display, const QString& windowId) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-display"), display, QStringLiteral("-id"), windowId,
                 QStringLiteral("_NET_WM_NAME")});
    xprop.waitForFinished(kWaitMs);
    const QString line = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    const qsizetype open = line.indexOf(QStringLiteral(" = \""));
    if (open < 0 || !line.endsWith(QLatin1Char('"'))) {
        return QStringLiteral("<no title: %1>").arg(line);
    }
    return line.mid(open + 4, line.size() - open - 5);
}

TEST(WindowTitles, AreExactlyTheCaptionsUnderX11) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty()) {
        GTEST_SKIP() << "Xvfb and xprop are needed to see titles under a real platform plugin";
    }
    XServer server;
    ASSERT_FALSE(server.Display().isEmpty()) << "Xvfb did not start";

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), server.Display());
    // The X keyboard library bounds strndup by a length where its buffers hold no NUL, which
    // the sanitizer's strict string checks take for an overflow: not our code, so the child
    // runs without them.
    QString sanitizerOptions = environment.value(QStringLiteral("ASAN_OPTIONS"));
    sanitizerOptions.replace(QStringLiteral("strict_string_checks=1"),
                             QStringLiteral("strict_string_checks=0"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), sanitizerOptions);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--show-titled-windows")});
    QStringList windows;
    const bool ready = QTest::qWaitFor(
        [&] {
            while (child.canReadLine()) {
                windows << QString::fromUtf8(child.readLine()).trimmed();
            }
            return windows.contains(QStringLiteral("ready"));
        },
        kWaitMs);
    ASSERT_TRUE(ready) << "the windows were never shown";
    windows.removeAll(QStringLiteral("ready"));
    EXPECT_EQ(windows.size(), 4);
    for (const QString& window : windows) {
        const QString id = window.section(QLatin1Char(' '), 0, 0);
        const QString title = window.section(QLatin1Char(' '), 1);
        SCOPED_TRACE(title.toStdString());
        EXPECT_EQ(TitleOnServer(server.Display(), id).toStdString(), title.toStdString());
    }
    child.kill();
    child.waitForFinished(kWaitMs);
}

} // namespace
