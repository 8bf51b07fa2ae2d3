// The screenshot driver: builds a small fixture index in a temporary home, opens the main window on it
// (under the display it is given, Xvfb in scripts/screenshots.sh), runs a search, and writes a PNG of the
// window in each mode and theme into the folder named by its argument.
#include "app/CUpdateState.h"
#include "kit/CFileTreeCtrl.h"
#include "kit/CTitleMenu.h"
#include "kit/FooButton.h"
#include "kit/MRegComboStack.h"
#include "mainwnd/CTitleMenuItems.h"
#include "mainwnd/MRegStringArray.h"
#include "mainwnd/ui/CAutoCompleter.h"
#include "mainwnd/ui/CDlgFilters.h"
#include "mainwnd/ui/CDlgSearchHistory.h"
#include "mainwnd/ui/CExploreView.h"
#include "mainwnd/ui/CMainCommands.h"
#include "mainwnd/ui/CUpdateNotice.h"
#include "support/TempHome.h"
#include "ui/MainWndFixture.h"
#ifdef ZU_SHOTS_HAVE_VIEWER
#include "viewer/ui/CFileViewer.h"
#include "viewer/ui/CMarkupEdit.h"
#endif

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::map<std::string, std::string> FixtureFiles()
{
    std::map<std::string, std::string> map;
    const char* arrWords[] = {"invoice", "budget", "meeting", "report", "travel", "contract", "project", "summary"};
    const char* arrExts[] = {".txt", ".md", ".log", ".csv", ".html"};
    for (int i = 0; i < 60; ++i) {
        std::string sText;
        for (int w = 0; w < 8; ++w) {
            if ((i >> (w % 6)) & 1 || w == i % 8) {
                for (int r = 0; r <= (i + w) % 5; ++r) {
                    sText += std::string(arrWords[w]) + " line " + std::to_string(r) + "\n";
                }
            }
        }
        const std::string sFolder = i % 3 == 0 ? "projects/" : i % 3 == 1 ? "finance/2024/" : "notes/";
        map[sFolder + arrWords[i % 8] + "_" + std::to_string(i) + arrExts[i % 5]] = sText + "quarterly invoice\n";
    }
    return map;
}

