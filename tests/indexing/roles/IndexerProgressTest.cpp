// The command-line re-index reports to the kit's progress window; without a display that is the terminal
// form: the caption, a progress line and the final text.
#include "base/db/MLiteDb.h"
#include "base/log/CLogMgr.h"
#include "indexing/CReindexCommand.h"
#include "indexing/ui/CIndexProgressDlg.h"
#include "kit/CDlgProgress.h"
#include "platform/CNamedMutex.h"
#include "platform/ZuPaths.h"
#include "support/CorpusFixture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(IndexerProgressTest, TheCommandLineReindexShowsItsProgressInTheTerminal)
{
    const std::string sRoot = std::string(getenv("ZUFINDER_HOME")) + "/corpus/";
    zu::test::CorpusFixture corpus(sRoot, 12, 4);
    ASSERT_TRUE(corpus.Build());
    MLiteDb db;
    ASSERT_TRUE(zu::test::OpenNewIndex(db));
    ASSERT_TRUE(db.Add_SettingPath(sRoot, true));
    CReindexEnv env;
    env.pDb = &db;
    env.nThreads = 2;
    CNamedMutex mutex("AppExe__Zu-Finder 26.0-Indexing");
    env.pIndexingMutex = &mutex;

    std::ostringstream out;
    CDlgProgress dlg;
    dlg.SetTerminal(&out, false);
    dlg.Init6(false, 0, true, 17, true, true, false, false, nullptr);
    CIndexProgressDlg progress(&dlg);
    bool bExitNow = true;
    EXPECT_EQ(RunCommandLineReindex("", env, &progress, bExitNow), kReindexExitOk);
    EXPECT_FALSE(bExitNow);
    const std::string sText = out.str();
    EXPECT_NE(sText.find("Zu-Finder 26.0 - Preparing..."), std::string::npos) << sText;
    EXPECT_NE(sText.find("Completed"), std::string::npos) << sText;
    EXPECT_TRUE(dlg.IsStopped());

    // A cancel in the display cancels the pass.
    CDlgProgress dlg2;
    std::ostringstream out2;
    dlg2.SetTerminal(&out2, false);
    dlg2.Init6(false, 0, true, 17, true, true, false, false, nullptr);
    dlg2.RequestCancel();
    CIndexProgressDlg progress2(&dlg2);
    EXPECT_EQ(RunCommandLineReindex("", env, &progress2, bExitNow), kReindexExitCancelled);
}

} // namespace
