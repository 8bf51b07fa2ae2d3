// What the steps around the options dialog (CAfterOptions) need of the main window, in seven calls
// grouped by concern: what they change below the window (the settings, the index, the log, the query
// engine while no search run is out), the panels that show what changed (the filter panel, the explore
// view, the two file lists, the viewer), the window's own path caches, its theme and busy state, and the
// title commands' broadcast and re-index. The main window implements it; tests give a fake.
//
// Threading: the UI thread.
#pragma once

#include "mainwnd/ui/CMainParts.h"

#include <cstdint>
#include <string>

class IAfterOptionsHost
{
public:
    virtual ~IAfterOptionsHost() = default;

    virtual CMainCore Core() = 0;
    virtual CMainPanels Panels() const = 0;
    // Drops the cached path checks and folder names (as the PATHS-CLEARCACHE message does).
    virtual void ClearPathCaches() = 0;
    virtual bool IsDark() const = 0;
    virtual void SetBusy(bool bBusy, bool bRedraw, bool bViewer) = 0;
    // The title commands' broadcast of a registered message and their re-index ("" everything).
    virtual void Broadcast(unsigned nMsg, int64_t wParam, int64_t lParam) = 0;
    virtual void Reindex(const std::string& sFolder) = 0;
};