void Settle()
{
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// Waits (bounded) until the viewer beside the list shows the selected file with its terms marked and
// counted, so that the picture shows them. True when it does, or when no viewer is on show.
bool WaitForViewer(CDlgMain& dlg)
{
#ifdef ZU_SHOTS_HAVE_VIEWER
    auto* pViewer = dlg.findChild<CFileViewer*>("FileViewer");
    if (pViewer == nullptr || !pViewer->isVisible()) {
        return true;
    }
    const bool bOk = QTest::qWaitFor(
        [&] { return !pViewer->Loading() && pViewer->TextShown() && pViewer->Edit()->MatchCount() > 0; }, 10000);
    if (!bOk) {
        std::fprintf(stderr, "the viewer did not show the marked file: %s\n", pViewer->StatusText().c_str());
    }
    return bOk;
#else
    (void)dlg;
    return true;
#endif
}

bool Shot(QWidget* pWnd, const QString& sPath)
{
    Settle();
    const QPixmap pix = pWnd->grab();
    const bool bOk = pix.save(sPath, "PNG");
    std::printf("%s %s\n", bOk ? "wrote" : "FAILED", sPath.toLocal8Bit().constData());
    return bOk;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString sOut = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("screenshots");
    QDir().mkpath(sOut);
    zu::test::TempHome home;
    setenv("HOME", home.Path().c_str(), 1); // the folder tree starts in the temporary home
    int nFailed = 0;
    {
        zu::test::MainWndFixture fx;
        if (!fx.BuildIndex(FixtureFiles())) {
            std::fprintf(stderr, "the fixture index could not be built\n");
            return 1;
        }
        // A favourite folder: its button in the favourites header, a star on the results inside it.
        MRegStringArray("Zu-Finder", "Explore", "Favorites").AddElement(fx.m_sDocs + "projects/");
        for (bool bDark : {true, false}) {
            fx.m_settings.m_bDarkTheme = bDark;
            const QString sTheme = bDark ? "dark" : "light";
            struct
            {
                int nMode;
                const char* pszName;
            } arrModes[] = {{1, "simple"}, {2, "advanced"}, {0, "explore"}, {3, "home"}};
            for (const auto& m : arrModes) {
                CDlgMain& dlg = fx.Open(m.nMode);
                dlg.resize(1280, 800);
                if (m.nMode == 1 || m.nMode == 2) {
                    if (m.nMode == 2) {
                        // A few more searches for the Home list and the Recent Searches dialog.
                        fx.Search("budget");
                        fx.Search("meeting travel");
                    }
                    fx.Search("invoice report");
                    nFailed += !WaitForViewer(dlg);
                } else if (m.nMode == 3) {
                    // The Home list shows the searches recorded by the runs before.
                    dlg.Filters()->RefreshHistoryHome("");
                } else {
                    // A real listing: the fixture's documents with their subfolders, one file selected.
                    CExploreView* pExplore = dlg.Explore();
                    pExplore->NavigateTo(fx.m_sDocs + "projects/");
                    nFailed += !QTest::qWaitFor(
                        [&] { return !pExplore->IsLoading() && pExplore->ExploreFolder() == fx.m_sDocs + "projects/"; },
                        10000);
                }
                nFailed += !Shot(&dlg, QString("%1/main-%2-%3.png").arg(sOut, m.pszName, sTheme));
                if (m.nMode == 0) {
                    CExploreView* pExplore = dlg.Explore();
                    pExplore->NavigateTo(fx.m_sDocs);
                    nFailed += !QTest::qWaitFor(
                        [&] { return !pExplore->IsLoading() && pExplore->ExploreFolder() == fx.m_sDocs; }, 10000);
                    if (auto* pDrill = dlg.findChild<FooButton*>("DrillDown")) {
                        pDrill->click();
                    }
                    Settle();
                    nFailed += !QTest::qWaitFor([&] { return !pExplore->IsLoading(); }, 10000);
                    nFailed += !Shot(&dlg, QString("%1/main-explore-drill-%2.png").arg(sOut, sTheme));
                    // The folder tree coloured by file size, its legend in the footer.
                    dlg.Commands().Dispatch(zu::mainwnd::kCmdColorFileSize);
                    pExplore->Tree()->SelectLocalFolderFile(fx.m_sDocs + "projects/");
                    Settle();
                    nFailed += !QTest::qWaitFor([&] { return !pExplore->IsLoading(); }, 10000);
                    nFailed += !Shot(&dlg, QString("%1/main-explore-colour-%2.png").arg(sOut, sTheme));
                    dlg.Commands().Dispatch(zu::mainwnd::kCmdColorFileSize);
                }
                if (m.nMode == 2) {
                    // The word suggestions under the search text (a window of its own: the screen is grabbed).
                    MRegComboStack* pText = dlg.Filters()->TextCombo();
                    dlg.activateWindow();
                    pText->setFocus();
                    pText->SetText("invoice rep");
                    dlg.AutoCompleter()->AutoWord_SearchText("invoice rep", 0, "invoice re");
                    nFailed += !QTest::qWaitFor([&] { return pText->IsSuggestionShown(); }, 10000);
                    Settle();
                    {
                        const QPixmap pix = QGuiApplication::primaryScreen()->grabWindow(0).copy(dlg.frameGeometry());
                        const QString sPath = QString("%1/main-suggest-%2.png").arg(sOut, sTheme);
                        const bool bOk = pix.save(sPath, "PNG");
                        std::printf("%s %s\n", bOk ? "wrote" : "FAILED", sPath.toLocal8Bit().constData());
                        nFailed += !bOk;
                    }
                    pText->HideSuggestions();
                    // An open Tools menu (a window of its own, so the screen is grabbed) and the Update
                    // button of a state file that asks for a manual download.
                    std::ofstream(fx.m_settings.m_sDBPath + CUpdateState::kFileName) << "Status=ManualDownload\r\n";
                    dlg.UpdateNotice().UpdateUpdateButton();
                    dlg.UpdateNotice().StopUpdateBlink(true);
                    dlg.Commands().m_fnTrack = [&](CTitleMenu& menu, int) {
                        FooButton* pTools = dlg.findChild<FooButton*>("MenuTools");
                        menu.popup(pTools->mapToGlobal(QPoint(0, pTools->height())));
                        Settle();
                        const QPixmap pix = QGuiApplication::primaryScreen()->grabWindow(0).copy(dlg.frameGeometry());
                        const QString sPath = QString("%1/main-menu-tools-%2.png").arg(sOut, sTheme);
                        const bool bOk = pix.save(sPath, "PNG");
                        std::printf("%s %s\n", bOk ? "wrote" : "FAILED", sPath.toLocal8Bit().constData());
                        nFailed += !bOk;
                        menu.hide();
                        return 0;
                    };
                    dlg.Commands().OnMenuButton(2);
                    std::remove((fx.m_settings.m_sDBPath + CUpdateState::kFileName).c_str());
                }
                if (m.nMode == 3) {
                    // The Recent Searches dialog over the same history.
                    CDlgSearchHistory hist(&dlg.m_SearchHistory, bDark, &dlg);
                    hist.Create();
                    hist.show();
                    nFailed += !Shot(&hist, QString("%1/main-recent-searches-%2.png").arg(sOut, sTheme));
                }
                if (m.nMode == 1) {
                    dlg.ToggleMiniMode();
                    nFailed += !Shot(&dlg, QString("%1/main-mini-%2.png").arg(sOut, sTheme));
                    dlg.ToggleMiniMode();
                }
            }
        }
    }
    return nFailed == 0 ? 0 : 1;
}
