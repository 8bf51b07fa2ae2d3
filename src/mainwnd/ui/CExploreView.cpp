// Explore mode of the main window.
#include "mainwnd/ui/CExploreView.h"

#include "app/CAppSettings.h"
#include "base/util/ZuStrings.h"
#include "kit/CDlgProgress.h"
#include "kit/CFileTreeCtrl.h"
#include "kit/CTheme.h"
#include "kit/FooButton.h"
#include "kit/MComboBox.h"
#include "kit/MDialog.h"
#include "kit/MListCtrlFiles.h"
#include "kit/MMessageBox.h"
#include "kit/MRegComboStack.h"
#include "kit/ZuPrivateMessages.h"
#include "mainwnd/ui/CDlgFooterExp.h"
#include "mainwnd/ui/CDlgHeaderExp.h"
#include "mainwnd/ui/CDlgHeaderFavs.h"
#include "mainwnd/ui/CExploreRows.h"
#include "platform/ZuPaths.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

using namespace zu::mainwnd;

namespace {

// The test is strictly greater: a listing at exactly 1000 entries shows no window, one at 1001
// does.
constexpr int64_t kProgressAfterEntries = 1000; // a listing past this many entries shows its progress

bool IsFolder(const std::string& sPath)
{
    // The overload with an error code does not throw. A path that is missing or cannot be queried
    // yields false, so callers then treat it as the path of a file.
    std::error_code ec;
    return std::filesystem::is_directory(sPath, ec);
}

} // namespace

CExploreView::CExploreView(MDialog* pMain, CAppSettings* pSettings, CFileTreeCtrl* pTree, MListCtrlFiles* pList,
                           CExploreRows* pRows)
    : QObject(pMain), m_pMain(pMain), m_pSettings(pSettings), m_pTree(pTree), m_pList(pList), m_pRows(pRows)
{
    // The workers only post; the rows are taken on this thread.
    m_lister.fnRowsReady = [this] {
        // Queued with this view as the context object, so the call runs on the view's thread, and
        // Qt drops calls still pending when the view is destroyed.
        QMetaObject::invokeMethod(
            this, [this] { OnRowsReady(); }, Qt::QueuedConnection);
    };
    // Captures the main window rather than the view: the watch only posts a message there and
    // touches none of the view's state.
    m_monitor.fnChanged = [pMain] { MDialog::PostMessage(pMain, WMU_FOLDER_CHANGED, 0, 0); };
}

CExploreView::~CExploreView()
{
    // Both sources of background notices are ended before the members they feed go away.
    m_monitor.Stop();
    m_lister.Cancel();
    CloseProgress();
}

