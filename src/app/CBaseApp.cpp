// The application base: version texts, mutex names and the single-instance mutex with its take-over.
#include "app/CBaseApp.h"

#include "platform/CNamedMutex.h"

#include <fmt/printf.h>

#include <atomic>
#include <thread>

// Waits on its own thread for the holder of the single-instance mutex to let go and then holds it for
// this process, so that the mutex exists while any instance that asked for it runs.
class CBaseApp::CMutexHeir
{
public:
    explicit CMutexHeir(const std::string& sName) : m_mutex(sName)
    {
        m_thread = std::thread([this] {
            while (!m_bStop) {
                if (m_mutex.Lock(100)) {
                    return; // held until this object goes
                }
                if (m_mutex.LastError() != 0) {
                    return; // the lock file cannot be used; nothing to watch
                }
            }
        });
    }
    ~CMutexHeir()
    {
        m_bStop = true;
        m_thread.join();
        m_mutex.Release();
    }
    CMutexHeir(const CMutexHeir&) = delete;
    CMutexHeir& operator=(const CMutexHeir&) = delete;

private:
    CNamedMutex m_mutex;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

CBaseApp::CBaseApp() = default;

CBaseApp::~CBaseApp()
{
    ReleaseAppMutex();
}

bool CBaseApp::InitApp(const std::string& sVersion, const std::string& sAppName, bool bExitIfRunning, bool bCreateMutex)
{
    m_sVersion = sVersion;
    int* arrDots[3] = {&m_nVerDot1, &m_nVerDot2, &m_nVerDot3};
    size_t nFrom = 0;
    for (int* pnDot : arrDots) {
        size_t nDot = m_sVersion.find('.', nFrom);
        if (nDot == std::string::npos) {
            break; // a missing dot leaves its position as it was
        }
        *pnDot = static_cast<int>(nDot);
        nFrom = nDot + 1;
    }
    m_sAppName = sAppName;

    if (bExitIfRunning || bCreateMutex) {
        if (m_hAppMutex) {
            return true; // asked for before; still held
        }
        auto pMutex = std::make_unique<CNamedMutex>(GetMutexName());
        if (pMutex->TryLock()) {
            m_hAppMutex = std::move(pMutex);
        } else if (pMutex->LastError() != 0) {
            // The lock file cannot be used: nobody can hold the mutex, so it does not exist for anyone.
        } else {
            if (bExitIfRunning) {
                return false;
            }
            if (!m_pHeir) {
                m_pHeir = std::make_unique<CMutexHeir>(GetMutexName());
            }
        }
    }
    return true;
}

void CBaseApp::ReleaseAppMutex()
{
    m_pHeir.reset();
    m_hAppMutex.reset();
}

void CBaseApp::GetMutexName(std::string& sName) const
{
    std::string sShort = m_nVerDot2 > 0 ? m_sVersion.substr(0, static_cast<size_t>(m_nVerDot2)) : m_sVersion;
    sName = fmt::sprintf("AppExe__%s %s", m_sAppName, sShort);
}

std::string CBaseApp::GetMutexName() const
{
    std::string sName;
    GetMutexName(sName);
    return sName;
}

std::string CBaseApp::GetTitleWithVersion(const std::string& sCaption) const
{
    std::string sShort = m_nVerDot3 > 0 ? m_sVersion.substr(0, static_cast<size_t>(m_nVerDot3)) : m_sVersion;
    return fmt::sprintf("%s %s", sCaption, sShort);
}
