// The first run offscreen: on an empty data folder the install shows the wizard (the Paths page alone,
// "Next >" and no Cancel), the test answers it with a folder of its own, and the first index covers that
// folder.
#include "app/CAppRoles.h"
#include "app/CZubrick2App.h"
#include "config/ui/CConfigSeams.h"
#include "config/ui/CConfigWizard.h"
#include "config/ui/CDlgConfig.h"
#include "config/ui/CDlgConfigPaths.h"
#include "config/ui/ConfigUiSupport.h"
#include "indexing/ui/CInstallRole.h"
#include "support/InstallFixture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTabBar>
#include <QTabWidget>

#include <cstdlib>
#include <filesystem>

namespace {

using zu::test::Click;
using zu::test::ScopedHome;
using zu::test::WhenShown;

TEST(WizardInstallTest, FirstRunShowsTheWizardAndIndexesTheChosenFolder)
{
    zu::test::TempHome home;
    ScopedHome user(home.Sub("user"));
    zu::test::CorpusFixture corpus(home.Sub("corpus"), 6, 3);
    ASSERT_TRUE(corpus.Build());

    CZubrick2App app;
    ASSERT_NO_FATAL_FAILURE(zu::test::PrepareApp(app));
    ASSERT_TRUE(app.m_db.IsInstallNeeded());

    CAppRoles::Svc().fnConfigWizard = zu::config::RunConfigWizard;
    zu::config::SetWizardOffscreen(true);
    bool bShown = false;
    bool bTabsHidden = false;
    bool bCancelHidden = false;
    std::string sOkText;
    std::vector<std::string> arrDefaults;
    WhenShown("DlgConfig", [&](QWidget* pWnd) {
        auto* pDlg = static_cast<CDlgConfig*>(pWnd);
        bShown = zu::test::WaitFor([&]() { return pDlg->IsLoaded(); });
        bTabsHidden = pDlg->Tabs()->count() == 1 && !pDlg->Tabs()->tabBar()->isVisible();
        bCancelHidden = !pDlg->findChild<QAbstractButton*>("Cancel")->isVisible();
        sOkText = pDlg->findChild<QAbstractButton*>("OK")->text().toStdString();
        for (const CMap_Path::Item* p : pDlg->PagePaths()->Model().m_mapPaths.LiveItems()) {
            if (p->m_bInclude) {
                arrDefaults.push_back(p->m_strPath);
            }
        }
        // The user adds the corpus folder and goes on.
        zu::config::SetNextFolder(corpus.Root());
        Click(pDlg->PagePaths(), 1412);
        Click(pDlg, 0, "OK");
    });
    EXPECT_TRUE(CInstallRole::Install(app, false, true));
    zu::config::SetWizardOffscreen(false);
    CAppRoles::Svc().fnConfigWizard = nullptr;

    EXPECT_TRUE(bShown);
    EXPECT_TRUE(bTabsHidden);
    EXPECT_TRUE(bCancelHidden);
    EXPECT_EQ(sOkText, "Next >");
    std::string sUser = home.Sub("user");
    sUser += sUser.back() == '/' ? "" : "/";
    EXPECT_NE(std::find(arrDefaults.begin(), arrDefaults.end(), sUser), arrDefaults.end()); // the home folder
    MLiteDb& db = app.m_db;
    ASSERT_TRUE(db.IsOpen());
    EXPECT_EQ(db.IndexStatus(), 1);
    // Every file of the chosen folder is in the first index with its words.
    for (int k = 1; k <= corpus.FileCount(); ++k) {
        EXPECT_EQ(zu::test::IndexedWords(db, corpus.FilePath(k)), corpus.ExpectedWords(k)) << corpus.FilePath(k);
    }
    EXPECT_EQ(zu::test::ReadFile(db.ExpFile_BuildPath("SettingPath2.cus")).find(corpus.Root()) == std::string::npos,
              false);
}

} // namespace
