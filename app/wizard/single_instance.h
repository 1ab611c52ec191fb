#pragma once

#include <QLocalServer>
#include <QObject>

#include <memory>
#include <string>

namespace app {

class InstanceBlock;

// Lets only a set number of copies of the program run. The copy that registers last keeps
// its process id as window token in the shared block and listens on a local socket named
// after the block and that token; a surplus copy asks it over that socket to bring its
// window forward, then ends.
class SingleInstanceGuard final : public QObject {
    Q_OBJECT

public:
    // `blockName` defaults to the name for this program's executable path.
    explicit SingleInstanceGuard(std::string blockName = {}, QObject* parent = nullptr);
    // Finalisation: a registered copy takes itself off the count.
    ~SingleInstanceGuard() override;

    // True when this copy must end: `maxInstances` copies already run. Throws
    // std::system_error when the shared block cannot be created. A block that exists but
    // cannot be opened also ends this copy.
    bool CheckPreviousInstance(int maxInstances);

    bool Registered() const { return m_registered; }

signals:
    // Another copy started and asked this one to show itself.
    void RaiseRequested();

private:
    void Listen(std::int32_t token);
    void AskToRaise(std::int32_t token) const;
    QString ServerName(std::int32_t token) const;

    std::string m_name;
    std::unique_ptr<InstanceBlock> m_block;
    QLocalServer m_server;
    bool m_registered = true;
};

// Restores the program's minimised windows and brings them to the front, the active modal
// page last so it ends on top.
void BringApplicationForward();

} // namespace app