// Must run before the view is used in other ways: the loading, navigation and theme methods use
// the header, footer and filter controls made here without checking them for null.
void CExploreView::Build(QWidget* pParent)
{
    m_pLeftPane = new QWidget(pParent);
    m_pLeftPane->setObjectName("ExplorePane");
    auto* pLeft = new QVBoxLayout(m_pLeftPane);
    pLeft->setContentsMargins(0, 0, 0, 0);
    pLeft->setSpacing(0);
    m_pHeader = new CDlgHeaderExp(m_pLeftPane);
    m_pHeader->m_pSettings = m_pSettings;
    m_pHeader->m_pTree = m_pTree;
    m_pHeader->CreateChildDlg(m_pLeftPane, m_pMain);
    pLeft->addWidget(m_pHeader);
    // The tree, like the list further down, was created by the window and is only moved into the
    // pane here.
    m_pTree->setParent(m_pLeftPane);
    pLeft->addWidget(m_pTree, 1);
    m_pFooter = new CDlgFooterExp(m_pLeftPane);
    m_pFooter->CreateChildDlg(m_pLeftPane, m_pMain);
    pLeft->addWidget(m_pFooter);

    m_pListPane = new QWidget(pParent);
    m_pListPane->setObjectName("ExploreListPane");
    auto* pList = new QVBoxLayout(m_pListPane);
    pList->setContentsMargins(0, 0, 0, 0);
    pList->setSpacing(2);
    auto* pRow = new QHBoxLayout();
    pRow->setContentsMargins(4, 2, 4, 0);
    pRow->setSpacing(4);
    m_pNameFilter = new QLineEdit(m_pListPane);
    m_pMain->SetCtrlId(m_pNameFilter, 1545, "ExploreNameFilter");
    m_pNameFilter->setPlaceholderText("Filter by file name");
    m_pNameFilter->setClearButtonEnabled(true);
    m_pMain->AddToolTip(m_pNameFilter, "Filter results by filename");
    m_pPathFilter = new QLineEdit(m_pListPane);
    m_pMain->SetCtrlId(m_pPathFilter, 1546, "ExplorePathFilter");
    m_pPathFilter->setPlaceholderText("Filter by path");
    m_pPathFilter->setClearButtonEnabled(true);
    m_pMain->AddToolTip(m_pPathFilter, "Filter results by path (Useful for Drill Down)");
    m_pExtCombo = new MComboBox(m_pListPane);
    m_pMain->SetCtrlId(m_pExtCombo, 1252, "ExploreExtFilter");
    // Item 0 is a caption, not an extension. ExtChoice relies on that and reads index 0 (or -1, an
    // empty combo) as no extension filter.
    m_pExtCombo->addItem("Extension filter");
    m_pExtCombo->setMinimumWidth(140);
    m_pMain->AddToolTip(m_pExtCombo, "Filter results by file extension");
    m_pClear = new FooButton(m_pListPane, "X");
    m_pMain->SetCtrlId(m_pClear, 1469, "ClearFilters");
    m_pClear->SetType(FooButton::kFlat);
    m_pMain->AddToolTip(m_pClear, "Clear filters");
    pRow->addWidget(m_pExtCombo);
    pRow->addWidget(m_pNameFilter, 2);
    pRow->addWidget(m_pPathFilter, 2);
    pRow->addWidget(m_pClear);
    pList->addLayout(pRow);
    m_pList->setParent(m_pListPane);
    pList->addWidget(m_pList, 1);

    for (QLineEdit* p : {m_pNameFilter, m_pPathFilter}) {
        // An edit only posts a message, so no listing starts from inside the text change. Code
        // that empties these fields blocks their signals, otherwise it would set off a second
        // listing.
        connect(p, &QLineEdit::textChanged, this,
                [this] { MDialog::PostMessage(m_pMain, WMU_EXPLORE_FILTER_CHANGED, 0, 0); });
    }
    // Qt emits activated for a choice by the user, not for changes made in code, so refilling the
    // combo or resetting its index starts no listing and needs no signal blocker.
    connect(m_pExtCombo, qOverload<int>(&QComboBox::activated), this, [this] { OnExtChosen(); });
    connect(m_pClear, &QToolButton::clicked, this, [this] { OnClearFilters(); });
    connect(m_pList->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const int nRow = m_pList->GetFirstSelected();
        // Selections made while rows still stream in are not remembered here. Finish clears
        // m_bLoading before it restores a selection, so rows selected from then on are.
        if (nRow >= 0 && !m_bLoading) {
            m_mapFolderSelection[m_pRows->Folder()] = m_pRows->GetItemText(nRow, 0);
        }
    });
    ApplyShowHidden();
    // Without settings the tree expands automatically.
    m_pTree->SetAutoExpand(!m_pSettings || m_pSettings->m_bExpAutoExpand);
    m_pProgressTimer = new QTimer(this);
    m_pProgressTimer->setInterval(100);
    connect(m_pProgressTimer, &QTimer::timeout, this, [this] { UpdateProgress(); });
}

void CExploreView::Activate(bool bOn)
{
    // Set before CancelLoad, because cancelling runs Finish, and Finish starts a folder watch
    // while m_bActive is true.
    m_bActive = bOn;
    if (!bOn) {
        CancelLoad();
        StopMonitor();
        // A folder change that was already waiting for its pause is dropped together with its
        // deadline, so it cannot reload a list that is no longer shown.
        m_pMain->KillTimer(kTimerFolderChange);
        m_dlFolderChange.Disarm();
    }
}

