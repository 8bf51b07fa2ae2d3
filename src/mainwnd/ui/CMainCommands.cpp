// The title menus and their commands.
#include "mainwnd/ui/CMainCommands.h"

#include "app/CAppRoles.h"
#include "app/CAppSettings.h"
#include "app/CAppUpdate.h"
#include "app/CProcessLauncher.h"
#include "app/CZubrick2App.h"
#include "app/ZuMessages.h"
#include "base/db/MLiteDb.h"
#include "base/index/CPathMgr.h"
#include "base/util/ZuStrings.h"
#include "config/CConfigPathsModel.h"
#include "kit/CDlgProgress.h"
#include "kit/CFileTreeCtrl.h"
#include "kit/CTitleMenu.h"
#include "kit/FooButton.h"
#include "kit/MMessageBox.h"
#include "kit/MRegComboStack.h"
#include "mainwnd/CPathCheck.h"
#include "mainwnd/CSearchHistory.h"
#include "mainwnd/ui/CDlgFilters.h"
#include "mainwnd/ui/CDlgHeaderExp.h"
#include "mainwnd/ui/CDlgHeaderFavs.h"
#include "mainwnd/ui/CExploreView.h"
#include "mainwnd/ui/IMainCommandsHost.h"
#include "platform/CBroadcastBus.h"
#include "platform/ZuPaths.h"

#include <fmt/printf.h>

#include <array>
#include <chrono>
#include <thread>
#include <utility>

#include <QCursor>
#include <QSystemTrayIcon>

#include <filesystem>

using namespace zu::mainwnd;

namespace {

// Empties a history combo's list (and its stored copy), keeping what is typed in it.
void ClearComboHistory(MRegComboStack* pCombo)
{
    if (!pCombo) {
        return;
    }
    // The typed text is read before clear() and put back after it. Saving comes last, so that the
    // stored copy receives the emptied list.
    const QString sText = pCombo->currentText();
    pCombo->clear();
    pCombo->setEditText(sText);
    pCombo->SaveToReg();
}

} // namespace

QWidget* CMainCommands::Parent()
{
    return m_host.CommandsWindow().pWidget;
}

bool CMainCommands::IsDark()
{
    return m_host.CommandsWindow().bDark;
}

// Loads the favourites and installs the default functions for menu tracking, folder browsing, the
// AutoIndexer check, broadcasts and the tray check. m_fnLaunch is not set here, because Launch has
// its own default. The menu and browse functions capture this, so they stay tied to this object's
// address.
CMainCommands::CMainCommands(IMainCommandsHost& host) : m_host(host), m_favorites("Zu-Finder", "Explore", "Favorites")
{
    m_favorites.Load();
    m_fnTrack = [this](CTitleMenu& menu, int nKind) {
        FooButton* pButton = m_host.MenuButton(nKind);
        // The menu opens at the button's lower left corner, or at the cursor when the host has no
        // button for this kind.
        const QPoint pt = pButton ? pButton->mapToGlobal(QPoint(0, pButton->height())) : QCursor::pos();
        return menu.Track(pt);
    };
    m_fnBrowseFolder = [this](const std::string& sTitle) {
        // Stays empty when there are no settings, which OnReindexPath takes as no folder chosen.
        std::string sFolder;
        if (const CAppSettings* p = m_host.Core().pSettings) {
            p->BrowseFolder(true, sFolder, sTitle);
        }
        return sFolder;
    };
    m_fnAutoIndexerListening = [] { return CBroadcastBus::IsListening("AutoIndexer"); };
    m_fnBroadcast = [](unsigned nMsg, int64_t wParam, int64_t lParam) { zu::PostBroadcast(nMsg, wParam, lParam); };
    m_fnHasTray = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
}

// The tools, the re-index, the AutoIndexer and the links all start through here, so setting
// m_fnLaunch redirects them together. By default the launcher's handles are closed right after the
// start, so nothing here follows the program any further. The result tells just whether the start
// succeeded.
bool CMainCommands::Launch(const std::string& sProgram, const std::vector<std::string>& arrArgs)
{
    if (m_fnLaunch) {
        return m_fnLaunch(sProgram, arrArgs);
    }
    CProcessLauncher launcher;
    const bool bOk = launcher.Run(sProgram, arrArgs);
    launcher.CloseHandles();
    return bOk;
}

