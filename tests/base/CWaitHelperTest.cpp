// CWaitHelper: waiting for the other processes of an executable, by file name and by path.
#include "base/util/CWaitHelper.h"
#include "platform/ZuPaths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A copy of sleep(1) under a name of its own in the test's folder, so that only the processes this
// test starts carry it (tests of other binaries may run at the same time).
class ProbeProgram
{
public:
    ProbeProgram()
    {
        m_sPath = zu::DataFolder() + "zu-wait-probe-" + std::to_string(getpid());
        std::error_code ec;
        fs::copy_file("/bin/sleep", m_sPath, fs::copy_options::overwrite_existing, ec);
        m_bOk = !ec;
    }
    bool Ok() const { return m_bOk; }
    const std::string& Path() const { return m_sPath; }
    std::string Name() const { return fs::path(m_sPath).filename().string(); }

    // Starts the probe and returns once it runs the probe program: the close-on-exec pipe reaches its end
    // when exec succeeds. 0 when it could not be started.
    pid_t Start()
    {
        int aPipe[2];
        if (pipe2(aPipe, O_CLOEXEC) != 0)
            return 0;
        const pid_t nPid = fork();
        if (nPid == 0) {
            close(aPipe[0]);
            execl(m_sPath.c_str(), m_sPath.c_str(), "60", static_cast<char*>(nullptr));
            const char c = 'x';
            (void)!write(aPipe[1], &c, 1);
            _exit(127);
        }
        close(aPipe[1]);
        char c = 0;
        const bool bExecFailed = nPid > 0 && read(aPipe[0], &c, 1) == 1;
        close(aPipe[0]);
        if (nPid <= 0 || bExecFailed)
            return 0;
        return nPid;
    }

private:
    std::string m_sPath;
    bool m_bOk = false;
};

void Stop(pid_t nPid)
{
    kill(nPid, SIGKILL);
    int nStatus = 0;
    waitpid(nPid, &nStatus, 0);
}

} // namespace

TEST(CWaitHelper, ReturnsAtTheTimeOutWhileAnotherRunsAndAtOnceWhenNoneRuns)
{
    ProbeProgram probe;
    ASSERT_TRUE(probe.Ok());
    EXPECT_TRUE(CWaitHelper::WaitForOneInstance(probe.Name(), 10000)); // none yet: at once
    EXPECT_TRUE(CWaitHelper::WaitForOneInstance(probe.Path(), 10000));

    const pid_t nPid = probe.Start();
    ASSERT_GT(nPid, 0);
    EXPECT_TRUE(CWaitHelper::IsOtherInstanceRunning(probe.Name()));
    EXPECT_TRUE(CWaitHelper::IsOtherInstanceRunning(probe.Path()));
    EXPECT_TRUE(CWaitHelper::IsOtherInstanceRunning(probe.Name() + ".exe")); // the program's texts say .exe
    EXPECT_FALSE(CWaitHelper::WaitForOneInstance(probe.Name(), 100));
    EXPECT_FALSE(CWaitHelper::WaitForOneInstance(probe.Path(), 100));

    // Ended and reaped: gone.
    Stop(nPid);
    EXPECT_TRUE(CWaitHelper::WaitForOneInstance(probe.Name(), 10000));
    EXPECT_TRUE(CWaitHelper::WaitForOneInstance(probe.Path(), 10000));
}

TEST(CWaitHelper, AZombieDoesNotCount)
{
    ProbeProgram probe;
    ASSERT_TRUE(probe.Ok());
    const pid_t nPid = probe.Start();
    ASSERT_GT(nPid, 0);
    ASSERT_TRUE(CWaitHelper::IsOtherInstanceRunning(probe.Name()));
    kill(nPid, SIGKILL);
    // Not reaped yet: a zombie until waitpid.
    EXPECT_TRUE(CWaitHelper::WaitForOneInstance(probe.Name(), 10000));
    int nStatus = 0;
    waitpid(nPid, &nStatus, 0);
}