bool CExploreView::TreeHandleExplore(bool bForce, bool bDrill)
{
    const std::string sSel = m_pTree->GetSelectedPath();
    if (sSel.empty()) {
        return true;
    }
    if (IsFolder(sSel)) {
        return TreeSetIfDifferent(sSel, bForce, bDrill);
    }
    // The tree shows a file: its folder is listed and the file shown.
    const std::size_t nSlash = sSel.rfind('/');
    // For "/home/a/b.txt" the last slash is at index 7, which gives the folder "/home/a/" and the
    // name "b.txt". The folder keeps its slash.
    const std::string sFolder = sSel.substr(0, nSlash + 1);
    const std::string sName = sSel.substr(nSlash + 1);
    const bool bListed = TreeSetIfDifferent(sFolder, bForce, bDrill);
    // Called even when the folder was already listed and no new listing started, so picking
    // another file of the same folder in the tree still shows it.
    if (fnShowFile) {
        fnShowFile(sFolder, sName);
    }
    return bListed;
}

bool CExploreView::TreeSetIfDifferent(const std::string& sPathIn, bool bForce, bool bDrill)
{
    // Both paths are trimmed and given a closing slash before they are compared, so the same
    // folder written with and without the slash does not count as a change.
    const std::string sPath = zu::WithSlash(zu::Trim(sPathIn));
    const std::string sCur = zu::WithSlash(zu::Trim(m_sExploreFolder));
    const bool bChanged = sCur != sPath;
    // An unchanged folder is listed again only on request: through bForce, or through
    // m_bForceExploreReload, which an earlier call left behind and which is used up below.
    if (!bChanged && !bForce && !m_bForceExploreReload) {
        return false;
    }
    if (bChanged) {
        // The filters have to be emptied before TreeLoadFiles is called, because it reads them
        // straight from the controls.
        m_sExploreFolder = sPath;
        // Leaving a folder ends drill mode.
        if (bDrill && fnIsDrill && fnIsDrill()) {
            bDrill = false;
            if (fnSetDrill) {
                fnSetDrill(false);
            }
            m_pList->HideCol(4);
        }
        // A new folder starts without filters.
        for (QLineEdit* p : {m_pNameFilter, m_pPathFilter}) {
            // Without the blocker, clear() would post a filter change and the new folder would be
            // listed a second time.
            const QSignalBlocker block(p);
            p->clear();
        }
        m_pExtCombo->clear();
        m_pExtCombo->addItem("Extension filter");
    }
    m_bForceExploreReload = false;
    m_pHeader->SetAddress(sPath);
    return TreeLoadFiles(sPath, bDrill);
}

// An empty result has two meanings that bNoExt tells apart: false means no extension filter, true
// means only files without an extension.
std::string CExploreView::ExtChoice(bool& bNoExt) const
{
    bNoExt = false;
    if (m_pExtCombo->currentIndex() <= 0) {
        return "";
    }
    std::string s = m_pExtCombo->currentText().toStdString();
    // The count behind the extension is cut off at the last " <": "cpp <12>" is found at index 3
    // and becomes "cpp". A text without that mark is used whole.
    const std::size_t nLt = s.rfind(" <");
    if (nLt != std::string::npos) {
        s.resize(nLt);
    }
    if (s == "(none)") {
        bNoExt = true;
        return "";
    }
    return s;
}

// Starts the listing and returns at once. The rows arrive through OnRowsReady, and Finish
// completes the listing, either from there or from CancelLoad.
bool CExploreView::TreeLoadFiles(const std::string& sFolderIn, bool bDrill)
{
    const std::string sFolder = zu::WithSlash(sFolderIn);
    CExploreLister::Request req;
    req.sFolder = sFolder;
    req.bDrill = bDrill;
    req.sExt = ExtChoice(req.bNoExtOnly);
    req.fileFilter.Set(m_pNameFilter->text().toStdString());
    req.pathFilter.Set(m_pPathFilter->text().toStdString());
    // A setting below 100 is raised to 100, so 5 gives 100 and a negative value never reaches the
    // unsigned cast. Without settings the limit is 200000.
    req.nMaxRows = m_pSettings ? static_cast<std::size_t>(std::max(100, m_pSettings->m_nOptMaxRows2)) : 200000;
    req.fnEntry = fnListEntry;

    // The selection to take over: the row selected now, if it is in this folder.
    const int nSel = m_pList->GetFirstSelected();
    // Read before the rows are cleared below, since the row number means nothing afterwards.
    // Reselect uses both texts when the new listing ends.
    m_sPrevName = nSel >= 0 ? m_pRows->GetItemText(nSel, 0) : "";
    m_sPrevFolder = nSel >= 0 ? m_pRows->GetItemText(nSel, 4) : "";

    CloseProgress();
    // The folder column tells the rows of a drill listing apart; one folder's rows all share it.
    if (bDrill) {
        m_pList->RestoreCol(4, true);
    } else {
        m_pList->HideCol(4);
    }
    // Notifications are off while the list is emptied, so that losing the selected row is not
    // reported as a choice by the user.
    m_pList->EnableSelNotify(false);
    m_pRows->Clear(sFolder);
    m_pList->Reload();
    m_pList->EnableSelNotify(true);
    m_sLoadRoot = sFolder;
    m_bLoadDrill = bDrill;
    m_bFirstRows = false;
    m_nLoadStartMs = SteadyTickMs();
    // Records what this listing was started with. Text typed later does not count until the reload
    // that it causes.
    m_bFiltersActive = !req.sExt.empty() || req.bNoExtOnly || !req.fileFilter.IsEmpty() || !req.pathFilter.IsEmpty();
    ColorClearButton();
    if (fnStatus) {
        fnStatus("Loading...");
    }
    // Has to be true before rows are taken, because OnRowsReady ignores its notices while it is
    // false.
    m_bLoading = true;
    m_lister.Start(req);
    m_pProgressTimer->start();
    return true;
}