// Collects what the menu texts and check marks depend on into one value, so the menu tables need
// no access to the window. Without settings those fields keep the defaults of CTitleMenuState.
CTitleMenuState CMainCommands::MenuState() const
{
    CTitleMenuState st;
    if (const CAppSettings* p = m_host.Core().pSettings) {
        st.bAutoWords = p->m_bAutoWords;
        st.bAutoSearch = p->m_bAutoSearch;
        st.bStatusBar = p->m_bFVShowStatusBar;
        st.nShowSearchDiag = p->m_nShowSearchDiag;
        st.bIntegratedTest = p->m_bIntegratedTest;
        st.nOpacity = p->m_nOpacity;
        st.bExpAutoExpand = p->m_bExpAutoExpand;
        st.bExpAutoRefresh = p->m_bExpAutoRefresh;
        st.bExpShowHid = p->m_bExpShowHid;
        st.bExpUseCombo = p->m_bExpUseCombo;
        st.nExpColorize = p->m_nExpColorize;
    }
    // Reports a missing tray just when the check is installed and says so; with no check, a tray
    // is assumed.
    st.bNoTray = m_fnHasTray && !m_fnHasTray();
    st.arrFavorites = m_favorites.Items();
    st.sTreePath = m_host.Panels().pTree ? m_host.Panels().pTree->GetSelectedPath() : std::string();
    return st;
}

// Returns -1 for an unknown kind, 0 when an action was already done here, and otherwise the result
// of tracking the menu. OnMenuButton dispatches positive results alone, so the first two end
// there.
int CMainCommands::BuildTitleMenu(CTitleMenu& menu, int nKind)
{
    if (nKind < kMenuFile || nKind > kMenuExploreOptions) {
        return -1;
    }
    m_favorites.Load(); // another window may have changed them
    const CTitleMenuState st = MenuState();
    // In this state the menu is skipped and the folder added at once; the 0 keeps the caller from
    // dispatching a second action.
    if (nKind == kMenuFavorites && FavoritesAddWithoutMenu(st)) {
        AddFavorite();
        return 0;
    }
    menu.SetDark(IsDark());
    menu.SetTitle(TitleMenuTitle(nKind));
    for (const CTitleMenuItem& it : TitleMenuItems(nKind, st)) {
        if (it.IsSeparator()) {
            menu.AppendSeparator();
        } else {
            menu.AppendItem(it.nId, it.sText, it.bChecked);
        }
    }
    return m_fnTrack(menu, nKind);
}

void CMainCommands::OnMenuButton(int nKind)
{
    int nId = 0;
    {
        // The inner block destroys the menu before Dispatch runs, since a command may open a
        // dialog or close the window that is the menu's parent.
        CTitleMenu menu(Parent());
        nId = BuildTitleMenu(menu, nKind);
    }
    if (nId > 0) {
        Dispatch(nId);
    }
}

// Asks the role table before starting anything, so a tool that this build lacks gives a message
// instead of a process that cannot do the job.
void CMainCommands::StartTool(const CToolCommand& tool)
{
    if (!CAppRoles::Find(tool.nRunMode)) {
        MMessageBox box(fmt::sprintf("%s is not available in this build.", CAppRoles::RoleName(tool.nRunMode)),
                        IsDark(), MB_OK | MB_ICONINFORMATION, Parent());
        box.DoSmall();
        return;
    }
    Launch("zu-finder", {CProcessLauncher::OptionArg(tool.pszOption)});
}

// An empty folder means the whole index. That request goes to the AutoIndexer when it is
// listening; a single folder starts a process of its own either way, as the broadcast sent here
// carries no path.
void CMainCommands::Reindex(const std::string& sFolder)
{
    m_host.Log("ReindexDb...", true);
    if (sFolder.empty() && m_fnAutoIndexerListening && m_fnAutoIndexerListening()) {
        m_fnBroadcast(wm_Reindex, 1, 0);
        m_host.ShowStatus("Reindex request sent to the AutoIndexer");
        return;
    }
    // The status text depends on the start succeeding; after a failed launch the previous status
    // stays.
    if (Launch("zu-finder", {CProcessLauncher::OptionArg("Reindex", zu::WithSlash(sFolder))})) {
        m_host.ShowStatus(sFolder.empty() ? "Reindexing all index paths..." : "Reindexing " + sFolder + "...");
    }
}

