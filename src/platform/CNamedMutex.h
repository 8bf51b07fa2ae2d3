// A named mutex shared by the program's processes, in place of the Windows named mutexes (single instance,
// install, indexing). It is an open-file-description lock on the file "<safe name>.lock" in the run-time
// folder: the kernel releases it when the holder closes it or dies, so a crashed holder never leaves it
// taken. "Exists" means that some live process holds it.
//
// The lock is tied to this object's own descriptor (opened with O_CLOEXEC, so started programs do not
// inherit it). Two objects of the same name conflict even inside one process, exactly as two processes
// would; unlike a Windows mutex it is not recursive.
//
// Threading: one object is used by one thread at a time; Exists may be called from any thread.
#pragma once

#include "platform/CUniqueFd.h"

#include <cstdint>
#include <string>

class CNamedMutex
{
public:
    // sName is any text, for example "AppExe__Zu-Finder 26.0"; it is mapped to a safe file name.
    explicit CNamedMutex(std::string sName);
    ~CNamedMutex(); // releases the mutex when held
    CNamedMutex(const CNamedMutex&) = delete;
    CNamedMutex& operator=(const CNamedMutex&) = delete;

    // Takes the mutex without waiting. True when this object holds it (already or now). False when another
    // holder has it (LastError() == 0) or when the lock file cannot be opened or locked (LastError() is the
    // errno, and the reason is printed to stderr).
    bool TryLock();
    // As TryLock, waiting at most nTimeoutMs milliseconds for another holder to let go (0 or less: no wait).
    // The wait polls, with pauses growing from 1 to 50 ms.
    bool Lock(int64_t nTimeoutMs);
    // Lets go of the mutex and closes the lock file; nothing happens when it is not held.
    void Release();

    bool IsHeld() const { return m_fd.IsValid(); }
    const std::string& Name() const { return m_sName; }
    // errno of the last failed TryLock or Lock, 0 when it failed only because another holder has it.
    int LastError() const { return m_nLastError; }

    // True when some live process (this one included, through any object) holds the mutex sName. Checking
    // takes no lock, so it never makes another process's TryLock fail.
    static bool Exists(const std::string& sName);
    // The lock file of sName: "<run-time folder><SafeFileName(sName)>.lock".
    static std::string LockPath(const std::string& sName);

private:
    std::string m_sName;
    CUniqueFd m_fd;       // the lock file's descriptor while the mutex is held
    int m_nLastError = 0; // errno of the last failed attempt, 0 when it was only busy
};
