// What the search within the listed rows (CSearchWithinRun) needs of the main window: the parent and
// theme of its dialog and progress window (the parent also guards the posted end of a run), the list of
// the window's mode, the viewer for its report tabs, the window's busy state and its filtered status
// line. The main window implements it; tests give a fake.
//
// Threading: the UI thread.
#pragma once

#include <string>

class IFileViewerPane;
class MListCtrlFiles;
class QWidget;

class ISearchWithinHost
{
public:
    virtual ~ISearchWithinHost() = default;

    virtual QWidget* HostWidget() = 0;
    virtual bool IsDark() const = 0;
    virtual void SetBusy(bool bBusy, bool bRedraw, bool bViewer) = 0;
    // The list of the window's mode (the explore listing in Explore mode, else the results).
    virtual MListCtrlFiles* CurrentList() const = 0;
    // The viewer that shows the reports (nullptr: none, no report tab).
    virtual IFileViewerPane* Viewer() const = 0;
    // Brings the viewer beside the list (posted) when the window's settings hide it in this mode.
    virtual void RevealViewer() = 0;
    // The status line after rows left the list ("" no extension filter).
    virtual void ShowFilteredStatus(const std::string& sExt) = 0;
};