// A listening AutoIndexer is asked to show itself, which avoids starting a second one; otherwise
// it is launched.
void CMainCommands::ShowAutoIndexer()
{
    if (m_fnAutoIndexerListening && m_fnAutoIndexerListening()) {
        m_fnBroadcast(wm_ShowAutoIndexer, 0, 0);
    } else {
        Launch("zu-finder", {CProcessLauncher::OptionArg("AutoIndex")});
    }
}

// An empty address is ignored, so OnWebsite can pass the setting on without checking it.
void CMainCommands::OpenUrl(const std::string& sUrl)
{
    if (!sUrl.empty()) {
        Launch("xdg-open", {sUrl});
    }
}

// Adds the folder selected in the tree, and first offers to index it when the path rules do not
// cover it. Declining the offer, or a failure to store the path, does not stop the favourite from
// being added.
void CMainCommands::AddFavorite()
{
    CFileTreeCtrl* pTree = m_host.Panels().pTree;
    std::string sCur = pTree ? pTree->GetSelectedPath() : std::string();
    if (sCur.empty()) {
        return;
    }
    CAppSettings* pSettings = m_host.Core().pSettings;
    MLiteDb* pDb = m_host.Core().pDb;
    if (pSettings && pDb && pSettings->m_PathMgr.DetermineOp(sCur, false) == CPathMgr::kOpNotIndexed) {
        // Stored as the folder is spelt on disk, so that the path rules (exact, as Linux paths are) match
        // the files the crawler finds.
        sCur = zu::WithSlash(CPathCheck::EnsureCorrectCase(sCur));
        MMessageBox box("[" + sCur + "] is not included in your search index. Would you like to include this path now?",
                        IsDark(), MB_YESNO | MB_ICONQUESTION, Parent());
        if (box.DoSmall() == IDYES && pDb->Add_SettingPath(zu::SqlQuote(sCur), true)) {
            CConfigPathsModel::ExportPathFile(*pDb);
            // The commit comes before the reload and the broadcast, because another database
            // connection cannot see a path that is still in an open transaction.
            if (pDb->IsInTrans()) {
                pDb->CommitTrans();
            }
            pSettings->m_PathMgr.Reload(pDb);
            m_fnBroadcast(wm_PathsChange, 0, 0);
            // The AutoIndexer reloads its path rules on the broadcast before it hears of the re-index.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            Reindex(sCur);
        }
    }
    // If the question above was asked, sCur now has the spelling found on disk and a closing
    // slash, and that form is stored even after a No.
    m_favorites.AddElement(sCur);
    UpdateStar();
}

// Reads the list again before checking the index, since another window may have shortened it. An
// existing folder becomes the path filter in mode 2, starts a search in mode 1, and is otherwise
// opened in the explore view. In mode 2 an unchosen favourite clears the filter.
void CMainCommands::OnFavoriteNav(int nIndex, bool bChosen)
{
    m_favorites.Load();
    if (nIndex < 0 || nIndex >= m_favorites.GetCount()) {
        return;
    }
    // The stored text is kept as it is for RemoveElement, while the tidied form is used for the
    // disk: "/data " is looked up as "/data/" but has to be removed as "/data ".
    const std::string sStored = m_favorites.GetAt(nIndex);
    const std::string sPath = zu::WithSlash(zu::Trim(sStored));
    std::error_code ec;
    // This overload reports an error through ec instead of throwing, so a path that cannot be
    // examined is handled like a missing folder.
    if (std::filesystem::is_directory(sPath, ec)) {
        if (m_host.CommandsWindow().nMode == 2) {
            m_host.Panels().pFilters->SetPathFilter(bChosen ? sPath : std::string());
        } else if (m_host.CommandsWindow().nMode == 1) {
            m_host.WindowSteps().DoSearch();
        } else if (m_host.Panels().pExplore) {
            m_host.Panels().pExplore->NavigateTo(sPath);
        }
        return;
    }
    MMessageBox box("This Favorite folder does not exist:\r\n" + sPath + "\r\n\r\nWould you like to Unfavorite?",
                    IsDark(), MB_YESNO | MB_ICONQUESTION, Parent());
    if (box.DoSmall() == IDYES) {
        m_favorites.RemoveElement(sStored);
        UpdateStar();
    } else if (CDlgHeaderFavs* pFavs = m_host.Panels().pHeaderFavs) {
        // The favourite is kept but leads nowhere, so the header drops its selection instead of
        // showing a folder that was not opened.
        pFavs->SetSelectedFolder("");
        pFavs->FavBtn_AutoCheck("");
    }
}