void CExploreView::OnRowsReady()
{
    if (!m_bLoading) {
        return; // a late notice of a listing that has been finished or cancelled
    }
    std::vector<CExploreRow> arr;
    CExploreLister::Summary summary;
    // A notice may find nothing to take, so an empty batch is normal. The end of the listing is
    // told by the return value, not by an empty batch.
    const bool bDone = m_lister.TakeRows(arr, summary);
    if (!arr.empty()) {
        const int n = static_cast<int>(arr.size());
        // The count is taken beforehand because Append moves the rows out of arr. The lambda holds
        // arr by reference, so it must run before AppendRows returns.
        m_pList->AppendRows(n, [this, &arr] { m_pRows->Append(arr); });
        if (!m_bFirstRows) {
            m_bFirstRows = true;
            emit firstRowsShown();
        }
        if (fnStatus) {
            fnStatus(fmt::format("Loading... {} Files", m_pRows->GetItemCount()));
        }
    }
    if (bDone) {
        Finish(summary);
    }
}

void CExploreView::UpdateProgress()
{
    // The timer can tick once more after a listing has ended; that tick stops it and closes a
    // window left over.
    if (!m_bLoading) {
        m_pProgressTimer->stop();
        CloseProgress();
        return;
    }
    const int64_t nEntries = m_lister.EntriesSoFar();
    // The window is created once per listing, on the first tick that finds enough entries, so a
    // short listing never flashes one up.
    if (!m_pProgress && nEntries > kProgressAfterEntries) {
        m_pProgress = std::make_unique<CDlgProgress>();
        m_pProgress->Init6(m_bDark, 0, true, CDlgProgress::kStyleBusyBar | CDlgProgress::kStyleElapsed, false, false,
                           false, false, m_pMain);
        m_pProgress->DisplayByLatency(false);
        m_pProgress->Display(2, std::string(m_bLoadDrill ? "Zu-Finder 26.0 - Drill " : "Zu-Finder 26.0 - List ") +
                                    m_sLoadRoot + "...");
    }
    if (m_pProgress) {
        m_pProgress->Display(0, fmt::format("{} files, {} entries", m_pRows->GetItemCount(), nEntries));
        if (m_pProgress->CanceledByUser_FAST()) {
            // This must stay the last step: CancelLoad runs Finish, which destroys m_pProgress.
            CancelLoad();
        }
    }
}

void CExploreView::CloseProgress()
{
    // May be called when no window is open; a new listing, Finish and the destructor all do so
    // without asking.
    if (m_pProgress) {
        m_pProgress->Stop(0, "", true);
        m_pProgress.reset();
    }
}

bool CExploreView::IsLoading() const
{
    return m_bLoading;
}

