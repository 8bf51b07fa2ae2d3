// The shared window helpers: the options pages' title bands and the one close handler.
#include "app/ui/ZuSharedHelpers.h"

#include "kit/MDialog.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// A Qt application for the widgets of one test (offscreen: no display needed).
class StartupHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (!QCoreApplication::instance()) {
            m_pApp = std::make_unique<QApplication>(m_nArgc, m_arrArgv);
        }
    }
    void TearDown() override { m_pApp.reset(); }

private:
    int m_nArgc = 1;
    char m_szName[10] = "app_tests";
    char* m_arrArgv[2] = {m_szName, nullptr};
    std::unique_ptr<QApplication> m_pApp;
};

TEST_F(StartupHelpersTest, PageTitleBandsAroundTheReferenceWindow)
{
    QWidget page;
    QLabel title(&page);
    QLabel ref(&page);
    QLabel subtitle(&page);
    ref.setGeometry(100, 50, 200, 20); // (100, 50)-(300, 70)
    zu::SetPageTitleFonts(&title, &ref, &subtitle);
    EXPECT_EQ(title.geometry(), QRect(82, 31, 218, 19));     // (82, 31)-(300, 50)
    EXPECT_EQ(subtitle.geometry(), QRect(100, 70, 200, 19)); // (100, 70)-(300, 89)
    EXPECT_DOUBLE_EQ(title.font().pointSizeF(), 10.1);
    EXPECT_DOUBLE_EQ(subtitle.font().pointSizeF(), 8.7);
    zu::SetPageTitleFonts(nullptr, nullptr, nullptr); // nothing to place
}

class CCancelDlg : public MDialog
{
public:
    int m_nCancels = 0;

    // Ties Cancel to the shared handler, as the options dialog does.
    void OnClose() { zu::OnBnClickedX(*this); }

protected:
    void BuildMessageMap(MMessageMap& map) override
    {
        MDialog::BuildMessageMap(map);
        map.Clicked(IDCANCEL, &CCancelDlg::OnClose).Clicked(1550, &CCancelDlg::OnClose);
    }
    void OnCancel() override { ++m_nCancels; } // stays open
};

TEST_F(StartupHelpersTest, CloseHandlerRunsTheDialogsOwnCancel)
{
    CCancelDlg dlg;
    EXPECT_TRUE(dlg.NotifyCommand(1550, BN_CLICKED));
    EXPECT_EQ(dlg.m_nCancels, 1);
    EXPECT_TRUE(dlg.NotifyCommand(IDCANCEL, BN_CLICKED)); // no loop back through the map
    EXPECT_EQ(dlg.m_nCancels, 2);
}

} // namespace