void CMainCommands::UpdateStar()
{
    // The favourites changed: the search list's map and the header's buttons follow.
    if (CDlgHeaderFavs* pFavs = m_host.Panels().pHeaderFavs) {
        pFavs->BuildFavoritesMap(nullptr);
    }
    CExploreView* pExplore = m_host.Panels().pExplore;
    if (pExplore && pExplore->Header() && m_host.Panels().pTree) {
        // The star is pressed exactly when the folder selected in the tree is a favourite, so this
        // has to run after the list has changed.
        pExplore->Header()->m_pStar->SetPressed(m_favorites.ContainsElement(m_host.Panels().pTree->GetSelectedPath()));
    }
}

// After confirmation this empties the four filter lists, the explore address list and the search
// history. The text typed in the combos survives, since ClearComboHistory puts it back.
void CMainCommands::OnClearSearchHistory()
{
    MMessageBox box("Confirm clearing of search filters?", IsDark(), MB_YESNO | MB_ICONQUESTION, Parent());
    if (box.DoSmall() != IDYES) {
        return;
    }
    if (CDlgFilters* pFilters = m_host.Panels().pFilters) {
        for (MRegComboStack* p :
             {pFilters->FileNameCombo(), pFilters->TextCombo(), pFilters->PathCombo(), pFilters->SizeCombo()}) {
            ClearComboHistory(p);
        }
    }
    // The explore address field keeps its list under the path field's name: both are emptied, or the
    // one left would write the list back at its next save.
    if (CExploreView* pExplore = m_host.Panels().pExplore; pExplore && pExplore->Header()) {
        ClearComboHistory(pExplore->Header()->m_pAddress);
    }
    m_host.Core().pHistory->Clear();
    m_host.Core().pHistory->Save();
    // The Home list still shows the deleted searches, so in mode 3 it is rebuilt, and this has to
    // come after the history is cleared.
    if (m_host.CommandsWindow().nMode == 3 && m_host.Panels().pFilters) {
        m_host.Panels().pFilters->RefreshHistoryHome("");
    }
}

// Maps a colouring value to its slot: kIndexSize uses slot 0, the value after it slot 1, and so on
// up to kFileSize. Values outside that range give null. A returned entry may still be empty if its
// sums have not been computed.
const CFolderStats* CMainCommands::FolderStats(int nColorize) const
{
    if (nColorize < CFolderStats::kIndexSize || nColorize > CFolderStats::kFileSize) {
        return nullptr;
    }
    return &m_arrStats[static_cast<std::size_t>(nColorize - CFolderStats::kIndexSize)];
}

// Value 2 has no sums of its own and takes the first slot already filled. When none is, the file
// size sums are computed, which may show a progress window. If that is cancelled or there is no
// database, the file size slot is returned anyway, so the caller must expect it to be empty.
const CFolderStats* CMainCommands::StatsForColoring(int nColorize)
{
    if (nColorize != 2) {
        return FolderStats(nColorize);
    }
    for (const CFolderStats& stats : m_arrStats) {
        if (!stats.Empty()) {
            return &stats;
        }
    }
    if (m_host.Core().pDb) {
        ComputeStats(CFolderStats::kFileSize);
    }
    return FolderStats(CFolderStats::kFileSize);
}

