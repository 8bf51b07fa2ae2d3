// The Text Tool offscreen: the action list and the token box, Apply with and without a token, Undo's one
// step back, the counter, Cancel of a running action, the size kept, and each action's output; then the
// checksum dialog's choices per length, its OK, its links, and pictures of both windows in both themes.
#include "base/util/CFileChecksum.h"
#include "support/EventLoopWait.h"
#include "support/TempHome.h"
#include "tools/ui/CDlgToolTextConvert.h"
#include "tools/ui/CDlgVerifyChksum.h"
#include "viewer/ui/CMarkupEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using zu::test::WaitFor;

namespace {

TEST(TextToolWindowTest, ActionsTokenApplyUndoAndCounter)
{
    CDlgToolTextConvert dlg(false);
    dlg.show();
    QTreeWidget* pList = dlg.Actions();
    ASSERT_EQ(pList->topLevelItemCount(), 16);
    std::vector<std::string> arrNames;
    for (int i = 0; i < pList->topLevelItemCount(); ++i) {
        arrNames.push_back(pList->topLevelItem(i)->text(0).toStdString());
    }
    EXPECT_TRUE(std::is_sorted(arrNames.begin(), arrNames.end()));
    EXPECT_EQ(pList->currentItem()->text(0).toStdString(), "Case.MakeLower");
    EXPECT_FALSE(dlg.Token()->isVisible());
    EXPECT_EQ(dlg.CounterText(), "Lines: 1, Characters: 0");

    // Undo before any Apply empties the box.
    dlg.SetInputText("typed");
    EXPECT_EQ(dlg.CounterText(), "Lines: 1, Characters: 5");
    dlg.OnUndo();
    EXPECT_EQ(dlg.InputText(), "");

    // A token action shows the token box; with it empty, Apply changes nothing and points at the box.
    ASSERT_TRUE(dlg.SelectAction(CDlgToolTextConvert::kEatBeforeToken));
    EXPECT_TRUE(dlg.Token()->isVisible());
    dlg.SetInputText("aXbY\ncd");
    dlg.OnApply();
    EXPECT_FALSE(dlg.IsBusy());
    EXPECT_EQ(dlg.InputText(), "aXbY\ncd");
    EXPECT_EQ(dlg.AppliedCount(), 0);

    dlg.Token()->setText("b");
    dlg.OnApply();
    ASSERT_TRUE(WaitFor([&] { return dlg.AppliedCount() == 1; }));
    EXPECT_EQ(dlg.InputText(), "bY\ncd\n\n"); // the line without the token stays whole
    EXPECT_EQ(dlg.CounterText(), "Lines: 4, Characters: 7");

    // Two Applies, then Undo: back to the text between them.
    ASSERT_TRUE(dlg.SelectAction(CDlgToolTextConvert::kMakeUpper));
    EXPECT_FALSE(dlg.Token()->isVisible());
    dlg.OnApply();
    ASSERT_TRUE(WaitFor([&] { return dlg.AppliedCount() == 2; }));
    EXPECT_EQ(dlg.InputText(), "BY\nCD\n\n");
    dlg.OnUndo();
    EXPECT_EQ(dlg.InputText(), "bY\ncd\n\n");
    dlg.OnUndo(); // one step only
    EXPECT_EQ(dlg.InputText(), "bY\ncd\n\n");

    // Enter on a row applies it; Escape closes.
    ASSERT_TRUE(dlg.SelectAction(CDlgToolTextConvert::kReverseByLine));
    pList->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(pList, &enter);
    ASSERT_TRUE(WaitFor([&] { return dlg.AppliedCount() == 3; }));
    EXPECT_EQ(dlg.InputText(), "Yb\ndc\n\n");
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dlg, &esc);
    EXPECT_FALSE(dlg.isVisible());
}

TEST(TextToolWindowTest, CancelDropsTheResultAndTheSizeIsKept)
{
    {
        CDlgToolTextConvert dlg(true);
        dlg.show();
        dlg.resize(700, 480);
        ASSERT_TRUE(dlg.SelectAction(CDlgToolTextConvert::kSortLines));
        dlg.SetInputText("b\na\n");
        dlg.OnApply();
        EXPECT_TRUE(dlg.IsBusy());
        EXPECT_TRUE(dlg.Input()->isReadOnly());
        dlg.OnApply(); // Cancel
        EXPECT_FALSE(dlg.IsBusy());
        EXPECT_FALSE(dlg.Input()->isReadOnly());
        // The worker's result comes and is dropped.
        dlg.SelectAction(CDlgToolTextConvert::kMakeUpper);
        dlg.OnApply();
        ASSERT_TRUE(WaitFor([&] { return dlg.AppliedCount() == 1; }));
        EXPECT_EQ(dlg.InputText(), "B\nA\n");
        dlg.close();
    }
    CDlgToolTextConvert again(true);
    again.show();
    EXPECT_EQ(again.size(), QSize(700, 480));
}

