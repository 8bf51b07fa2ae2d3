// The explore folder watch.
#include "mainwnd/CFolderMonitor.h"

// Relays the directory watcher's reports for one folder to fnChanged. m_sFolder, under m_mx,
// decides which reports count: Watch sets it, Stop empties it, and a report for any other folder
// is dropped. fnChanged runs with m_mx held, so it must not call Watch, Stop or Folder, which lock
// the same mutex.
CFolderMonitor::CFolderMonitor() = default;

CFolderMonitor::~CFolderMonitor()
{
    Stop();
    m_pWatcher.reset();
}

bool CFolderMonitor::Watch(const std::string& sFolderIn)
{
    if (sFolderIn.empty()) {
        return !Folder().empty();
    }
    std::string sFolder = sFolderIn;
    if (sFolder.back() != '/') {
        sFolder += '/';
    }
    Stop();
    if (!m_pWatcher) {
        m_pWatcher = std::make_unique<CDirectoryChangeWatcher>();
    }
    {
        // Set before the watch begins, so that a report arriving at once already finds its folder.
        std::lock_guard<std::mutex> lock(m_mx);
        m_sFolder = sFolder;
    }
    if (m_pWatcher->WatchDirectory(sFolder, CDirectoryChangeWatcher::kFileName, this, false) != 0) {
        std::lock_guard<std::mutex> lock(m_mx);
        m_sFolder.clear();
        return false;
    }
    return true;
}

void CFolderMonitor::Stop()
{
    std::string sFolder;
    {
        std::lock_guard<std::mutex> lock(m_mx);
        // Emptied first, so late reports no longer match; the unwatch call then runs without m_mx,
        // which a handler on the watcher's thread may be waiting for.
        sFolder.swap(m_sFolder);
    }
    if (!sFolder.empty() && m_pWatcher) {
        m_bStopping = true;
        m_pWatcher->UnwatchDirectory(sFolder);
        m_bStopping = false;
    }
}

std::string CFolderMonitor::Folder() const
{
    std::lock_guard<std::mutex> lock(m_mx);
    return m_sFolder;
}

void CFolderMonitor::Changed(const std::string& sFolder)
{
    // Only the watched folder's own entries count; the watcher reports a new subfolder as the folder itself.
    std::lock_guard<std::mutex> lock(m_mx);
    if (sFolder == m_sFolder && fnChanged) {
        fnChanged();
    }
}

void CFolderMonitor::On_FileAdded(const std::string& sFolder, const std::string& sName)
{
    if (!sName.empty()) {
        Changed(sFolder);
    }
}

void CFolderMonitor::On_FileRemoved(const std::string& sFolder, const std::string&)
{
    Changed(sFolder);
}

void CFolderMonitor::On_FileNameChanged(const std::string& sFolder, const std::string&, const std::string&)
{
    Changed(sFolder);
}

void CFolderMonitor::On_WatchStopped(const std::string& sFolder)
{
    if (m_bStopping) {
        return;
    }
    // The folder went away (deleted, moved, unmounted): one last change, and the watch has ended.
    std::lock_guard<std::mutex> lock(m_mx);
    if (sFolder == m_sFolder) {
        if (fnChanged) {
            fnChanged();
        }
        // Cleared after the last call, so Folder() returns "" and further reports for this folder
        // are ignored.
        m_sFolder.clear();
    }
}
