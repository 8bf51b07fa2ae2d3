// The lists' row actions.
#include "mainwnd/ui/CRowActions.h"

#include "app/CAppRoles.h"
#include "app/CProcessLauncher.h"
#include "app/CZubrick2App.h"
#include "base/util/ZuStrings.h"
#include "kit/CTitleMenu.h"
#include "kit/MListCtrlFiles.h"
#include "kit/MMessageBox.h"
#include "kit/ZuPrivateMessages.h"
#include "mainwnd/CTitleMenuItems.h"
#include "mainwnd/ui/CDlgFileProperties.h"
#include "mainwnd/ui/IRowActionsHost.h"
#include "mainwnd/ui/MListCtrlDb2.h"
#include "platform/CRecycleFile.h"
#include "query/CResultRows.h"

#include <fmt/printf.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Turns a key, click or menu choice on a file list into an action on its selected rows.
// OnListAction takes the list's action codes and either acts at once or opens the context menu,
// whose chosen id goes on to DoCommand; both end in the same small action methods. Paths are
// rebuilt from the row's folder and name columns, and the work outside the list, such as opening,
// launching and removing index entries, goes through the host. Trash leaves the paths it moved in
// m_saRecycled.
constexpr int kColName = CResultRows::kColName;
constexpr int kColFolder = CResultRows::kColFolder;
constexpr int kColSize = CResultRows::kColSize;

// Follows symbolic links, and answers false instead of throwing when the path cannot be read.
bool IsFile(const std::string& sPath)
{
    std::error_code ec;
    return fs::is_regular_file(sPath, ec);
}

} // namespace

// Keeps a reference, so the host must outlive this object.
CRowActions::CRowActions(IRowActionsHost& host) : m_host(host) {}

// Adds a slash only where the folder lacks one: "/data" and "/data/" with "a.txt" both give
// "/data/a.txt". An empty folder gives the bare name.
std::string CRowActions::FullPath(const MListCtrlFiles* pList, int nRow)
{
    std::string sFolder = pList->GetItemText(nRow, kColFolder);
    if (!sFolder.empty() && sFolder.back() != '/') {
        sFolder += '/';
    }
    return sFolder + pList->GetItemText(nRow, kColName);
}

std::vector<std::string> CRowActions::GetSelectedPaths(const MListCtrlFiles* pList)
{
    std::vector<std::string> arr;
    for (int nRow : pList->GetSelectedRows()) {
        arr.push_back(FullPath(pList, nRow));
    }
    return arr;
}

// The result tells whether the code was one of those handled here, not whether something was done:
// delete and open without a selected row still return true.
bool CRowActions::OnListAction(MListCtrlFiles* pList, int nCode)
{
    const int nRow = pList->GetFirstSelected();
    switch (nCode) {
    case kListActionTotals:
        ShowTotals(pList);
        return true;
    case kListActionContextMenu:
        ShowContextMenu(pList);
        return true;
    case kListActionDelete:
        if (nRow >= 0) {
            Trash(pList);
        }
        return true;
    case kListActionOpen: {
        if (nRow < 0) {
            return true;
        }
        const std::string sFull = FullPath(pList, nRow);
        // The selected column decides what opening means, so the order of the tests below matters.
        const int nCol = pList->GetSelCol();
        if (nCol == kColFolder) {
            ShowFolder(pList->GetItemText(nRow, kColFolder));
        } else if (nCol >= CResultRows::kColIndexed && nCol <= CResultRows::kColDistinct &&
                   pList->GetItemData(nRow) >= 0) {
            // The item data is the file's id in the index. A row with a negative id fails this
            // test and falls through to the later ones, which work from the path.
            Examine(pList->GetItemData(nRow));
        } else if (nCol == CResultRows::kColVersion) {
            ShowProperties(sFull);
        } else if (IsFile(sFull)) {
            Open(sFull);
        } else {
            m_host.ShowStatus("File not found: " + sFull); // gone, or a folder: nothing to open
        }
        return true;
    }
    default:
        return false;
    }
}

void CRowActions::Open(const std::string& sFull)
{
    m_host.OpenUrl(sFull);
}

void CRowActions::ShowFolder(const std::string& sFolder)
{
    m_host.OpenUrl(sFolder);
}

void CRowActions::ShowProperties(const std::string& sFull)
{
    CDlgFileProperties dlg(sFull, m_host.IsDark(), m_host.HostWidget());
    dlg.exec();
}

