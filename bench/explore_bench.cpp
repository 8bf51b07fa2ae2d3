// explore_bench: explore mode of the main window offscreen, from asking for a folder to its first rows
// painted in the list and to the whole listing sorted and shown, for a folder of N files written into a
// temporary home (default 10,000) and for drill-down listings of real folders (by default /usr/include
// and /usr/share/doc). Prints median and max over the repeats, with the machine load.
//
//   explore_bench [--files N] [--repeat R] [--drill DIR ...]
#include "BenchUsage.h"

#include "app/CAppSettings.h"
#include "base/db/MLiteDb.h"
#include "kit/FooButton.h"
#include "kit/MListCtrlFiles.h"
#include "mainwnd/ui/CDlgMain.h"
#include "mainwnd/ui/CExploreView.h"
#include "platform/ZuPaths.h"
#include "query/CQueryEngine.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point t0, Clock::time_point t1)
{
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

std::string Load()
{
    std::ifstream in("/proc/loadavg");
    std::string s;
    std::getline(in, s);
    return s;
}

struct Figures
{
    std::vector<double> arrFirst, arrAll;
    int nRows = 0;
};

// Lists sFolder nRepeat times (the first listing warms the file system's caches and is not counted).
Figures Measure(CDlgMain& dlg, const std::string& sFolder, bool bDrill, int nRepeat)
{
    CExploreView* pExplore = dlg.Explore();
    FooButton* pDrill = dlg.findChild<FooButton*>("DrillDown");
    Figures fig;
    for (int i = 0; i <= nRepeat; ++i) {
        pExplore->CancelLoad();
        // Another folder first, so that each round is a fresh listing.
        pExplore->NavigateTo(zu::DataFolder());
        if (!QTest::qWaitFor([&] { return !pExplore->IsLoading() && pExplore->ExploreFolder() == zu::DataFolder(); },
                             30000)) {
            std::fprintf(stderr, "the data folder did not list\n");
        }
        Clock::time_point t0, tFirst, tDone;
        bool bFirst = false, bDone = false;
        auto c1 = QObject::connect(pExplore, &CExploreView::firstRowsShown, [&] {
            // The first rows are in the list: paint them now, as the next event loop round would.
            dlg.ExploreList()->viewport()->repaint();
            tFirst = Clock::now();
            bFirst = true;
        });
        auto c2 = QObject::connect(pExplore, &CExploreView::listingDone, [&] {
            dlg.ExploreList()->viewport()->repaint();
            tDone = Clock::now();
            bDone = true;
            fig.nRows = dlg.ExploreList()->GetItemCount();
        });
        t0 = Clock::now();
        if (bDrill) {
            // Drill Down on the folder: the folder is listed first, then its subtree.
            pExplore->NavigateTo(sFolder);
            if (!QTest::qWaitFor([&] { return !pExplore->IsLoading() && pExplore->ExploreFolder() == sFolder; },
                                 30000)) {
                std::fprintf(stderr, "%s did not list\n", sFolder.c_str());
            }
            bFirst = bDone = false;
            pDrill->SetPressed(true);
            t0 = Clock::now();
            pExplore->OnDrillDown(true);
        } else {
            pExplore->NavigateTo(sFolder);
        }
        if (!QTest::qWaitFor([&] { return bDone; }, 60000)) {
            std::fprintf(stderr, "listing %s did not end\n", sFolder.c_str());
        }
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        if (bDrill) {
            pDrill->SetPressed(false);
            pExplore->OnDrillDown(false);
            if (!QTest::qWaitFor([&] { return !pExplore->IsLoading(); }, 60000)) {
                std::fprintf(stderr, "the folder did not list again\n");
            }
        }
        if (i > 0 && bFirst) {
            fig.arrFirst.push_back(Ms(t0, tFirst));
            fig.arrAll.push_back(Ms(t0, tDone));
        }
    }
    return fig;
}

void Print(const char* pszWhat, const std::string& sFolder, Figures fig)
{
    std::sort(fig.arrFirst.begin(), fig.arrFirst.end());
    std::sort(fig.arrAll.begin(), fig.arrAll.end());
    if (fig.arrAll.empty()) {
        std::printf("%s %s: no figures\n", pszWhat, sFolder.c_str());
        return;
    }
    std::printf("%-6s %-40s %7d rows  first rows painted median %7.1f ms max %7.1f  |  whole list median %7.1f ms "
                "max %7.1f\n",
                pszWhat, sFolder.c_str(), fig.nRows, fig.arrFirst[fig.arrFirst.size() / 2], fig.arrFirst.back(),
                fig.arrAll[fig.arrAll.size() / 2], fig.arrAll.back());
}

} // namespace