void CExploreView::CancelLoad()
{
    if (!m_bLoading) {
        return;
    }
    // The rows already taken stay; the rest of the listing is dropped.
    std::vector<CExploreRow> arr;
    CExploreLister::Summary summary;
    // Rows the worker has delivered but that no notice has fetched yet are taken before Cancel, so
    // they stay in the list.
    const bool bDone = m_lister.TakeRows(arr, summary);
    if (!arr.empty()) {
        m_pList->AppendRows(static_cast<int>(arr.size()), [this, &arr] { m_pRows->Append(arr); });
    }
    m_lister.Cancel();
    // If the listing had already ended by itself, its own summary is kept and it is not marked as
    // cancelled. Otherwise a summary is made up from the rows on hand.
    if (!bDone) {
        summary = {};
        summary.nRows = m_pRows->GetItemCount();
        summary.bCancelled = true;
    }
    Finish(summary);
}

// The common end of a listing that ran out and of one that was cancelled. The timer and the
// progress window go first, then sorting, selection, status, footer and folder watch follow.
void CExploreView::Finish(const CExploreLister::Summary& summary)
{
    m_pProgressTimer->stop();
    CloseProgress();
    m_bLoading = false;
    m_summary = summary;
    // Milliseconds to seconds: 2340 gives 2.34. The start was taken from the same steady clock,
    // not from fnTick.
    const double dSecs = static_cast<double>(SteadyTickMs() - m_nLoadStartMs) / 1000.0;

    // Sorted by the list's sort column, then the selection.
    m_pList->EnableSelNotify(false);
    // Sorting changes the row numbers, so the selected row is remembered by name and folder and
    // looked up again afterwards.
    const int nSelNow = m_pList->GetFirstSelected();
    const std::string sSelNow = nSelNow >= 0 ? m_pRows->GetItemText(nSelNow, 0) : "";
    const std::string sSelNowFolder = nSelNow >= 0 ? m_pRows->GetItemText(nSelNow, 4) : "";
    m_pRows->SortColumn(m_pRows->GetSortColumn(), m_pRows->IsSortAscending());
    m_pList->Reload();
    m_pList->EnableSelNotify(true);
    if (!sSelNow.empty()) {
        // The user picked a row while the listing ran: it stays picked.
        m_pList->SelectRow(m_pRows->Find(sSelNow, m_bLoadDrill ? sSelNowFolder : ""));
    } else {
        Reselect(m_sPrevName, m_sPrevFolder);
    }

    std::string sSuffix;
    if (m_pSettings && m_pSettings->m_nShowSearchDiag > 0) {
        sSuffix = fmt::format(" (Loaded in {:.2f} seconds)", dSecs);
    }
    if (fnStatus) {
        fnStatus(summary.bReadable ? fmt::format("{} Files{}", m_pRows->GetItemCount(), sSuffix)
                                   : "This folder cannot be read: " + m_sLoadRoot);
    }

    // The extension choice offers what this folder holds; it is kept while one is chosen.
    if (m_pExtCombo->currentIndex() <= 0 || m_sExtComboFolder != m_sLoadRoot || m_bExtComboDrill != m_bLoadDrill) {
        if (m_pExtCombo->currentIndex() <= 0) {
            m_sExtComboFolder = m_sLoadRoot;
            m_bExtComboDrill = m_bLoadDrill;
            CMapStrToInt map(summary.mapExtCounts.begin(), summary.mapExtCounts.end());
            CDlgHeaderFavs::LoadExtCombo(m_pRows->GetItemCount(), map, m_pExtCombo);
        }
    }

    CDlgFooterExp::Info info;
    info.sFolder = m_sLoadRoot;
    info.nFiles = m_pRows->GetItemCount();
    info.nBytes = m_pRows->TotalBytes();
    info.nEntries = summary.nEntries;
    info.dSeconds = dSecs;
    info.bFiltered = summary.bFiltered;
    info.bLimited = summary.bLimited;
    info.bCancelled = summary.bCancelled;
    info.bDrill = m_bLoadDrill;
    m_pFooter->SetInfo(info);
    m_pList->AutoWidths_ZuFinderResults2(false);
    // The time columns show their whole text ("%Y-%m-%d %H:%M", one width for every row).
    const int nTimeWidth = m_pList->fontMetrics().horizontalAdvance("0000-00-00 00:00") + 16;
    // The columns are only ever widened here; one that is already wide enough, or hidden, is left
    // alone.
    for (int nCol : {6, 7}) {
        if (m_pList->IsColVisible(nCol) && m_pList->columnWidth(nCol) < nTimeWidth) {
            m_pList->setColumnWidth(nCol, nTimeWidth);
        }
    }

    // The watch starts once the folder has been listed. It is not restarted when it already
    // follows this folder, as after a reload or a changed filter.
    if (m_bActive && summary.bReadable && m_pSettings && m_pSettings->m_bExpAutoRefresh) {
        if (m_monitor.Folder() != m_sLoadRoot) {
            m_monitor.Watch(m_sLoadRoot);
        }
    } else if (m_pSettings && !m_pSettings->m_bExpAutoRefresh) {
        StopMonitor();
    }
    // Emitted last, when IsLoading() is already false and the rows, footer and summary are final
    // for the listeners.
    emit listingDone();
}