// Needs a database and a value from kIndexSize to kFileSize; both callers check for the database
// first. The result goes straight into the slot for nValue, where FolderStats finds it.
bool CMainCommands::ComputeStats(int nValue)
{
    CFolderStats& stats = m_arrStats[static_cast<std::size_t>(nValue - CFolderStats::kIndexSize)];
    CDlgProgress progress;
    progress.Init6(IsDark(), 500, true, 1, false, false, false, false, Parent());
    progress.Display(2, std::string("Zu-Finder - Analyzing ") + CFolderStats::LabelOf(nValue) + "...");
    const bool bDone = stats.Compute(*m_host.Core().pDb, nValue, [&progress](int nPercent, const std::string& sFolder) {
        progress.Display(5, sFolder);
        // A false result asks Compute to stop, either because the progress window says so or
        // because the user cancelled.
        return progress.PercentComplete(nPercent, nPercent + 1, true) && !progress.CanceledByUser_FAST();
    });
    progress.Stop(bDone ? 1 : 0, "");
    return bDone;
}

// Choosing the active colouring again turns it off: with 4 active, 4 gives 0, while 3 switches to
// 3. Values that ColumnOf knows need their folder sums first, and without a database or after a
// cancelled computation the setting is left alone.
void CMainCommands::ToggleDataColoring(int nValue)
{
    CAppSettings* p = m_host.Core().pSettings;
    if (!p) {
        return;
    }
    if (CFolderStats::ColumnOf(nValue)) {
        // The folder sums of the index: computed once per window on the colouring's first use.
        if (!m_host.Core().pDb) {
            return;
        }
        // Filled sums are kept, so switching a colouring off and on again does not compute them a
        // second time.
        if (m_arrStats[static_cast<std::size_t>(nValue - CFolderStats::kIndexSize)].Empty() && !ComputeStats(nValue)) {
            return; // cancelled or no statement: the colouring stays as it was
        }
    }
    // The settings object never saves a data colouring.
    p->m_nExpColorize = p->m_nExpColorize == nValue ? 0 : nValue;
    if (m_host.Panels().pExplore) {
        m_host.Panels().pExplore->ApplyExploreColorize();
    }
}

namespace {

// The data colouring (ExpColorize 1..6) a Colorize command toggles, 0 for another id.
int ColorizeOfCommand(int nId)
{
    static constexpr std::array<std::pair<int, int>, 6> kColorings = {{{kCmdColorAttributes, 1},
                                                                       {kCmdColorIndexed, 2},
                                                                       {kCmdColorIndexSize, 3},
                                                                       {kCmdColorDuration, 4},
                                                                       {kCmdColorUpdates, 5},
                                                                       {kCmdColorFileSize, 6}}};
    for (const auto& [nCmd, nValue] : kColorings) {
        if (nCmd == nId) {
            return nValue;
        }
    }
    return 0;
}

} // namespace

// The first test that accepts the ID wins, and an ID that no test accepts is ignored. A new
// command must therefore stay clear of the ranges tested before HandlerOf.
void CMainCommands::Dispatch(int nId)
{
    // The ranges first: the tools, the opacities, the colourings and the favourites; then one member a command.
    if (const CToolCommand* pTool = FindToolCommand(nId)) {
        StartTool(*pTool);
    } else if (const int nOpacity = OpacityOfCommand(nId); nOpacity > 0) {
        m_host.WindowSteps().SetOpacity(nOpacity);
    } else if (const int nColorize = ColorizeOfCommand(nId); nColorize > 0) {
        ToggleDataColoring(nColorize);
    } else if (nId >= kCmdFavoriteFirst) {
        // This range has no upper end: any ID from kCmdFavoriteFirst on counts as a favourite, and
        // kCmdFavoriteFirst + 2 is index 2. A fixed command numbered above it would not reach its
        // handler.
        OnFavorite(nId - kCmdFavoriteFirst);
    } else if (const Handler pfnRun = HandlerOf(nId)) {
        (this->*pfnRun)();
    }
}