TEST(TextToolWindowTest, EachActionsOutput)
{
    setenv("ZU_TEXT_TOOL_TEST", "value of it", 1);
    const struct
    {
        int nAction;
        const char* pszIn;
        const char* pszToken;
        const char* pszOut;
    } arrCases[] = {
        {CDlgToolTextConvert::kMakeLower, "\xC3\x89t\xC3\xA9 ABC", "", "\xC3\xA9t\xC3\xA9 abc"},
        {CDlgToolTextConvert::kMakeUpper, "\xC3\xA9t\xC3\xA9 abc", "", "\xC3\x89T\xC3\x89 ABC"},
        {CDlgToolTextConvert::kMakeRandom, "hello", "", "hElLo"},
        {CDlgToolTextConvert::kReverse, "abc\ndef", "", "fed\ncba"},
        {CDlgToolTextConvert::kReverseByLine, "abc\ndef", "", "cba\nfed"},
        {CDlgToolTextConvert::kEnvironment, "ZU_TEXT_TOOL_TEST", "", "value of it"},
        {CDlgToolTextConvert::kEnvironment, "ZU_TEXT_TOOL_NOT_SET", "", ""},
        {CDlgToolTextConvert::kSortLines, "b\nA\n\nc", "", "    A\n    b\n    c\n\n"},
        {CDlgToolTextConvert::kFrequency, "b\na\nB\n", "", "    2-b\n    1-a\n\n"},
        {CDlgToolTextConvert::kStatistics, "Two words\nand two", "",
         "Lines: 2\nWords: 4\nDistinct words: 3\nCharacters: 17\nCharacters (no blanks): 14\nBytes: 17\n"},
        {CDlgToolTextConvert::kPirate, "Hi, there", "", "Ahoy,thre"},
        {CDlgToolTextConvert::kTrimLines, "  a \n\n b", "", "a\nb\n\n"},
        {CDlgToolTextConvert::kEatLeftMost, "xa\nb", "", "a\n\n"},
        {CDlgToolTextConvert::kEatBeforeToken, "aXbY\ncd", "b", "bY\ncd\n\n"},
        {CDlgToolTextConvert::kEatAfterToken, "aXbY\ncd", "b", "aXb\ncd\n\n"},
        {CDlgToolTextConvert::kDeleteLacking, "ab\n\ncd", "b", "ab\n\n"},
        {CDlgToolTextConvert::kDeleteHaving, "ab\n\ncd", "b", "\ncd\n\n"},
        {CDlgToolTextConvert::kEatBeforeToken, "a b c", " ", " b c\n\n"}, // a blank is a token too
    };
    for (const auto& c : arrCases) {
        EXPECT_EQ(CDlgToolTextConvert::Convert(c.nAction, c.pszIn, c.pszToken), c.pszOut) << c.nAction;
    }
    unsetenv("ZU_TEXT_TOOL_TEST");
}

