// What the steps around the options dialog (CAfterOptions) need of the main window: the settings, the
// index and the log they act on, the panels that show what changed (the filter panel, the explore view,
// the two file lists, the viewer), the query engine while no search run is out, the window's own path
// caches, its busy state, and the title commands' broadcast and re-index. The main window implements
// it; tests give a fake.
//
// Threading: the UI thread.
#pragma once

#include <cstdint>
#include <string>

class CAppSettings;
class CDlgFilters;
class CExploreView;
class CLogMgr;
class CQueryEngine;
class IFileViewerPane;
class MListCtrlFiles;
class MLiteDb;

class IAfterOptionsHost
{
public:
    virtual ~IAfterOptionsHost() = default;

    // Each may be nullptr (a window without it, or before its set-up).
    virtual CAppSettings* Settings() const = 0;
    virtual MLiteDb* Db() const = 0;
    virtual CLogMgr* LogMgr() const = 0;
    virtual CDlgFilters* Filters() const = 0;
    virtual CExploreView* Explore() const = 0;
    virtual MListCtrlFiles* ResultsList() const = 0;
    virtual MListCtrlFiles* ExploreList() const = 0;
    virtual IFileViewerPane* Viewer() const = 0;
    // The query engine while no search run is out; nullptr while one is (the worker owns it) or without one.
    virtual CQueryEngine* IdleEngine() const = 0;
    // Drops the cached path checks and folder names (as the PATHS-CLEARCACHE message does).
    virtual void ClearPathCaches() = 0;
    virtual bool IsDark() const = 0;
    virtual void SetBusy(bool bBusy, bool bRedraw, bool bViewer) = 0;
    // The title commands' broadcast of a registered message and their re-index ("" everything).
    virtual void Broadcast(unsigned nMsg, int64_t wParam, int64_t lParam) = 0;
    virtual void Reindex(const std::string& sFolder) = 0;
};