CMainCommands::Handler CMainCommands::HandlerOf(int nId)
{
    // The array size must grow with the table: too many entries do not compile, while a size that
    // is too large leaves entries with ID 0 and a null handler.
    static constexpr std::array<std::pair<int, Handler>, 24> kHandlers = {{
        {kCmdExit, &CMainCommands::OnExit},
        {kCmdExpShowHidden, &CMainCommands::OnToggleShowHidden},
        {kCmdExpAutoExpand, &CMainCommands::OnToggleAutoExpand},
        {kCmdExpAutoRefresh, &CMainCommands::OnToggleAutoRefresh},
        {kCmdExpUseCombo, &CMainCommands::OnToggleUseCombo},
        {kCmdAutoWords, &CMainCommands::OnToggleAutoWords},
        {kCmdAutoSearch, &CMainCommands::OnToggleAutoSearch},
        {kCmdStatusBar, &CMainCommands::OnToggleStatusBar},
        {kCmdClearHistory, &CMainCommands::OnClearSearchHistory},
        {kCmdConfigure, &CMainCommands::OnConfigure},
        {kCmdReindex, &CMainCommands::OnReindexAll},
        {kCmdReindexPath, &CMainCommands::OnReindexPath},
        {kCmdIntegratedTest, &CMainCommands::OnIntegratedTest},
        {kCmdResetIndex, &CMainCommands::OnResetIndex},
        {kCmdAbout, &CMainCommands::OnAbout},
        {kCmdCheckUpdates, &CMainCommands::OnCheckUpdates},
        {kCmdHowItWorks, &CMainCommands::OnHowItWorks},
        {kCmdReleaseHistory, &CMainCommands::OnReleaseHistory},
        {kCmdWebsite, &CMainCommands::OnWebsite},
        {kCmdContact, &CMainCommands::OnContact},
        {kCmdAddFavorite, &CMainCommands::AddFavorite},
        {kCmdUnfavorite, &CMainCommands::OnUnfavorite},
        {kCmdUnfavoriteAll, &CMainCommands::OnUnfavoriteAll},
        {kCmdShowAutoIndexer, &CMainCommands::ShowAutoIndexer},
    }};
    for (const auto& [nCmd, pfnRun] : kHandlers) {
        if (nCmd == nId) {
            return pfnRun;
        }
    }
    return nullptr;
}

void CMainCommands::OnFavorite(int i)
{
    // The list can be shorter than it was when the menu was built, so the index is checked again.
    // It cannot be negative, because Dispatch subtracts from an ID that is at least
    // kCmdFavoriteFirst.
    if (i < m_favorites.GetCount()) {
        const std::string sPath = m_favorites.GetAt(i);
        // The window changes to the explore mode first, so that the view is the active one when it
        // navigates.
        m_host.WindowSteps().SetModeExplore(false);
        m_host.Panels().pExplore->NavigateTo(sPath);
    }
}

// Exit is ignored while a re-index is running; the window stays open and no message is shown here.
void CMainCommands::OnExit()
{
    if (!m_host.CommandsWindow().bReindexRunning) {
        m_host.WindowSteps().CloseWindow();
    }
}

// The pointer to member lets one function serve the different on/off settings. False means there
// are no settings and nothing changed, so after true the callers can use pSettings without
// checking it again.
bool CMainCommands::Flip(bool CAppSettings::*pbSetting)
{
    CAppSettings* p = m_host.Core().pSettings;
    if (!p) {
        return false;
    }
    p->*pbSetting = !(p->*pbSetting);
    return true;
}

void CMainCommands::OnToggleShowHidden()
{
    if (Flip(&CAppSettings::m_bExpShowHid)) {
        m_host.Panels().pExplore->ApplyShowHidden();
    }
}

void CMainCommands::OnToggleAutoExpand()
{
    if (Flip(&CAppSettings::m_bExpAutoExpand)) {
        // Reads the setting after the flip, so the tree receives the new state and not the old
        // one.
        m_host.Panels().pExplore->Tree()->SetAutoExpand(m_host.Core().pSettings->m_bExpAutoExpand);
    }
}

void CMainCommands::OnToggleAutoRefresh()
{
    if (!Flip(&CAppSettings::m_bExpAutoRefresh)) {
        return;
    }
    // Switching off stops the folder watch at once. Switching on refreshes the tree just in mode
    // 0; in the other modes only the setting changes here.
    if (!m_host.Core().pSettings->m_bExpAutoRefresh) {
        m_host.Panels().pExplore->StopMonitor();
    } else if (m_host.CommandsWindow().nMode == 0) {
        m_host.Panels().pExplore->OnTreeRefresh(); // a new listing starts the folder watch
    }
}