void CRowActions::FileTail(const std::string& sFull)
{
    // Checked before launching, so that the user gets a message here rather than a new process
    // without that role.
    if (!CAppRoles::Find(rmFileTail)) {
        MMessageBox box(fmt::sprintf("%s is not available in this build.", CAppRoles::RoleName(rmFileTail)),
                        m_host.IsDark(), MB_OK | MB_ICONINFORMATION, m_host.HostWidget());
        box.DoSmall();
        return;
    }
    m_host.Launch("zu-finder", {CProcessLauncher::OptionArg("FileTail", sFull)});
}

void CRowActions::Examine(int64_t nFileId)
{
    m_host.Launch("zu-finder", {CProcessLauncher::OptionArg("ExamineFileIndex", std::to_string(nFileId))});
}

// Sorts the selected paths into present and gone, asks once for all the present ones, moves them,
// and then drops the moved and the gone together from the index.
void CRowActions::Trash(MListCtrlFiles* pList)
{
    // Emptied first, so that after a declined question no paths of an earlier call remain.
    m_saRecycled.clear();
    std::vector<std::string> arrPaths;
    std::vector<std::string> arrGone;
    for (const std::string& s : GetSelectedPaths(pList)) {
        // symlink_status looks at the link itself, so a link whose target is missing still counts
        // as present and can be moved.
        std::error_code ec;
        (fs::symlink_status(s, ec).type() != fs::file_type::not_found && !ec ? arrPaths : arrGone).push_back(s);
    }
    if (!arrPaths.empty()) {
        const std::string sQuestion =
            arrPaths.size() == 1 ? "Move \"" + arrPaths[0] + "\" to the Trash?"
                                 : fmt::sprintf("Move these %d files to the Trash?", static_cast<int>(arrPaths.size()));
        MMessageBox box(sQuestion, m_host.IsDark(), MB_YESNO | MB_ICONQUESTION, m_host.HostWidget());
        if (box.DoSmall() != IDYES) {
            // Leaves before the removal below, so a "No" also keeps the rows of files that were
            // already gone.
            return;
        }
        CRecycleFile rf;
        // A failure can be partial: with 1 of 3 files refused, the message names 1 of 3, and the
        // paths in m_arrMoved are still taken over below.
        if (rf.Recycle2(arrPaths) != 0) {
            MMessageBox err(fmt::sprintf("%d of %d files could not be moved to the Trash.\r%s",
                                         static_cast<int>(rf.m_arrFailed.size()), static_cast<int>(arrPaths.size()),
                                         rf.m_sError),
                            m_host.IsDark(), MB_OK | MB_ICONEXCLAMATION, m_host.HostWidget());
            err.DoSmall();
        }
        m_saRecycled = rf.m_arrMoved;
    }
    // The rows of files that went (and of files that were gone already) leave the list and the index.
    std::vector<std::string> arrRemove = m_saRecycled;
    arrRemove.insert(arrRemove.end(), arrGone.begin(), arrGone.end());
    // With nothing moved and nothing gone, neither the index nor the explore list is touched.
    if (!arrRemove.empty()) {
        m_host.RemoveMissingFiles(arrRemove);
        m_host.RefreshExploreListing(); // the explore rows are the folder as it is now
    }
}

// Counts come from the list and sizes from its row source; without a source the sums stay 0 while
// the counts still show. Averages use whole-number division, so sizes 10 and 15 give 25 / 2 = 12,
// and a count of 0 gives an average of 0 instead of dividing by it.
std::string CRowActions::TotalsText(const MListCtrlFiles* pList)
{
    const CListBase* pRows = pList->Source();
    const int nTotal = pList->GetItemCount();
    int64_t nSum = 0;
    for (int i = 0; i < nTotal && pRows; ++i) {
        nSum += pRows->GetItemInt64(i, kColSize);
    }
    int64_t nSelSum = 0;
    int nSel = 0;
    for (int nRow : pList->GetSelectedRows()) {
        nSelSum += pRows ? pRows->GetItemInt64(nRow, kColSize) : 0;
        ++nSel;
    }
    const auto Size = [](int64_t n) { return MListCtrlDb2::FormatSize(n); };
    return fmt::sprintf(
        "Total Files, Count:        %s\r\nTotal Files, Size:         %s\r\nTotal Files, Average Size: %s\r\n"
        "\r\nSelected Files, Count:        %s\r\nSelected Files, Size:         %s\r\n"
        "Selected Files, Average Size: %s\r\n",
        zu::GroupThousands(nTotal), Size(nSum), Size(nTotal > 0 ? nSum / nTotal : 0), zu::GroupThousands(nSel),
        Size(nSelSum), Size(nSel > 0 ? nSelSum / nSel : 0));
}

