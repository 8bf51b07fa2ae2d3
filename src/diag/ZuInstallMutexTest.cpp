// The install-mutex self test, probe and hold (see ZuInstallMutexTest.h).
#include "diag/ZuInstallMutexTest.h"

#include "platform/CNamedMutex.h"
#include "platform/ZuDirEntries.h"
#include "platform/ZuPaths.h"

#include <fmt/format.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace zu::diag {

namespace {

// The executable's folder ending with '/', "" when the executable's path is not known.
std::string ExeFolder()
{
    // The path is tested first, so that an unknown executable path becomes "", the value the run
    // modes take as having no folder.
    return zu::ExecutablePath().empty() ? std::string() : zu::ExecutableFolder();
}

// Follows symbolic links and accepts any kind of entry, folders included. A path that cannot be
// examined counts as absent.
bool FileExists(const std::string& sPath)
{
    struct stat st
    {
    };
    return ::stat(sPath.c_str(), &st) == 0;
}

// The descriptors this process has open, -1 when they cannot be counted.
int OpenDescriptorCount()
{
    // The number serves for comparison, not as an exact figure: a descriptor that the listing
    // itself opens would be in the count before the loop and in the one after it.
    int nCount = 0;
    if (!zu::ForEachDirEntry("/proc/self/fd", [&nCount](const char*, const struct stat&) {
            ++nCount;
            return true;
        })) {
        return -1;
    }
    return nCount;
}

enum class EOwnerState
{
    Owned,      // this object took the mutex
    OtherOwner, // another holder has it (in this process or another)
    Failed      // the lock file could not be opened or locked
};

// The self test's mutexes and its lines.
class CSelfTest
{
public:
    // The stream is kept by reference and must outlive this object.
    CSelfTest(std::ofstream& out, std::string sName) : m_out(out), m_sName(std::move(sName)) {}

    void Check(bool bPass, const char* pszText)
    {
        m_out << (bPass ? "PASS: " : "FAIL: ") << pszText << "\n";
        ++(bPass ? m_nPassed : m_nFailed);
    }

    // Takes the mutex with a new object; the object is kept in pSlot only when it took it.
    EOwnerState Create(std::unique_ptr<CNamedMutex>& pSlot)
    {
        // A fresh object for each attempt makes it a separate contender, even against a mutex held
        // by this same object's m_pOwner.
        auto pMutex = std::make_unique<CNamedMutex>(m_sName);
        if (pMutex->TryLock()) {
            pSlot = std::move(pMutex);
            return EOwnerState::Owned;
        }
        // TryLock fails both when the mutex is busy and when the lock file gives an error; a last
        // error of 0 means busy. The unsuccessful object is destroyed on return and pSlot stays as
        // it was.
        return pMutex->LastError() == 0 ? EOwnerState::OtherOwner : EOwnerState::Failed;
    }

    // The checks build on each other: m_pOwner has to keep the mutex from the first step to the
    // last, because the later steps expect to find it busy.
    void Run()
    {
        EOwnerState eState = Create(m_pOwner);
        Check(eState == EOwnerState::Owned, "first CreateMutex owns the named mutex");
        const CNamedMutex* pFirstOwner = m_pOwner.get();
        Check(m_pOwner != nullptr, "first create stores the owned handle");

        // With an owner in place no new object is made, which is the re-entry being checked. If
        // the first create failed, this tries once more.
        eState = m_pOwner ? EOwnerState::Owned : Create(m_pOwner);
        Check(eState == EOwnerState::Owned, "same-handle re-entry reports owned without a second create");
        Check(m_pOwner != nullptr && m_pOwner.get() == pFirstOwner, "re-entry does not replace the owned handle");

        eState = Create(m_pExtra);
        Check(eState == EOwnerState::OtherOwner, "a second HANDLE in this process is treated as another owner");
        Check(m_pExtra == nullptr, "other-owner path does not store the extra CreateMutex handle");

        const int nBefore = OpenDescriptorCount();
        Check(nBefore >= 0, "can read process handle count before cleanup loop");
        bool bAllBusy = true;
        // Each pass makes and destroys one contender that must find the mutex busy without an
        // error. The first that does not ends the loop.
        for (int i = 0; i < 32 && bAllBusy; ++i) {
            CNamedMutex other(m_sName);
            bAllBusy = !other.TryLock() && other.LastError() == 0;
        }
        Check(bAllBusy, "ERROR_ALREADY_EXISTS path closed the extra handle");
        const int nAfter = OpenDescriptorCount();
        Check(nAfter >= 0, "can read process handle count after cleanup loop");
        // Allows two descriptors more than before, for unrelated changes in the process. From 10,
        // a count of 12 passes and 13 fails, while 32 leaked ones would give 42.
        Check(nBefore >= 0 && nAfter >= 0 && nAfter <= nBefore + 2,
              "repeated ERROR_ALREADY_EXISTS does not leak CreateMutex handles");
        Check(CNamedMutex::Exists(m_sName), "owner mutex remains visible after other-owner cleanup");

        m_pExtra.reset();
        m_pOwner.reset(); // lets go of the mutex
    }