// Tries three choices in order: the file asked for through NavigateTo, the row selected before the
// listing, and the name last selected in this folder. If none of them is in the list, the first
// row is taken.
void CExploreView::Reselect(const std::string& sPrevName, const std::string& sPrevFolder)
{
    const std::string& sFolder = m_sLoadRoot;
    if (sFolder == m_sGoExploreFolder && !m_sGoExploreFile.empty()) {
        const int nRow = m_pRows->Find(m_sGoExploreFile);
        if (nRow >= 0) {
            m_pList->SelectRow(nRow); // shows the file asked for
            return;
        }
    }
    std::string sName = sPrevName, sNameFolder = sPrevFolder;
    // The previous selection counts only if it was in the folder now listed. Going from "/a/" with
    // x.txt selected to "/b/" therefore looks up the name remembered for "/b/" instead.
    if (sName.empty() || sNameFolder != sFolder) {
        const auto it = m_mapFolderSelection.find(sFolder);
        sName = it != m_mapFolderSelection.end() ? it->second : "";
        sNameFolder = sFolder;
    }
    if (!sName.empty()) {
        const int nRow = m_pRows->Find(sName, m_bLoadDrill ? sNameFolder : "");
        // Find gives -1 when the file has since been removed or is filtered out; the code then
        // falls through to the first row.
        if (nRow >= 0) {
            m_pList->SelectRow(nRow);
            return;
        }
    }
    // Nothing remembered: the first row is selected without showing it, and the viewer is cleared.
    if (m_pRows->GetItemCount() > 0) {
        m_pList->EnableSelNotify(false);
        m_pList->SelectRow(0);
        m_pList->EnableSelNotify(true);
    }
    // Also reached when the list is empty, so the viewer does not go on showing a file from the
    // previous listing.
    if (fnClearViewer) {
        fnClearViewer();
    }
}

// Sets the target folder and file, then moves the tree there. The tree's selection change is what
// normally leads to the listing; it is started directly only where no such change would come.
void CExploreView::NavigateTo(const std::string& sPathIn)
{
    const std::string sPath = zu::Trim(sPathIn);
    if (sPath.empty()) {
        return;
    }
    if (IsFolder(sPath)) {
        // Emptied so that Reselect does not look for a file from an earlier navigation.
        m_sGoExploreFile.clear();
        m_sGoExploreFolder = zu::WithSlash(sPath);
    } else {
        const std::size_t nSlash = sPath.rfind('/');
        // "/src/a.cpp" gives the folder "/src/" and the name "a.cpp". A bare "a.cpp" gives no
        // folder, and the method returns below without navigating.
        m_sGoExploreFolder = nSlash == std::string::npos ? "" : sPath.substr(0, nSlash + 1);
        const std::string sName = nSlash == std::string::npos ? sPath : sPath.substr(nSlash + 1);
        if (sName != m_sGoExploreFile) {
            m_sGoExploreFile = sName;
            // The folder may be the one already listed. Without the forced reload
            // TreeSetIfDifferent would do nothing, and Reselect would not run to select the new
            // file.
            m_bForceExploreReload = true;
        }
    }
    if (m_sGoExploreFolder.empty()) {
        return;
    }
    if (zu::WithSlash(m_pTree->GetSelectedPath()) == m_sGoExploreFolder) {
        // The tree shows it already: no selection change will come, so list it here.
        TreeHandleExplore(m_bForceExploreReload, fnIsDrill && fnIsDrill());
        return;
    }
    if (m_pTree->SelectLocalFolderFile(m_sGoExploreFolder)) {
        return;
    }
    // A folder below a hidden one is not in the tree while hidden folders are not shown.
    const bool bHidden = m_sGoExploreFolder.find("/.") != std::string::npos;
    // "/home/u/.cfg/app/" contains "/." and leads to the question if it exists and hidden folders
    // are off. A folder that does not exist goes on to the status message.
    if (IsFolder(m_sGoExploreFolder) && bHidden && m_pSettings && !m_pSettings->m_bExpShowHid) {
        MMessageBox box("This path is not visible, would you like to show Hidden folders?\r\n  " + m_sGoExploreFolder,
                        m_bDark, MB_YESNO | MB_ICONQUESTION, m_pMain);
        if (box.DoSmall() == 1) {
            m_pSettings->m_bExpShowHid = true;
            ApplyShowHidden();
            if (m_pTree->SelectLocalFolderFile(m_sGoExploreFolder)) {
                TreeHandleExplore(true, fnIsDrill && fnIsDrill());
            }
        }
        return;
    }
    if (fnStatus) {
        fnStatus("This folder does not exist: " + m_sGoExploreFolder);
    }
}

