// Pictures of the options dialog for review: with ZU_SCREENSHOT_DIR set, every page of the options and the
// wizard, in the dark and the light theme, is rendered offscreen to "<dir>/config-<page>-<theme>.png".
// Without it the test does nothing.
#include "config/ui/CDlgConfig.h"
#include "config/ui/ConfigUiSupport.h"

#include <gtest/gtest.h>

#include <QPixmap>
#include <QTabWidget>

#include <cstdlib>

namespace {

TEST(ConfigScreenshotTest, EveryPageInBothThemes)
{
    const char* pszDir = std::getenv("ZU_SCREENSHOT_DIR");
    if (!pszDir || !*pszDir) {
        GTEST_SKIP() << "ZU_SCREENSHOT_DIR is not set";
    }
    CZubrick2App app;
    ASSERT_TRUE(zu::test::PrepareConfigApp(app));
    app.m_db.Exec_NoRowCt("INSERT OR IGNORE INTO SettingPath(IdxPath,IncludeFiles) VALUES('/usr/share/doc/',1),"
                          "('/nonexistent/archive/',1),('/usr/share/doc/tmp/',0)");
    const char* arrNames[] = {"general", "system", "domains", "paths", "files", "statistics", "about"};
    for (bool bDark : {true, false}) {
        app.m_Settings.m_bDarkTheme = bDark;
        const std::string sTheme = bDark ? "dark" : "light";
        for (int nTab = 0; nTab < 7; ++nTab) {
            CDlgConfig dlg(nullptr, &app);
            dlg.m_nStartTab = nTab;
            zu::test::WhenShown("DlgConfig", [&](QWidget*) {
                zu::test::WaitFor([&]() { return dlg.IsLoaded(); });
                zu::test::WaitFor([]() { return false; }, 150); // the pages that load when shown
                dlg.grab().save(QString("%1/config-%2-%3.png").arg(pszDir, arrNames[nTab], sTheme.c_str()));
                zu::test::Click(&dlg, 0, "Cancel");
            });
            dlg.DoModal();
        }
        CDlgConfig wizard(nullptr, &app);
        wizard.m_bWizardMode = true;
        zu::test::WhenShown("DlgConfig", [&](QWidget*) {
            zu::test::WaitFor([&]() { return wizard.IsLoaded(); });
            wizard.grab().save(QString("%1/config-wizard-%2.png").arg(pszDir, sTheme.c_str()));
            wizard.EndDialog(IDCANCEL);
        });
        wizard.DoModal();
    }
}

} // namespace
