// The tool windows' shared pin menu: every tool window has the button; "Always on Top" keeps the window
// shown and its modal run going while it switches, pins at the window's opacity and unpins opaque, and
// an opacity step sets that opacity.
#include "kit/CPinMenu.h"
#include "support/EventLoopWait.h"
#include "tools/ui/CDlgAnalysis.h"
#include "tools/ui/CDlgSearchWithin.h"
#include "tools/ui/CDlgToolFileAnalyzer.h"
#include "tools/ui/CDlgToolFileTypes.h"
#include "tools/ui/CDlgToolFindDups.h"
#include "tools/ui/CDlgToolFolderSize.h"
#include "tools/ui/CDlgToolTextConvert.h"

#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs fn as the answer of the next pin menu and returns the items it was offered.
std::vector<CPinMenu::Item> Choose(QToolButton* pButton, int nCmd)
{
    std::vector<CPinMenu::Item> arrShown;
    CPinMenu::s_fnChoose = [&](const std::vector<CPinMenu::Item>& arr) {
        arrShown = arr;
        return nCmd;
    };
    pButton->click();
    CPinMenu::s_fnChoose = nullptr;
    return arrShown;
}

} // namespace

TEST(PinMenuTest, EveryToolWindowHasThePinMenu)
{
    std::vector<std::unique_ptr<MDialog>> arrDialogs;
    arrDialogs.push_back(std::make_unique<CDlgAnalysis>());
    arrDialogs.push_back(std::make_unique<CDlgSearchWithin>(false));
    arrDialogs.push_back(std::make_unique<CDlgToolFileAnalyzer>(false, ""));
    arrDialogs.push_back(std::make_unique<CDlgToolFileTypes>(false, ""));
    arrDialogs.push_back(std::make_unique<CDlgToolFindDups>(false, ""));
    arrDialogs.push_back(std::make_unique<CDlgToolFolderSize>(false, ""));
    arrDialogs.push_back(std::make_unique<CDlgToolTextConvert>(false));
    for (auto& pDlg : arrDialogs) {
        pDlg->Create();
        auto* pButton = pDlg->findChild<QToolButton*>("BtnPin");
        ASSERT_NE(pButton, nullptr) << pDlg->objectName().toStdString();
        EXPECT_EQ(pDlg->GetDlgItem(CPinMenu::kIdPin), pButton);
    }
}

TEST(PinMenuTest, PinningKeepsTheModalRunAndSetsTopMostAndOpacity)
{
    CDlgToolTextConvert dlg(false);
    std::vector<std::string> arrSteps;
    QTimer::singleShot(0, &dlg, [&] {
        auto* pButton = dlg.findChild<QToolButton*>("BtnPin");
        const auto arrItems = Choose(pButton, CPinMenu::kCmdTopMost);
        ASSERT_EQ(arrItems.size(), 14u); // "Always on Top", a separator, 45% .. 100%
        EXPECT_EQ(arrItems[0].sText, "Always on Top");
        EXPECT_FALSE(arrItems[0].bChecked);
        EXPECT_EQ(arrItems.back().sText, "100%");
        EXPECT_TRUE(arrItems.back().bChecked);
        EXPECT_TRUE(dlg.IsTopMost());
        EXPECT_TRUE(dlg.isVisible()); // the switch did not hide the window, so its modal run goes on
        EXPECT_NEAR(dlg.windowOpacity(), 0.85, 0.01);
        arrSteps.push_back("pinned");
        const auto arrAgain = Choose(pButton, CPinMenu::kCmdOpacityFirst + 60);
        EXPECT_TRUE(arrAgain[0].bChecked);
        EXPECT_NEAR(dlg.windowOpacity(), 0.60, 0.01);
        Choose(pButton, CPinMenu::kCmdTopMost); // unpinned: opaque again
        EXPECT_FALSE(dlg.IsTopMost());
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_NEAR(dlg.windowOpacity(), 1.0, 0.01);
        Choose(pButton, 0); // dismissed: nothing changes
        EXPECT_FALSE(dlg.IsTopMost());
        arrSteps.push_back("unpinned");
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(arrSteps, (std::vector<std::string>{"pinned", "unpinned"}));
}