void CExploreView::NavFromEdit()
{
    std::string sText = m_pHeader->AddressText();
    // The history entry of the combo is not a path, so the last selection takes its place in the
    // address.
    if (sText == MRegComboStack::kHistoryEntry) {
        sText = m_pHeader->m_pAddress->GetLastSel();
        m_pHeader->SetAddress(sText);
    }
    // A leading "~" is the user's home folder.
    if (!sText.empty() && sText[0] == '~') {
        // With HOME set to "/home/u", "~/src" becomes "/home/u/src". Without HOME the text is
        // passed on unchanged.
        if (const char* pszHome = std::getenv("HOME")) {
            sText = std::string(pszHome) + sText.substr(1);
            m_pHeader->SetAddress(sText);
        }
    }
    if (!sText.empty()) {
        // Added to the history before NavigateTo checks the path, so an address that turns out not
        // to exist is entered too.
        m_pHeader->m_pAddress->AddNewItem(sText, false);
        m_pHeader->m_pAddress->SaveToReg();
        NavigateTo(sText);
    }
}

void CExploreView::OnAddressCommit()
{
    NavigateTo(m_pHeader->SelectedPath());
}

void CExploreView::OnFolderChanged()
{
    // Each change moves the deadline on, which merges a burst into one reload: with a pause of
    // 1500 ms, changes at 0, 400 and 900 ms make it due at 2400.
    m_dlFolderChange.Arm(fnTick(), kFolderChangeMs);
    m_pMain->SetTimer(kTimerFolderChange, kFolderChangeMs);
}

void CExploreView::OnFilterChanged()
{
    const unsigned nPeriod = TypingSpeed(m_pSettings ? m_pSettings->m_nAutoSpeed : 2).nPollMs;
    // Each edit moves the deadline, while the timer merely polls it. With a period of 200 ms,
    // edits at 0 and 300 make it due at 700, and the tick at 800 reloads.
    m_dlFilter.Arm(fnTick(), 2 * static_cast<int64_t>(nPeriod));
    if (!m_pMain->IsTimerSet(kTimerExploreFilter)) {
        m_pMain->SetTimer(kTimerExploreFilter, nPeriod);
        // The folder is unchanged when only a filter was edited, so the reload must be forced or
        // TreeSetIfDifferent would skip it.
        m_bRefilter = true;
    }
}

bool CExploreView::OnTimer(int nIdEvent)
{
    if (nIdEvent == kTimerExploreFilter) {
        if (m_dlFilter.TakeIfDue(fnTick())) {
            m_pMain->KillTimer(kTimerExploreFilter);
            const bool bRefilter = m_bRefilter;
            m_bRefilter = false;
            TreeHandleExplore(bRefilter, fnIsDrill && fnIsDrill());
        }
        // True means the timer belongs to this view, even when the deadline has not passed and
        // nothing was done.
        return true;
    }
    if (nIdEvent == kTimerFolderChange) {
        if (m_dlFolderChange.TakeIfDue(fnTick())) {
            m_pMain->KillTimer(kTimerFolderChange);
            // In drill mode folder changes are dropped: a manual refresh lists again.
            if (!(fnIsDrill && fnIsDrill()) && m_bActive) {
                // Forced, since the folder's path is the same and only its contents have changed.
                TreeHandleExplore(true, false);
            }
        }
        return true;
    }
    return false;
}

