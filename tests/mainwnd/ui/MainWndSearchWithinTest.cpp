// Search within the listed rows through the main window: the results header's button opens the request
// dialog; a content report opens the viewer tab "Findwell 1" and a compare report "Findwell 2" (one
// numbering); removing the matching rows leaves the others with the filtered status; a cancelled dialog
// changes nothing and gives the window back.
#include "ui/MainWndFixture.h"

#include "kit/KitTestUtil.h"
#include "kit/MListCtrlFiles.h"
#include "kit/MMessageBox.h"
#include "kit/MRegComboStack.h"
#include "kit/ZuPrivateMessages.h"
#include "mainwnd/ui/CSearchWithinRun.h"
#include "support/TempHome.h"
#include "ui/SearchWithinDialog.h"

#include <QComboBox>
#include <QRadioButton>

#include <gtest/gtest.h>

using zu::test::AnswerDialog;
using zu::test::Child;
using zu::test::Content;
using zu::test::MainWndFixture;

TEST(MainWndSearchWithin, ReportsInNumberedTabsAndRemovesMatchingRows)
{
    MainWndFixture fx;
    ASSERT_TRUE(
        fx.BuildIndex({{"one.txt", "alpha beta\n"}, {"two.txt", "alpha gamma\n"}, {"three.txt", "alpha gamma\n"}}));
    CDlgMain& dlg = fx.Open(2);
    ASSERT_TRUE(fx.Search("alpha"));
    ASSERT_EQ(dlg.ResultsList()->GetItemCount(), 3);

    // A cancelled dialog: nothing runs, the window is given back.
    AnswerDialog([](CDlgSearchWithin&) {}, true);
    dlg.SendMessage(WMU_SEARCH_WITHIN, 0, 0);
    ASSERT_NE(dlg.m_pSearchWithin, nullptr);
    EXPECT_EQ(dlg.m_pSearchWithin->ReportCount(), 0);
    EXPECT_TRUE(dlg.ResultsList()->isEnabled());

    // A content report, then a compare report: one numbering.
    AnswerDialog([](CDlgSearchWithin& d) { Content(d, "gamma", 0); });
    dlg.SendMessage(WMU_SEARCH_WITHIN, 0, 0);
    ASSERT_TRUE(zu::test::WaitFor([&] { return !dlg.m_pSearchWithin->IsRunning(); }));
    EXPECT_EQ(dlg.m_pSearchWithin->ReportCount(), 1);
    EXPECT_EQ(dlg.m_pSearchWithin->m_response.m_mapBuckets.at("alpha gamma"), 2);
    AnswerDialog([](CDlgSearchWithin& d) {
        Child<QRadioButton>(d, "modeCompare")->click();
        Child<QComboBox>(d, "dupAction")->setCurrentIndex(0);
    });
    dlg.SendMessage(WMU_SEARCH_WITHIN, 0, 0);
    ASSERT_TRUE(zu::test::WaitFor([&] { return !dlg.m_pSearchWithin->IsRunning(); }));
    EXPECT_EQ(dlg.m_pSearchWithin->ReportCount(), 2);
    EXPECT_EQ(dlg.ResultsList()->GetItemCount(), 3);

    // Keep only the rows that have an identical file: two.txt and three.txt.
    AnswerDialog([](CDlgSearchWithin& d) {
        Child<QRadioButton>(d, "modeCompare")->click();
        Child<QComboBox>(d, "dupAction")->setCurrentIndex(3);
    });
    dlg.SendMessage(WMU_SEARCH_WITHIN, 0, 0);
    ASSERT_TRUE(zu::test::WaitFor([&] { return !dlg.m_pSearchWithin->IsRunning(); }));
    EXPECT_EQ(fx.RowNameSet(), (std::set<std::string>{"three.txt", "two.txt"}));
    EXPECT_EQ(dlg.m_pSearchWithin->ReportCount(), 2); // no report for a filter

    // Remove the matching rows: "three" only in a path.
    AnswerDialog([](CDlgSearchWithin& d) {
        Child<QRadioButton>(d, "modePaths")->click();
        Child<MRegComboStack>(d, "pathSearch")->SetText("docs");
        Child<QComboBox>(d, "pathAction")->setCurrentIndex(2); // non-matching: none
    });
    dlg.SendMessage(WMU_SEARCH_WITHIN, 0, 0);
    EXPECT_EQ(dlg.ResultsList()->GetItemCount(), 2);
    AnswerDialog([](CDlgSearchWithin& d) { Content(d, "gamma", 1); });
    dlg.SendMessage(WMU_SEARCH_WITHIN, 0, 0);
    ASSERT_TRUE(zu::test::WaitFor([&] { return !dlg.m_pSearchWithin->IsRunning(); }));
    EXPECT_EQ(dlg.ResultsList()->GetItemCount(), 0);
    EXPECT_NE(fx.Status().find("Filtered 0"), std::string::npos) << fx.Status();
    EXPECT_TRUE(dlg.ResultsList()->isEnabled());
}

TEST(MainWndSearchWithin, ContentModeWithoutTextKeepsTheDialogOpen)
{
    MainWndFixture fx;
    ASSERT_TRUE(fx.BuildIndex({{"one.txt", "alpha\n"}}));
    CDlgMain& dlg = fx.Open(2);
    ASSERT_TRUE(fx.Search("alpha"));
    MMessageBox::ClearScript();
    MMessageBox::SetNextAnswer(IDOK);
    bool bStillOpen = false;
    AnswerDialog(
        [&](CDlgSearchWithin& d) {
            Content(d, "", 0);
            d.OnOK();
            bStillOpen = d.isVisible();
        },
        true);
    dlg.SendMessage(WMU_SEARCH_WITHIN, 0, 0);
    EXPECT_TRUE(bStillOpen);
    ASSERT_EQ(MMessageBox::ScriptedTexts().size(), 1u);
    EXPECT_EQ(MMessageBox::ScriptedTexts()[0].rfind("The [Search For Text] field must contain text", 0), 0u);
    MMessageBox::ClearScript();
}
