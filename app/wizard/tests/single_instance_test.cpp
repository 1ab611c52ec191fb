#include "instance_block.h"
#include "single_instance.h"
#include "wizard_test_support.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>
#include <QWidget>

#include <sys/stat.h>

namespace {

using namespace wizardtest;

// A block name of its own per test run, so crashed earlier runs and parallel tests never meet.
std::string UniqueBlockName() {
    return "/uz-wizard-test-" + QUuid::createUuid().toString(QUuid::Id128).toStdString();
}

// The window token registered in the block, read as one more opener would.
std::int32_t RegisteredToken(const std::string& name) {
    app::InstanceBlock block(name);
    return block.WindowToken();
}

bool BlockExists(const std::string& name) {
    struct stat status {};
    return stat(("/dev/shm" + name).c_str(), &status) == 0;
}

// Runs this test program as a second copy against `name`; returns its exit code.
int RunSecondCopy(const std::string& name) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--second-copy"), QString::fromStdString(name)});
    // The first copy must answer the raise request while we wait, so spin the event loop.
    const bool finished =
        QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, kWaitMs);
    EXPECT_TRUE(finished) << "second copy did not end";
    if (!finished) {
        child.kill();
        child.waitForFinished();
        return -1;
    }
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

TEST(InstanceBlock, NameIsTheExecutablePathWithoutSeparators) {
    EXPECT_EQ(app::InstanceBlock::NameForPath("/opt/tools/bin/uzeredidiz"),
              "/opttoolsbinuzeredidiz");
    const std::string deep(300, 'd');
    const std::string first = app::InstanceBlock::NameForPath("/a/" + deep);
    const std::string second = app::InstanceBlock::NameForPath("/b/" + deep);
    EXPECT_LE(first.size(), 255u);
    EXPECT_NE(first, second); // different paths never share a block
    EXPECT_EQ(first.find('/', 1), std::string::npos);
}

TEST(InstanceBlock, SharedBetweenOpenersAndGoneAfterTheLast) {
    const std::string name = UniqueBlockName();
    {
        app::InstanceBlock first(name);
        EXPECT_TRUE(first.CreatedNew());
        first.SetWindowToken(1234);
        first.SetCount(1);
        {
            app::InstanceBlock second(name); // flock() locks are per open, like another process
            EXPECT_FALSE(second.CreatedNew());
            EXPECT_EQ(second.WindowToken(), 1234);
            EXPECT_EQ(second.Count(), 1);
            second.SetCount(2);
        }
        EXPECT_EQ(first.Count(), 2);
        EXPECT_TRUE(BlockExists(name));
    }
    EXPECT_FALSE(BlockExists(name));
}

// A copy killed without clean-up leaves its count behind; the next start rebuilds the block.
TEST(InstanceBlock, KilledCopyLeavesNoTrace) {
    const std::string name = UniqueBlockName();
    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--hold-block"), QString::fromStdString(name)});
    ASSERT_TRUE(holder.waitForReadyRead(kWaitMs));
    EXPECT_EQ(holder.readAll(), QByteArray("ready\n"));
    {
        app::InstanceBlock whileAlive(name);
        EXPECT_FALSE(whileAlive.CreatedNew());
        EXPECT_EQ(whileAlive.Count(), 1);
    }
    holder.kill(); // SIGKILL: no destructor runs
    ASSERT_TRUE(holder.waitForFinished(kWaitMs));
    {
        app::InstanceBlock afterCrash(name);
        EXPECT_TRUE(afterCrash.CreatedNew());
        EXPECT_EQ(afterCrash.Count(), 0);
    }
    EXPECT_FALSE(BlockExists(name));
}

TEST(SingleInstanceGuard, SecondCopyRaisesTheFirstAndEnds) {
    const std::string name = UniqueBlockName();
    QWidget window;
    window.setWindowTitle(QStringLiteral("first copy"));
    window.show();
    window.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(window.isMinimized());
    {
        app::SingleInstanceGuard guard(name);
        ASSERT_FALSE(guard.CheckPreviousInstance(1));
        EXPECT_TRUE(guard.Registered());
        int raised = 0;
        QObject::connect(&guard, &app::SingleInstanceGuard::RaiseRequested, [&] {
            ++raised;
            app::BringApplicationForward();
        });

        EXPECT_EQ(RunSecondCopy(name), 3); // must end
        EXPECT_EVENTUALLY(raised == 1);
        EXPECT_FALSE(window.isMinimized());
        EXPECT_TRUE(window.isVisible());

        // Another executable path is another block: that copy runs beside this one.
        EXPECT_EQ(RunSecondCopy(UniqueBlockName()), 0);
        EXPECT_EQ(raised, 1);
    }
    // After the first copy has ended, a new start runs normally.
    EXPECT_EQ(RunSecondCopy(name), 0);
    EXPECT_FALSE(BlockExists(name));
}

TEST(SingleInstanceGuard, CountAllowsUpToTheMaximum) {
    const std::string name = UniqueBlockName();
    app::SingleInstanceGuard first(name);
    EXPECT_FALSE(first.CheckPreviousInstance(2));
    {
        app::SingleInstanceGuard second(name);
        EXPECT_FALSE(second.CheckPreviousInstance(2));
        app::SingleInstanceGuard third(name);
        EXPECT_TRUE(third.CheckPreviousInstance(2));
        EXPECT_FALSE(third.Registered());
        app::InstanceBlock view(name);
        EXPECT_EQ(view.Count(), 2);
    }
    app::InstanceBlock view(name);
    EXPECT_EQ(view.Count(), 1); // the surplus copy never counted itself
}

// The real program: a second start while the first runs ends at once, showing nothing.
TEST(SingleInstanceGuard, RealProgramStartsOnce) {
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/uzeredidiz");
    if (!QFileInfo::exists(program)) {
        GTEST_SKIP() << "uzeredidiz is not built beside the tests";
    }
    const std::string name =
        app::InstanceBlock::NameForPath(QFileInfo(program).canonicalFilePath().toStdString());
    if (RegisteredToken(name) != 0) {
        GTEST_SKIP() << "a copy of the program is running; close it to run this test";
    }
    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    first.setProcessEnvironment(environment);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(kWaitMs));
    EXPECT_EVENTUALLY(RegisteredToken(name) == first.processId());

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(program, {});
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, kWaitMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    first.kill();
    first.waitForFinished(kWaitMs);
    // Even after the kill, the next start runs (and is then ended by us).
    QProcess third;
    third.setProcessEnvironment(environment);
    third.start(program, {});
    ASSERT_TRUE(third.waitForStarted(kWaitMs));
    // It registers itself rather than finding the killed copy.
    EXPECT_EVENTUALLY(RegisteredToken(name) == third.processId());
    EXPECT_EQ(third.state(), QProcess::Running);
    third.kill();
    third.waitForFinished(kWaitMs);
}

} // namespace