int main(int argc, char** argv)
{
    constexpr const char* kUsage = "explore_bench [--files N] [--repeat N] [--drill FOLDER ...]";
    if (zu::bench::WantsHelp(argc, argv, kUsage)) {
        return 0;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int nFiles = 10000, nRepeat = 10;
    std::vector<std::string> arrDrill;
    for (int i = 1; i < argc; ++i) {
        const std::string s = argv[i];
        long long n = 0;
        if (s == "--files" || s == "--repeat") {
            if (!zu::bench::IntArg(argc, argv, i, 1, 100000000, n)) {
                return zu::bench::BadArgs(kUsage, s + " needs a number of at least 1");
            }
            (s == "--files" ? nFiles : nRepeat) = static_cast<int>(n);
        } else if (s == "--drill") {
            const char* psz = zu::bench::Value(argc, argv, i);
            if (psz == nullptr) {
                return zu::bench::BadArgs(kUsage, "--drill needs a folder");
            }
            arrDrill.emplace_back(psz);
        } else {
            return zu::bench::BadArgs(kUsage, "unknown argument " + s);
        }
    }
    if (arrDrill.empty()) {
        arrDrill = {"/usr/include/", "/usr/share/doc/"};
    }
    // A temporary home for the settings, the history and the folder of N files.
    char szHome[] = "/tmp/zu-explore-bench-XXXXXX";
    if (!mkdtemp(szHome)) {
        return 1;
    }
    setenv("ZUFINDER_HOME", szHome, 1);
    setenv("HOME", szHome, 1);
    std::filesystem::create_directories(zu::DataFolder());
    const std::string sFolder = std::string(szHome) + "/many/";
    std::filesystem::create_directories(sFolder);
    const char* arrExts[] = {".txt", ".pdf", ".md", ".cpp", ".h", ".html", ".png", ".log"};
    for (int i = 0; i < nFiles; ++i) {
        std::ofstream(sFolder + "file_" + std::to_string(i) + arrExts[i % 8]) << "x";
    }

    QApplication app(argc, argv);
    CAppSettings settings;
    settings.m_sDBPath = zu::DataFolder();
    settings.m_nMode = 0;
    settings.m_nOptMaxRows2 = 200000;
    MLiteDb db; // explore mode reads the file system, not the index
    CQueryEngine engine;
    {
        CDlgMain dlg;
        dlg.m_pSettings = &settings;
        dlg.m_pLogMgr = &settings;
        dlg.m_pDb = &db;
        dlg.m_pQueryEngine = &engine;
        dlg.Create();
        dlg.resize(1280, 800);
        dlg.show();
        QApplication::processEvents();
        std::printf("load before: %s\n", Load().c_str());
        Print("folder", sFolder, Measure(dlg, sFolder, false, nRepeat));
        for (const std::string& s : arrDrill) {
            Print("drill", s, Measure(dlg, s, true, std::max(1, nRepeat / 3)));
        }
        std::printf("load after: %s\n", Load().c_str());
        dlg.DestroyWindow();
    }
    std::filesystem::remove_all(szHome);
    return 0;
}