void CExploreView::OnTreeRefresh()
{
    m_sExtComboFolder.clear();
    // The flag outlives this call when the tree has no selection, because TreeHandleExplore then
    // returns early; the next folder set is listed in any case.
    m_bForceExploreReload = true;
    TreeHandleExplore(true, fnIsDrill && fnIsDrill());
}

void CExploreView::OnDrillDown(bool bOn)
{
    if (bOn) {
        m_pList->RestoreCol(4, true);
    } else {
        m_pList->HideCol(4);
    }
    const std::string sSel = m_pTree->GetSelectedPath();
    // Forced because usually only the mode differs, not the folder. Without a selection in the
    // tree the current explore folder is listed.
    TreeSetIfDifferent(sSel.empty() ? m_sExploreFolder : sSel, true, bOn);
}

void CExploreView::OnClearFilters()
{
    // Read before the controls are emptied; when no filter was set, the list is already complete
    // and no reload is needed.
    const bool bAny =
        m_pExtCombo->currentIndex() > 0 || !m_pNameFilter->text().isEmpty() || !m_pPathFilter->text().isEmpty();
    m_sExtComboFolder.clear();
    m_pExtCombo->setCurrentIndex(0);
    for (QLineEdit* p : {m_pNameFilter, m_pPathFilter}) {
        const QSignalBlocker block(p);
        p->clear();
    }
    m_bFiltersActive = false;
    ColorClearButton();
    if (bAny) {
        TreeHandleExplore(true, fnIsDrill && fnIsDrill());
    }
}

void CExploreView::ApplyShowHidden()
{
    const std::string sSel = m_pTree->GetSelectedPath();
    m_pTree->SetShowHidden(m_pSettings && m_pSettings->m_bExpShowHid);
    // The folder is selected again only if the switch moved the selection, which avoids a needless
    // selection change and the listing it could bring.
    if (!sSel.empty() && zu::WithSlash(m_pTree->GetSelectedPath()) != zu::WithSlash(sSel)) {
        m_pTree->SelectLocalFolderFile(sSel);
    }
}

void CExploreView::OnExtChosen()
{
    TreeHandleExplore(true, fnIsDrill && fnIsDrill());
}

void CExploreView::ColorClearButton()
{
    if (m_pClear) {
        // The button follows the filters of the last listing started, while the combo below
        // follows its own current choice.
        m_pClear->SetTextColor(CTheme::Color(m_bFiltersActive ? CTheme::kFore : CTheme::kForeInactive, m_bDark));
    }
    if (m_pExtCombo) {
        m_pExtCombo->SetTextColor(
            CTheme::Color(m_pExtCombo->currentIndex() > 0 ? CTheme::kFore : CTheme::kForeInactive, m_bDark));
    }
}

void CExploreView::ApplyTheme(bool bDark)
{
    // Stored first, because ColorClearButton and ApplyExploreColorize read m_bDark instead of
    // taking it as a parameter.
    m_bDark = bDark;
    m_pHeader->ApplyTheme(bDark);
    m_pHeader->SetHeaderColor(0, bDark);
    m_pFooter->ApplyTheme(bDark);
    ColorClearButton();
    ApplyExploreColorize();
}

void CExploreView::ApplyExploreColorize()
{
    const int nMode = m_pSettings ? m_pSettings->m_nExpColorize : 0;
    m_colorizer.Setup(nMode, fnFolderStats ? fnFolderStats(nMode) : nullptr, m_bDark);
    if (m_colorizer.Mode() == 0) {
        // Empty functions remove the colours and tips that an earlier mode installed.
        m_pTree->SetColorFn({});
        m_pTree->SetTipFn({});
    } else {
        m_pTree->SetColorFn(
            [this](const QFileInfo& info, const std::string& sFolder) { return m_colorizer.Colors(info, sFolder); });
        m_pTree->SetTipFn(
            [this](const QFileInfo& info, const std::string& sFolder) { return m_colorizer.ToolTip(info, sFolder); });
    }
    m_pFooter->ApplyTreeColors(m_colorizer.UsesLegend(), m_colorizer.GetLegend());
}

void CExploreView::StopMonitor()
{
    m_monitor.Stop();
}

bool CExploreView::IsMonitoring() const
{
    // There is no separate flag: an empty folder name in the monitor stands for no watch.
    return !m_monitor.Folder().empty();
}