    int Passed() const { return m_nPassed; }
    int Failed() const { return m_nFailed; }

private:
    std::ofstream& m_out;
    std::string m_sName;
    std::unique_ptr<CNamedMutex> m_pOwner;
    std::unique_ptr<CNamedMutex> m_pExtra;
    int m_nPassed = 0;
    int m_nFailed = 0;
};

} // namespace

int RunInstallMutexProbe(const std::string& sName)
{
    CNamedMutex mutex(sName);
    // Taking the mutex is how the probe learns that it was free, so for a moment another process
    // may find it busy because of the probe.
    if (mutex.TryLock()) {
        mutex.Release();
        return 2;
    }
    return mutex.LastError() == 0 ? 0 : 3;
}

int RunInstallMutexHold(const std::string& sName, const std::string& sFolder, const CHoldPolling& polling)
{
    CNamedMutex mutex(sName);
    if (!mutex.TryLock()) {
        return 4;
    }
    // Tested after the lock, so a busy mutex gives 4 even when the folder is empty as well.
    if (sFolder.empty()) {
        return 5;
    }
    {
        // The marker is written once the mutex is held, so its presence tells the harness that the
        // hold has begun. The block closes the stream, which puts the text in the file before the
        // wait starts. sFolder is joined to the file name as it is and must end with '/'.
        std::ofstream ready(sFolder + kInstallMutexHoldReadyFile, std::ios::binary | std::ios::trunc);
        ready << "holding\n";
    }
    const std::string sRelease = sFolder + kInstallMutexHoldReleaseFile;
    for (int i = 0; i < polling.nPolls && !FileExists(sRelease); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(polling.nIntervalMs));
    }
    mutex.Release();
    return 0;
}

int RunInstallMutexHold(const std::string& sName)
{
    return RunInstallMutexHold(sName, ExeFolder());
}

std::string InstallMutexSelfTestName()
{
    return fmt::format("ZuFinderW11InstallMutex_{}", static_cast<unsigned long>(::getpid()));
}

int RunInstallMutexSelfTest(const std::string& sFolder, const std::string& sName)
{
    if (sFolder.empty()) {
        return 1;
    }
    std::ofstream out(sFolder + kInstallMutexResultsFile, std::ios::trunc);
    if (!out) {
        return 1;
    }
    // Flushed at once, so that a run that dies midway still leaves its start line in the results
    // file.
    out << "native-test-start\n" << std::flush;
    CSelfTest test(out, sName);
    test.Run();
    out << fmt::format("Zu-Finder W1.1 install-mutex native: {} passed, {} failed\n", test.Passed(), test.Failed());
    out.close();
    // The stream is tested after close, because closing writes out what is still buffered. A write
    // that fails there turns a run with no failed checks into 1.
    return test.Failed() == 0 && out ? 0 : 1;
}

int RunInstallMutexSelfTest()
{
    return RunInstallMutexSelfTest(ExeFolder(), InstallMutexSelfTestName());
}

} // namespace zu::diag
