// The history file's writer thread.
#include "mainwnd/CHistoryFileWriter.h"

#include <fmt/format.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

std::mutex s_gateMutex;
std::function<void()> s_fnGate; // guarded by s_gateMutex

} // namespace

// Shared with the thread, so that a thread left running past the owner's end touches only this.
struct CHistoryFileWriter::CState
{
    std::mutex mutex;
    std::condition_variable cv;
    std::string sPath;        // the waiting body's target; guarded by mutex
    std::string sBody;        // guarded by mutex
    bool bWaiting = false;    // a body waits; guarded by mutex
    bool bBackupOwed = false; // guarded by mutex
    bool bWriting = false;    // guarded by mutex
    bool bStop = false;       // guarded by mutex
    bool bLastOk = true;      // guarded by mutex
    std::thread thread;

    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            cv.wait(lock, [this] { return bWaiting || bStop; });
            if (!bWaiting) {
                return; // stopped with nothing left to write
            }
            const std::string sTarget = std::move(sPath);
            const std::string sText = std::move(sBody);
            bool bBackup = bBackupOwed;
            bBackupOwed = false;
            bWaiting = false;
            bWriting = true;
            lock.unlock();
            std::function<void()> fnGate;
            {
                std::lock_guard<std::mutex> gate(s_gateMutex);
                fnGate = s_fnGate;
            }
            if (fnGate) {
                fnGate();
            }
            const bool bOk = WriteAtomically(sTarget, sText, bBackup);
            lock.lock();
            bBackupOwed = bBackupOwed || bBackup; // the copy failed: the next write tries it again
            bLastOk = bOk;
            bWriting = false;
            cv.notify_all();
        }
    }
};

void CHistoryFileWriter::SetWriteGate(std::function<void()> fn)
{
    std::lock_guard<std::mutex> lock(s_gateMutex);
    s_fnGate = std::move(fn);
}

CHistoryFileWriter::CHistoryFileWriter() : m_pState(std::make_shared<CState>()) {}

CHistoryFileWriter::~CHistoryFileWriter()
{
    const bool bDone = Wait(kCloseWait);
    {
        std::lock_guard<std::mutex> lock(m_pState->mutex);
        m_pState->bStop = true;
    }
    m_pState->cv.notify_all();
    if (!m_pState->thread.joinable()) {
        return;
    }
    if (bDone) {
        m_pState->thread.join();
    } else {
        // A write is stuck (a hung disk): the thread keeps its own state alive and ends after it.
        m_pState->thread.detach();
    }
}

void CHistoryFileWriter::Post(const std::string& sPath, std::string sBody, bool bBackupFirst)
{
    {
        std::lock_guard<std::mutex> lock(m_pState->mutex);
        m_pState->sPath = sPath;
        m_pState->sBody = std::move(sBody);
        m_pState->bWaiting = true;
        m_pState->bBackupOwed = m_pState->bBackupOwed || bBackupFirst;
        if (!m_pState->thread.joinable()) {
            std::shared_ptr<CState> pState = m_pState;
            m_pState->thread = std::thread([pState] { pState->Run(); });
        }
    }
    m_pState->cv.notify_all();
}

bool CHistoryFileWriter::Wait(std::chrono::milliseconds nMax)
{
    std::unique_lock<std::mutex> lock(m_pState->mutex);
    return m_pState->cv.wait_for(lock, nMax, [this] { return !m_pState->bWaiting && !m_pState->bWriting; });
}

bool CHistoryFileWriter::LastOk() const
{
    std::lock_guard<std::mutex> lock(m_pState->mutex);
    return m_pState->bLastOk;
}

bool CHistoryFileWriter::WriteAtomically(const std::string& sPath, const std::string& sBody, bool& bBackupOwed)
{
    std::error_code ec;
    if (bBackupOwed) {
        if (std::filesystem::exists(sPath, ec)) {
            std::filesystem::copy_file(sPath, sPath + ".bad", std::filesystem::copy_options::overwrite_existing, ec);
            if (ec) {
                return false; // keep the unreadable file rather than lose it
            }
        }
        bBackupOwed = false;
    }
    const std::string sTemp = fmt::format("{}.tmp{}", sPath, static_cast<long>(::getpid()));
    {
        std::ofstream out(sTemp, std::ios::binary | std::ios::trunc);
        if (!out) {
            return false;
        }
        out.write(sBody.data(), static_cast<std::streamsize>(sBody.size()));
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(sTemp, ec);
            return false;
        }
    }
    std::filesystem::rename(sTemp, sPath, ec);
    if (ec) {
        std::filesystem::remove(sTemp, ec);
        return false;
    }
    return true;
}