TEST(VerifyChksumTest, ChoicesFollowTheLength)
{
    CDlgVerifyChksum dlg(false);
    dlg.show();
    EXPECT_TRUE(dlg.OkButton()->isEnabled()); // until the first change
    EXPECT_FALSE(dlg.Hash()->isVisible());
    auto entries = [&] {
        std::vector<std::string> arr;
        for (int i = 0; i < dlg.Hash()->count(); ++i) {
            arr.push_back(dlg.Hash()->itemText(i).toStdString());
        }
        return arr;
    };
    using V = std::vector<std::string>;
    dlg.Checksum()->setText(QString(64, 'a'));
    EXPECT_EQ(entries(), (V{"GOST", "SHA2-256"}));
    EXPECT_EQ(dlg.Hash()->currentText().toStdString(), "SHA2-256");
    EXPECT_TRUE(dlg.OkButton()->isEnabled());
    dlg.Hash()->hidePopup();
    dlg.Checksum()->setText(QString(32, 'b'));
    EXPECT_EQ(entries(), (V{"MD2", "MD4", "MD5"}));
    EXPECT_EQ(dlg.Hash()->currentText().toStdString(), "MD5");
    dlg.Hash()->hidePopup();
    dlg.Checksum()->setText("ab cd ef 01");
    EXPECT_EQ(entries(), (V{"CRC32"}));
    EXPECT_TRUE(dlg.OkButton()->isEnabled());
    dlg.Checksum()->setText("0123456789");
    EXPECT_EQ(entries(), (V{"Unknown_10"}));
    EXPECT_FALSE(dlg.OkButton()->isEnabled());
    dlg.Checksum()->setText("");
    EXPECT_FALSE(dlg.Hash()->isVisible());
    EXPECT_FALSE(dlg.OkButton()->isEnabled());

    dlg.Checksum()->setText("90015098 3cd24fb0 d6963f7d 28e17f72");
    dlg.Hash()->hidePopup();
    dlg.Hash()->setCurrentIndex(1); // MD4
    dlg.OkButton()->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_sChecksum, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(dlg.m_nHashId, CFileChecksum::kMd4);
}

TEST(VerifyChksumTest, OkAtOnceAndOverviewLinks)
{
    std::vector<std::string> arrOpened;
    auto fnOld = CDlgVerifyChksum::s_fnOpenLink;
    CDlgVerifyChksum::s_fnOpenLink = [&](const std::string& s) { arrOpened.push_back(s); };
    {
        CDlgVerifyChksum dlg(true);
        dlg.m_sOverview = "File: /tmp/a b.txt\nSize: 3 <bytes>";
        dlg.m_sHyperWords = "/tmp/a b.txt\n";
        dlg.show();
        const QString sHtml = dlg.Overview()->toHtml();
        EXPECT_TRUE(sHtml.contains("&lt;bytes&gt;")) << sHtml.toStdString();
        EXPECT_TRUE(sHtml.contains("<a href=\"file:///tmp/a")) << sHtml.toStdString();
        emit dlg.Overview()->anchorClicked(QUrl::fromLocalFile("/tmp/a b.txt"));
        EXPECT_EQ(arrOpened, std::vector<std::string>{"/tmp/a b.txt"});
        dlg.OkButton()->click();
        EXPECT_EQ(dlg.m_sChecksum, "");
        EXPECT_EQ(dlg.m_nHashId, -1);
    }
    CDlgVerifyChksum::s_fnOpenLink = fnOld;
}

TEST(TextToolScreenshotTest, WindowsInBothThemes)
{
    const char* pszDir = std::getenv("ZU_SCREENSHOT_DIR");
    if (pszDir == nullptr || *pszDir == '\0') {
        GTEST_SKIP() << "ZU_SCREENSHOT_DIR is not set";
    }
    for (bool bDark : {true, false}) {
        const std::string sTheme = bDark ? "dark" : "light";
        {
            CDlgToolTextConvert dlg(bDark);
            dlg.resize(900, 560);
            dlg.show();
            dlg.SetInputText("error: disk full\nwarning: low memory\nerror: disk full\ninfo: started\n"
                             "error: disk full\nwarning: low memory\n");
            dlg.SelectAction(CDlgToolTextConvert::kEatAfterToken);
            dlg.Token()->setText(":");
            QApplication::processEvents();
            EXPECT_TRUE(dlg.grab().save(QString::fromStdString(std::string(pszDir) + "/texttool-" + sTheme + ".png")));
        }
        {
            CDlgVerifyChksum dlg(bDark);
            dlg.m_crOverviewBk = bDark ? QColor(7, 7, 7) : QColor(248, 253, 255);
            dlg.m_sOverview = "File:      /home/user/Downloads/setup-image.iso\nSize:      734,003,200 bytes\n"
                              "Modified:  2026-12-18 09:41\n";
            dlg.m_sHyperWords = "/home/user/Downloads/setup-image.iso";
            dlg.resize(560, 340);
            dlg.show();
            dlg.Checksum()->setText("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
            dlg.Hash()->hidePopup();
            QApplication::processEvents();
            EXPECT_TRUE(dlg.grab().save(QString::fromStdString(std::string(pszDir) + "/checksum-" + sTheme + ".png")));
        }
    }
}

} // namespace