// The selection is just a precondition: without one the result is empty, with one every row of the
// list is checked, selected or not.
std::vector<std::string> CRowActions::CollectMissingPaths(const MListCtrlFiles* pList)
{
    std::vector<std::string> arr;
    if (pList->GetFirstSelected() < 0) {
        return arr;
    }
    for (int i = 0; i < pList->GetItemCount(); ++i) {
        std::string sFull = FullPath(pList, i);
        std::error_code ec;
        // Compares with not_found alone, so a path that cannot be examined for another reason,
        // such as denied access, stays out of the result.
        if (fs::symlink_status(sFull, ec).type() == fs::file_type::not_found) {
            arr.push_back(std::move(sFull));
        }
    }
    return arr;
}

void CRowActions::ShowTotals(MListCtrlFiles* pList)
{
    MMessageBox box(TotalsText(pList), m_host.IsDark(), MB_OK, m_host.HostWidget());
    box.DoSmall();
}

// Builds the menu from the selection: the file commands need a selected row, Totals is there in
// either case, and the index commands appear when the index looks out of date.
void CRowActions::ShowContextMenu(MListCtrlFiles* pList)
{
    const int nRow = pList->GetFirstSelected();
    CTitleMenu menu(m_host.HostWidget());
    menu.SetDark(m_host.IsDark());
    if (nRow >= 0) {
        menu.AppendItem(kCmdOpen, "Open");
        menu.AppendItem(kCmdShowFolder, "Open Containing Folder");
        menu.AppendItem(kCmdProperties, "Properties");
        menu.AppendSeparator();
        menu.AppendItem(kCmdFileTail, "File Tail");
        // A row with a negative id has no index entry to examine.
        if (pList->GetItemData(nRow) >= 0) {
            menu.AppendItem(kCmdExamine, "Examine File Index");
        }
        menu.AppendSeparator();
        menu.AppendItem(kCmdTrash, "Move to Trash");
        menu.AppendSeparator();
    }
    bool bStale = m_host.IndexMayBeStale();
    for (const std::string& s : GetSelectedPaths(pList)) {
        std::error_code ec;
        // One missing file among the selected rows is enough; once the flag is set, the remaining
        // paths are not looked up on disk.
        bStale = bStale || fs::symlink_status(s, ec).type() == fs::file_type::not_found;
    }
    menu.AppendItem(kCmdTotals, "Totals");
    if (bStale) {
        // Tells the host, so that the finding can outlast this menu and the present selection.
        m_host.SetIndexMayBeStale();
        menu.AppendSeparator();
        if (nRow >= 0) {
            menu.AppendItem(kCmdRemoveMissing, "Remove Missing Files From Index");
        }
        menu.AppendItem(kCmdReindexAll, "Reindex");
    }
    // A result of 0 or below runs no command.
    const int nCmd = m_host.TrackMenu(menu, kRowMenuKind);
    if (nCmd > 0) {
        DoCommand(pList, nCmd);
    }
}

// Commands that can do without a selected row come first; the row check then guards the rest.
void CRowActions::DoCommand(MListCtrlFiles* pList, int nCmd)
{
    const int nRow = pList->GetFirstSelected();
    if (nCmd == kCmdTotals) {
        ShowTotals(pList);
        return;
    }
    if (nCmd == kCmdReindexAll) {
        // Passes the title menu's own command id, so both menus share one way to re-index.
        m_host.RunCommand(zu::mainwnd::kCmdReindex);
        return;
    }
    if (nCmd == kCmdRemoveMissing) {
        m_host.RemoveMissingFiles(CollectMissingPaths(pList));
        return;
    }
    if (nRow < 0) {
        return;
    }
    // The path is that of the first selected row, even when several are selected; Trash ignores it
    // and collects the whole selection itself.
    const std::string sFull = FullPath(pList, nRow);
    switch (nCmd) {
    case kCmdOpen:
        Open(sFull);
        break;
    case kCmdShowFolder:
        ShowFolder(pList->GetItemText(nRow, kColFolder));
        break;
    case kCmdProperties:
        ShowProperties(sFull);
        break;
    case kCmdFileTail:
        FileTail(sFull);
        break;
    case kCmdExamine:
        Examine(pList->GetItemData(nRow));
        break;
    case kCmdTrash:
        Trash(pList);
        break;
    default:
        break;
    }
}
