// Process creation with posix_spawn. glibc reports a program that cannot be executed (missing, not
// executable) as posix_spawn's own result, so Start's answer covers loading the program too.
#include "platform/CSpawn.h"

#include "platform/ZuPaths.h"
#include "platform/ZuProcess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Starts one child at a time and follows it until waitpid has collected it. Start builds the
// argument and environment arrays and records the pid. IsRunning, Wait, Kill and Detach then learn
// the child's state through Reap, which sets m_bReaped as soon as the pid is no longer theirs to
// use. Detach hands an unfinished child to a background thread and clears the pid, which makes the
// object ready for another Start.
extern char** environ;

CSpawn::~CSpawn()
{
    Detach();
}

void CSpawn::SetEnv(const std::string& sName, const std::string& sValue)
{
    std::string sPrefix = sName + "=";
    // The '=' belongs to the prefix, so setting A leaves an entry AB=1 alone. Dropping the earlier
    // entry keeps one per name: A set to 1 and then to 2 reaches the child as A=2.
    m_arrEnv.erase(std::remove_if(m_arrEnv.begin(), m_arrEnv.end(),
                                  [&](const std::string& s) { return s.compare(0, sPrefix.size(), sPrefix) == 0; }),
                   m_arrEnv.end());
    m_arrEnv.push_back(sPrefix + sValue);
}

bool CSpawn::Start(const std::vector<std::string>& arrArgs, const std::string& sProgram)
{
    if (m_nPid > 0 && !m_bReaped && IsRunning()) {
        m_nErrno = EBUSY;
        m_sError = "a program started by this object is still running";
        return false;
    }
    // The previous child, if there was one, has been reaped by now, so this only clears its pid
    // and flags and starts no thread.
    Detach();
    m_sError.clear();
    m_nErrno = 0;
    m_nExitCode = -1;

    std::string sPath = sProgram.empty() ? zu::ExecutablePath() : sProgram;
    if (sPath.empty()) {
        m_nErrno = ENOENT;
        m_sError =
            "Cannot start " + std::string(sProgram.empty() ? "this program" : sProgram) + ": " + std::strerror(ENOENT);
        return false;
    }

    std::vector<char*> arrArgv;
    // The array borrows the strings' own buffers; sPath, arrArgs and m_arrEnv must stay unchanged
    // until the spawn call below returns.
    arrArgv.push_back(const_cast<char*>(sPath.c_str()));
    for (const std::string& s : arrArgs) {
        arrArgv.push_back(const_cast<char*>(s.c_str()));
    }
    arrArgv.push_back(nullptr);

    std::vector<char*> arrEnvp;
    for (char** pp = environ; pp && *pp; ++pp) {
        const char* pEq = std::strchr(*pp, '=');
        // The length includes the '=', so for PATH=/bin the first 5 bytes are compared and an
        // override of PATHEXT does not hide it. An inherited entry without '=' is compared as a
        // whole.
        size_t nNameLen = pEq ? static_cast<size_t>(pEq - *pp) + 1 : std::strlen(*pp);
        bool bOverridden = std::any_of(m_arrEnv.begin(), m_arrEnv.end(), [&](const std::string& s) {
            return s.size() >= nNameLen && s.compare(0, nNameLen, *pp, nNameLen) == 0;
        });
        if (!bOverridden) {
            arrEnvp.push_back(*pp);
        }
    }
    for (const std::string& s : m_arrEnv) {
        arrEnvp.push_back(const_cast<char*>(s.c_str()));
    }
    arrEnvp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!m_sOutput.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_sOutput.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        // Standard error becomes a duplicate of standard output rather than a second open of the
        // file, so both share one append position. The order matters: the open above must have
        // filled descriptor 1 first.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t setEmpty;
    sigemptyset(&setEmpty);
    posix_spawnattr_setsigmask(&attr, &setEmpty);
    // Signals this process ignores (SIGPIPE in a program that writes sockets, say) would stay ignored in
    // the child; give it the defaults.
    sigset_t setDefault;
    sigemptyset(&setDefault);
    for (int nSig : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGTTIN, SIGTTOU}) {
        sigaddset(&setDefault, nSig);
    }
    posix_spawnattr_setsigdefault(&attr, &setDefault);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t nPid = 0;
    // The search uses this process's PATH; a PATH given through SetEnv reaches the child but does
    // not steer the lookup.
    bool bSearch = sPath.find('/') == std::string::npos;
    int nRc = bSearch ? posix_spawnp(&nPid, sPath.c_str(), &actions, &attr, arrArgv.data(), arrEnvp.data())
                      : posix_spawn(&nPid, sPath.c_str(), &actions, &attr, arrArgv.data(), arrEnvp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (nRc != 0) {
        // posix_spawn returns the error number itself and does not report through errno.
        m_nErrno = nRc;
        m_sError =
            bSearch && nRc == ENOENT ? MissingProgramText(sPath) : "Cannot start " + sPath + ": " + std::strerror(nRc);
        return false;
    }
    m_nPid = nPid;
    m_bReaped = false;
    m_pidFd.Reset(zu::OpenPidFd(nPid)); // the child cannot be reaped yet, so this is surely our child
    return true;
}