void CMainCommands::OnToggleUseCombo()
{
    if (Flip(&CAppSettings::m_bExpUseCombo)) {
        m_host.Panels().pExplore->Header()->SetUseCombo(m_host.Core().pSettings->m_bExpUseCombo);
    }
}

void CMainCommands::OnToggleAutoWords()
{
    // Just the setting changes; unlike the explore toggles, this one has nothing on screen to
    // update here, and the next MenuState supplies the new check mark.
    Flip(&CAppSettings::m_bAutoWords);
}

void CMainCommands::OnToggleAutoSearch()
{
    Flip(&CAppSettings::m_bAutoSearch);
}

void CMainCommands::OnToggleStatusBar()
{
    if (Flip(&CAppSettings::m_bFVShowStatusBar)) {
        m_host.WindowSteps().ApplyStatusBar();
    }
}

void CMainCommands::OnConfigure()
{
    m_host.WindowSteps().OnConfigure(-1);
}

void CMainCommands::OnReindexAll()
{
    Reindex("");
}

void CMainCommands::OnReindexPath()
{
    const std::string sFolder = m_fnBrowseFolder ? m_fnBrowseFolder("Select path to reindex") : std::string();
    // An empty folder must not go on to Reindex, where it would mean the whole index.
    if (!sFolder.empty()) {
        Reindex(sFolder);
    }
}

void CMainCommands::OnIntegratedTest()
{
    // An installed tester runs inside this process with the window as its parent; without one the
    // test is started like the other tools, as a separate program.
    if (s_fnIntegratedTester) {
        s_fnIntegratedTester(Parent());
        return;
    }
    StartTool({kCmdIntegratedTest, "IntegratedTest (Diagnostic)", "IntegratedTest", rmIntegratedTest});
}

void CMainCommands::OnResetIndex()
{
    MMessageBox box("Using your currently indexed paths (and indexed file extensions) your index will be rebuilt "
                    "from scratch. Would you like to do this now?",
                    IsDark(), MB_YESNO | MB_ICONQUESTION, Parent());
    if (box.DoSmall() == IDYES) {
        // The index is not touched here. The flag is set before the window is asked to close, so
        // it is already in place for whatever runs after the close.
        theApp.m_bRestartRebuild = true;
        m_host.WindowSteps().CloseWindow();
    }
}

void CMainCommands::OnAbout()
{
    m_host.WindowSteps().OnConfigure(6);
}

void CMainCommands::OnCheckUpdates()
{
    m_host.WindowSteps().CheckForUpdates();
}

void CMainCommands::OnHowItWorks()
{
    // The help without a topic; the "?" button gives the mode's topic.
    m_host.Core().pApp->ShowContextTips("");
}

void CMainCommands::OnReleaseHistory()
{
    const CAppSettings* p = m_host.Core().pSettings;
    if (p && !p->m_sWebPage.empty()) {
        // The slash is added just when it is missing, so "site" and "site/" both give
        // "site/Releases_ZuFinder.html". The test for an empty page above also protects back(),
        // which needs at least one character.
        OpenUrl(p->m_sWebPage + (p->m_sWebPage.back() == '/' ? "" : "/") + "Releases_ZuFinder.html");
    }
}

void CMainCommands::OnWebsite()
{
    if (const CAppSettings* p = m_host.Core().pSettings) {
        OpenUrl(p->m_sWebPage);
    }
}

void CMainCommands::OnContact()
{
    // The doubled percent signs come out of the formatting as single ones, so "%%20" becomes
    // "%20", an encoded blank: the subject reads "Zu-Finder%20Feedback".
    OpenUrl(fmt::sprintf("mailto:%s?subject=%s%%20Feedback&body=Feedback%%20Team,", kSupportAddress, "Zu-Finder"));
}

void CMainCommands::OnUnfavorite()
{
    if (m_host.Panels().pTree) {
        // Removes the folder selected in the tree now, which need not be the one that was selected
        // when the menu opened.
        m_favorites.RemoveElement(m_host.Panels().pTree->GetSelectedPath());
    }
    UpdateStar();
}

void CMainCommands::OnUnfavoriteAll()
{
    m_favorites.RemoveAll();
    // With the list empty, the header's map is rebuilt without favourites and the star is
    // released.
    UpdateStar();
}
