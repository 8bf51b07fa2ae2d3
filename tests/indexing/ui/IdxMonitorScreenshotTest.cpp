// Pictures of the AutoIndexer's window for scripts/screenshots.sh: the window in both themes with the
// list of the changes it applied (new files, a rewrite, a rename, a removal). Skipped unless
// ZU_SCREENSHOT_DIR names the folder for the PNGs.
#include "app/ZuMessages.h"
#include "base/db/MLiteDb.h"
#include "indexing/ui/CDlgIdxMonitor.h"
#include "support/CorpusFixture.h"
#include "support/EventLoopWait.h"
#include "support/TempHome.h"

#include <QApplication>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

using zu::test::WaitFor;

TEST(IdxMonitorScreenshotTest, WindowWithItsListInBothThemes)
{
    const char* pszDir = std::getenv("ZU_SCREENSHOT_DIR");
    if (pszDir == nullptr || *pszDir == '\0') {
        GTEST_SKIP() << "ZU_SCREENSHOT_DIR is not set";
    }
    MLiteDb db;
    ASSERT_TRUE(zu::test::OpenNewIndex(db));
    for (bool bDark : {true, false}) {
        const std::string sRoot = std::string(std::getenv("ZUFINDER_HOME")) + (bDark ? "/dark/" : "/light/");
        ASSERT_TRUE(zu::test::WriteFile(sRoot + "notes/meeting.txt", "walrus agenda"));
        ASSERT_TRUE(zu::test::WriteFile(sRoot + "notes/draft.txt", "first draft"));
        ASSERT_TRUE(db.Exec_NoRowCt("DELETE FROM SettingPath"));
        ASSERT_GT(zu::test::IndexFolder(db, sRoot), 0);
        CReindexEnv env;
        env.pDb = &db;
        env.nThreads = 2;
        int64_t nNow = 1000000;
        CDlgIdxMonitor dlg(env, 8192, true, bDark);
        dlg.Engine().SetClock([&] { return nNow; });
        dlg.Create();
        dlg.SendMessage(wm_ShowAutoIndexer, 0, 0);
        QTreeWidget* pList = dlg.List();
        ASSERT_NE(pList, nullptr);
        ASSERT_TRUE(WaitFor([&] { return pList->topLevelItemCount() > 0; }));

        // Each kind of change, settled by the test's clock and applied by the window's tick.
        const std::function<void()> arrChanges[] = {
            [&] {
                for (const char* psz : {"report.txt", "budget.csv", "summary.md"}) {
                    zu::test::WriteFile(sRoot + "notes/" + psz, "quarterly figures");
                }
            },
            [&] { zu::test::WriteFile(sRoot + "notes/meeting.txt", "walrus agenda, minutes added"); },
            [&] { fs::rename(sRoot + "notes/draft.txt", sRoot + "notes/final.txt"); },
            [&] { fs::remove(sRoot + "notes/budget.csv"); },
        };
        for (const auto& fnChange : arrChanges) {
            const int nRows = pList->topLevelItemCount();
            const int64_t nTotal = dlg.Engine().Queue().GetTotal();
            fnChange();
            ASSERT_TRUE(WaitFor([&] { return dlg.Engine().Queue().GetTotal() > nTotal; }));
            // The clock moves on while the window runs, so the burst's later events settle too.
            ASSERT_TRUE(WaitFor([&] {
                nNow += 200;
                return pList->topLevelItemCount() > nRows && dlg.Engine().Queue().GetCount() == 0 &&
                       !dlg.Engine().Handler().HasPending();
            }));
        }
        const std::string sFile = std::string(pszDir) + "/autoindexer-" + (bDark ? "dark" : "light") + ".png";
        EXPECT_TRUE(dlg.grab().save(QString::fromStdString(sFile)));
    }
    db.Close(nullptr, false);
}

} // namespace
