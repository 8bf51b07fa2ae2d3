// The database upkeep's progress seen through the program's progress window.
#include "DbTestSupport.h"

#include "app/CAppDbTasks.h"
#include "app/ui/CDlgDbProgress.h"

#include <gtest/gtest.h>

namespace {

using namespace zu::test;

// The program's progress window (terminal form here, no display) receives the upkeep's lines and bar.
TEST(DbStats, ProgressWindowAdapter)
{
    auto pDb = OpenTestDb();
    ASSERT_TRUE(pDb);
    int nCount = -1;
    CAppDbTasks(pDb.get(), nullptr).CheckDbVersion(false, nCount);
    CDlgProgress dlg;
    CDlgDbProgress progress(dlg);
    CAppDbTasks(pDb.get(), nullptr).UpdateDbStats(&progress, true, false, nCount);
    EXPECT_EQ(dlg.LineText(0), "  Scanning Extensions...");
    EXPECT_EQ(progress.GetPercentComplete(), 40);
}

} // namespace
