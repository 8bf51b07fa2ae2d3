// One tab of the file viewer: a file from the result list, a file opened from a link in the text, or a
// named text tab that holds generated text ("Query Diagnostics", reports). The viewer keeps one record per
// tab in tab-strip order; the helpers here form the tab's path and tidy its folder.
//
// Threading: none; the UI thread.
#pragma once

#include <string>

struct CViewerTab
{
    bool isTextTab = false;
    int loader = 0;        // the loader the tab was last shown with (801 for text tabs)
    int loadState = 0;     // 0 not loaded, 1 partial first load, 2 entire file
    int encoding = 1;      // the text encoding that the loader reported
    int fileId = -1;       // FileID; -1 for text tabs and link tabs
    std::string savedText; // the text last read for the tab, shown again when the tab is re-activated
    std::string folder;    // with a trailing '/'; for a text tab the folder of the tab current at its opening
    std::string name;      // file name and caption; for a text tab its name
    int selStart = -1;     // saved selection, -1 when none
    int selEnd = -1;
    int lineHint = -1;
};

namespace zu::viewer {

// Removes each "folder/.." pair of sPath in place: "/a/b/../c" becomes "/a/c". A "/../" with no folder
// before it ends the collapsing; the rest stays as it is.
void CollapseParentRefs(std::string& sPath);
// The path of the file on show in the tab: folder + name, where a name holding '>' with a line hint
// above 0 is the part after its last '>' (leading blanks trimmed), and a text tab's "<file>-><item>" name
// is its part before the first "->".
std::string CurrentFilePath(const CViewerTab& tab);

} // namespace zu::viewer
