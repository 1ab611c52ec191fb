/*
 * Limits how many copies of the program run at once, using a shared InstanceBlock that holds a
 * count and a window token. CheckPreviousInstance either registers this copy or, when the limit is
 * reached, uses the stored token to ask the registered copy to raise itself. A registered copy
 * stores its pid as the token and listens on a local server named from the block name and that
 * pid. The listening side emits RaiseRequested when the raise word arrives, and the destructor
 * gives back the slot a registered copy took.
 */
#include "single_instance.h"

#include "instance_block.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLocalSocket>
#include <QWidget>

#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace app {
namespace {

// The newline ends the message on the wire; the receiver looks for the trimmed word anywhere in
// what one read returns.
const QByteArray kRaiseMessage = QByteArrayLiteral("raise\n");
constexpr int kSocketTimeoutMs = 2000;

// Clearing only the minimised bit keeps other state bits such as maximised, so a restored window
// comes back in its former shape.
void Raise(QWidget* window) {
    if (window->isMinimized()) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
    }
    window->raise();
    window->activateWindow();
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(std::string blockName, QObject* parent)
    : QObject(parent), m_name(std::move(blockName)) {
    if (m_name.empty()) {
        m_name = InstanceBlock::NameForPath(QCoreApplication::applicationFilePath().toStdString());
    }
    // Abstract socket names leave no file behind when a copy is killed.
    m_server.setSocketOptions(QLocalServer::AbstractNamespaceOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains(kRaiseMessage.trimmed())) {
                    emit RaiseRequested();
                }
            });
        }
    });
}

SingleInstanceGuard::~SingleInstanceGuard() {
    m_server.close();
    // Copies that ended as surplus or could not open the block never took a slot, so they must not
    // lower the count.
    if (m_block && m_registered) {
        m_block->SetCount(m_block->Count() - 1);
    }
}

QString SingleInstanceGuard::ServerName(std::int32_t token) const {
    // Drops the block name's first character and appends the pid, so a token of 4242 ends the
    // server name in ".4242".
    return QString::fromStdString(m_name.substr(1)) + QLatin1Char('.') + QString::number(token);
}

bool SingleInstanceGuard::CheckPreviousInstance(int maxInstances) {
    try {
        m_block = std::make_unique<InstanceBlock>(m_name);
    } catch (const std::system_error& error) {
        if (error.code() == std::errc::permission_denied) {
            // A block of this name exists but is not ours to open.
            m_registered = false;
            return true;
        }
        throw;
    }
    const auto token = static_cast<std::int32_t>(getpid());
    // Example with maxInstances 2: a new block starts the count at 1; an existing count of 1
    // becomes 2, and this pid replaces the token; at count 2 this copy is surplus.
    if (m_block->CreatedNew() || m_block->Count() < maxInstances) {
        m_block->SetWindowToken(token);
        m_block->SetCount(m_block->CreatedNew() ? 1 : m_block->Count() + 1);
        Listen(token);
        return false;
    }
    m_registered = false;
    AskToRaise(m_block->WindowToken());
    return true;
}

void SingleInstanceGuard::Listen(std::int32_t token) {
    // A copy reusing a pid of a killed one finds no stale abstract name; listen failing
    // only means this copy cannot be raised by others.
    m_server.listen(ServerName(token));
}

void SingleInstanceGuard::AskToRaise(std::int32_t token) const {
    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(ServerName(token));
    // Each of the three waits is capped at 2000 ms, so an unresponsive peer delays this copy by at
    // most about six seconds.
    if (!socket.waitForConnected(kSocketTimeoutMs)) {
        return;
    }
    socket.write(kRaiseMessage);
    socket.waitForBytesWritten(kSocketTimeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(kSocketTimeoutMs);
    }
}

void BringApplicationForward() {
    QWidget* modal = QApplication::activeModalWidget();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != modal && window->isVisible()) {
            Raise(window);
        }
    }
    if (modal != nullptr) {
        Raise(modal);
    }
}

} // namespace app
