// Named mutexes as open-file-description locks (F_OFD_SETLK) on lock files in the run-time folder. These
// behave like flock (one lock per open file, released on close or death, conflicting between descriptors of
// one process) and can also be tested without taking them (F_OFD_GETLK), so that a check for existence
// never makes a concurrent TryLock of another process fail.
#include "platform/CNamedMutex.h"

#include "platform/ZuPaths.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

struct flock WholeFile(short nType)
{
    struct flock fl = {};
    fl.l_type = nType;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0; // to the end of the file, whatever its size
    fl.l_pid = 0; // required to be 0 for OFD locks
    return fl;
}

} // namespace

CNamedMutex::CNamedMutex(std::string sName) : m_sName(std::move(sName)) {}

CNamedMutex::~CNamedMutex()
{
    Release();
}

std::string CNamedMutex::LockPath(const std::string& sName)
{
    return zu::RuntimeFolder() + zu::SafeFileName(sName) + ".lock";
}

bool CNamedMutex::TryLock()
{
    if (m_fd) {
        return true;
    }
    m_nLastError = 0;
    std::string sPath = LockPath(m_sName);
    CUniqueFd fd(open(sPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
        m_nLastError = errno;
        std::fprintf(stderr, "Zu-Finder: cannot open the lock file %s: %s\n", sPath.c_str(), std::strerror(errno));
        return false;
    }
    struct flock fl = WholeFile(F_WRLCK);
    if (fcntl(fd.Get(), F_OFD_SETLK, &fl) != 0) {
        int nErr = errno;
        if (nErr != EAGAIN && nErr != EACCES) {
            m_nLastError = nErr;
            std::fprintf(stderr, "Zu-Finder: cannot lock %s: %s\n", sPath.c_str(), std::strerror(nErr));
        }
        return false;
    }
    m_fd = std::move(fd);
    return true;
}

bool CNamedMutex::Lock(int64_t nTimeoutMs)
{
    // There is no timed form of the lock call; poll with a growing pause, bounded by the deadline.
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs < 0 ? 0 : nTimeoutMs);
    std::chrono::milliseconds tPause(1);
    for (;;) {
        if (TryLock()) {
            return true;
        }
        if (m_nLastError != 0) {
            return false;
        }
        auto tNow = std::chrono::steady_clock::now();
        if (tNow >= tEnd) {
            return false;
        }
        auto tLeft = std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - tNow) + std::chrono::milliseconds(1);
        std::this_thread::sleep_for(std::min(tPause, tLeft));
        tPause = std::min(tPause * 2, std::chrono::milliseconds(50));
    }
}

void CNamedMutex::Release()
{
    // Closing the only descriptor of the open file releases its lock. The lock file stays: removing it
    // would let a waiter lock a file that a newcomer no longer sees.
    m_fd.Reset();
}

bool CNamedMutex::Exists(const std::string& sName)
{
    std::string sPath = LockPath(sName);
    const CUniqueFd fd(open(sPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) {
        return false; // never created, so never held
    }
    struct flock fl = WholeFile(F_WRLCK);
    return fcntl(fd.Get(), F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}
