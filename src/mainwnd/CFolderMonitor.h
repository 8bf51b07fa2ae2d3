// The explore folder watch: tells its owner when files appear in, disappear from or are renamed in one
// folder (not its subfolders, not writes to files), over the base library's folder watcher. Watching a
// new folder stops the watch of the previous one. When the watched folder itself goes away, the owner is
// told once more and the watch ends.
//
// Threading: Watch, Stop and the destructor on the owner's thread. fnChanged is called on the watcher's
// thread and must only hand the news over (post a message); after Stop returns it is not called again.
#pragma once

#include "base/watch/CDirectoryChangeWatcher.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CFolderMonitor : private CDirectoryChangeHandler
{
public:
    CFolderMonitor();
    ~CFolderMonitor() override;
    CFolderMonitor(const CFolderMonitor&) = delete;
    CFolderMonitor& operator=(const CFolderMonitor&) = delete;

    std::function<void()> fnChanged;

    // Watches sFolder ('/' added when missing) instead of the folder watched before; an empty folder
    // changes nothing. False (and nothing watched) when the folder cannot be watched.
    bool Watch(const std::string& sFolder);
    // Ends the watch, if any.
    void Stop();
    // The folder watched ("" when none).
    std::string Folder() const;

private:
    void On_FileAdded(const std::string& sFolder, const std::string& sName) override;
    void On_FileRemoved(const std::string& sFolder, const std::string& sName) override;
    void On_FileNameChanged(const std::string& sFolder, const std::string& sOld, const std::string& sNew) override;
    void On_WatchStopped(const std::string& sFolder) override;
    void Changed(const std::string& sFolder);

    std::unique_ptr<CDirectoryChangeWatcher> m_pWatcher; // created at the first watch
    mutable std::mutex m_mx;
    std::string m_sFolder;                // with m_mx
    std::atomic<bool> m_bStopping{false}; // a Stop is under way: its own stop report is not a change
};
