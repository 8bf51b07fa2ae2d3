// What a user does with the rows of the main window's two lists (the search results and the explore
// listing): open a file (xdg-open), show its folder, its properties (a dialog of our own), move the
// selected files to the Trash (after a question; the rows of the files that went then leave the list),
// the file-tail tool on it, the totals of the list and the selection, and the index entry of a search
// row (the Examine File Index dialog, its own process). The context menu offers the same.
//
// Nothing here runs a shell: programs get argument vectors (through the title commands' launch seam). The
// window is reached only through IRowActionsHost, so that a test drives the actions over a fake host.
//
// Threading: the UI thread.
#pragma once

#include "mainwnd/CVersionCache.h"

#include <string>
#include <vector>

class IRowActionsHost;
class MListCtrlFiles;

class CRowActions
{
public:
    // Context menu commands.
    enum ECmd
    {
        kCmdOpen = 1,
        kCmdShowFolder = 2,
        kCmdProperties = 3,
        kCmdFileTail = 4,
        kCmdTrash = 5,
        kCmdTotals = 6,
        kCmdExamine = 7,
        kCmdRemoveMissing = 9003, // the list's vanished files leave it and the index
        kCmdReindexAll = 9004,    // Tools > Reindex
    };

    // The context menu's kind for the launch seam's tracker (beside the title menus' kinds).
    static constexpr int kRowMenuKind = 100;

    explicit CRowActions(IRowActionsHost& host);

    // A list notification (kit/ZuPrivateMessages.h's list action codes) on pList, the current mode's list.
    // True when the code was one of the row actions.
    bool OnListAction(MListCtrlFiles* pList, int nCode);
    // The full paths of the selected rows, in row order.
    static std::vector<std::string> GetSelectedPaths(const MListCtrlFiles* pList);
    static std::string FullPath(const MListCtrlFiles* pList, int nRow);
    // The full paths of every row of the list whose file no longer exists, in row order; none when no
    // row is selected.
    static std::vector<std::string> CollectMissingPaths(const MListCtrlFiles* pList);

    void Open(const std::string& sFull);
    void ShowFolder(const std::string& sFolder);
    void ShowProperties(const std::string& sFull);
    void FileTail(const std::string& sFull);
    // Asks, then moves the selected files to the Trash and removes their rows. Files that are gone
    // already are not offered to the Trash (their rows go as vanished files do).
    void Trash(MListCtrlFiles* pList);
    // The totals box's text for the list and its selection.
    static std::string TotalsText(const MListCtrlFiles* pList);
    void ShowTotals(MListCtrlFiles* pList);
    void Examine(int64_t nFileId);
    // The context menu for the current list (at the cursor). Besides the row commands it offers
    // kCmdRemoveMissing and kCmdReindexAll when a selected file has vanished or the window says the index
    // may be stale (IRowActionsHost::IndexMayBeStale).
    void ShowContextMenu(MListCtrlFiles* pList);
    // Carries out context menu command nCmd on the list's first selected row.
    void DoCommand(MListCtrlFiles* pList, int nCmd);

    CVersionCache& Versions() { return m_versions; }
    const std::vector<std::string>& Recycled() const { return m_saRecycled; }

private:
    IRowActionsHost& m_host;
    CVersionCache m_versions;
    std::vector<std::string> m_saRecycled; // the paths last moved to the Trash
};