// Returns true once the child has ended, also on later calls, and false while it runs or when none
// was started. After a successful waitpid the kernel may give the pid to another process, so
// m_bReaped stops a second wait on it.
bool CSpawn::Reap(bool bBlock)
{
    if (m_nPid <= 0 || m_bReaped) {
        return m_bReaped;
    }
    int nStatus = 0;
    pid_t nRc;
    do {
        nRc = waitpid(m_nPid, &nStatus, bBlock ? 0 : WNOHANG);
    } while (nRc < 0 && errno == EINTR);
    if (nRc == 0) {
        return false;
    }
    // This is set on a waitpid error too; otherwise the loop in Wait would go on asking for a
    // child that can no longer be collected.
    m_bReaped = true;
    m_pidFd.Reset();
    if (nRc < 0) {
        m_nExitCode = -1; // reaped elsewhere (ECHILD): its status is unknown
    } else if (WIFEXITED(nStatus)) {
        m_nExitCode = WEXITSTATUS(nStatus);
    } else if (WIFSIGNALED(nStatus)) {
        // The shell's convention: a child ended by SIGKILL (9) gives 137.
        m_nExitCode = 128 + WTERMSIG(nStatus);
    }
    return true;
}

bool CSpawn::IsRunning()
{
    return m_nPid > 0 && !Reap(false);
}

bool CSpawn::Wait(int64_t nTimeoutMs, int* pnExitCode)
{
    if (m_nPid <= 0) {
        return false;
    }
    // A negative time-out is clamped to 0 here only to keep the sum valid; the loop does not look
    // at tEnd in that case. With a time-out of 0 the child is still checked once before the answer
    // is false.
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int64_t>(nTimeoutMs, 0));
    while (!Reap(false)) {
        int nStep = 100;
        if (nTimeoutMs >= 0) {
            auto tNow = std::chrono::steady_clock::now();
            if (tNow >= tEnd) {
                return false;
            }
            // The cast cuts off fractions, so 0.4 ms left would become 0 and poll would return at
            // once in a busy loop; adding 1 makes it a real wait.
            int64_t nLeft = std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - tNow).count() + 1;
            nStep = static_cast<int>(std::min<int64_t>(nLeft, 100));
        }
        // The pidfd turns readable when the child ends, so poll wakes early and the step is only
        // an upper limit. Without one nothing wakes the sleep, hence the steps of at most 5 ms.
        if (m_pidFd) {
            pollfd pfd{m_pidFd.Get(), POLLIN, 0};
            poll(&pfd, 1, nStep);
        } else {
            poll(nullptr, 0, std::min(nStep, 5));
        }
    }
    if (pnExitCode) {
        *pnExitCode = m_nExitCode;
    }
    return true;
}

bool CSpawn::Kill(int nSignal)
{
    // A child that has ended but is not yet reaped keeps its pid, so when IsRunning says true the
    // signal cannot reach an unrelated process.
    return IsRunning() && kill(m_nPid, nSignal) == 0;
}

void CSpawn::Detach()
{
    if (m_nPid > 0 && !Reap(false)) {
        pid_t nPid = m_nPid;
        // The thread gets a copy of the pid and nothing else of this object, which may be
        // destroyed long before the child ends.
        std::thread([nPid] {
            int nStatus = 0;
            while (waitpid(nPid, &nStatus, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    // m_nExitCode stays as it is, so a status that was already collected can still be read after
    // detaching.
    m_pidFd.Reset();
    m_nPid = 0;
    m_bReaped = false;
}

std::string CSpawn::MissingProgramText(const std::string& sProgram)
{
    struct Known
    {
        const char* pszProgram;
        const char* pszJob;
        const char* pszPackage;
    };
    static const Known s_known[] = {
        {"xdg-open", "opens files, folders and web pages in the desktop's programs", "xdg-utils"},
        {"xdg-email", "writes an e-mail in the desktop's mail program", "xdg-utils"},
        {"lp", "prints files", "cups-client"},
        {"dbus-send", "sends requests to the desktop's programs, such as the file manager", "dbus-bin"},
        {"sqlite3", "queries SQLite databases", "sqlite3"},
    };
    // The comparison is exact: a name that is not in the table gets the general text below.
    for (const Known& k : s_known) {
        if (sProgram == k.pszProgram) {
            return sProgram + " is not installed: it " + k.pszJob + " and comes with the package " + k.pszPackage +
                   " (sudo apt-get install " + k.pszPackage + ").";
        }
    }
    return sProgram + " is not installed (it is not in any folder of PATH).";
}

bool CSpawn::StartDetached(const std::vector<std::string>& arrArgs, const std::string& sProgram, std::string* psError)
{
    CSpawn spawn;
    if (!spawn.Start(arrArgs, sProgram)) {
        if (psError) {
            *psError = spawn.Error();
        }
        return false;
    }
    spawn.Detach();
    return true;
}
