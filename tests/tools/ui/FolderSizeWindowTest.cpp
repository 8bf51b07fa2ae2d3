// The Folder Size window offscreen: a start folder measured at once, the tree and the chart of the
// selected folder, a folder measured before shown again without a walk, Cancel, and pictures of both
// themes for the screenshot script.
#include "support/EventLoopWait.h"
#include "support/TempHome.h"
#include "tools/ui/CDlgToolFolderSize.h"
#include "tools/ui/CPieChartWnd.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using zu::test::WaitFor;

namespace {

std::string Home()
{
    return std::getenv("ZUFINDER_HOME");
}

void WriteBytes(const std::string& sPath, size_t n)
{
    ASSERT_TRUE(zu::test::WriteFile(sPath, std::string(n, 'x')));
}

// root: music 60000 (rock 40000, jazz 20000), docs 30000, tmp 10; 1000 own bytes.
std::string MakeTree(const std::string& sName)
{
    const std::string sRoot = Home() + "/" + sName + "/";
    WriteBytes(sRoot + "music/rock/a.ogg", 40000);
    WriteBytes(sRoot + "music/jazz/b.ogg", 20000);
    WriteBytes(sRoot + "docs/c.pdf", 30000);
    WriteBytes(sRoot + "tmp/d", 10);
    WriteBytes(sRoot + "own.bin", 1000);
    return sRoot;
}

std::vector<std::string> SliceLabels(const CPieChartWnd* pChart)
{
    std::vector<std::string> arr;
    for (const CChartSlice& s : pChart->Slices()) {
        arr.push_back(s.sLabel);
    }
    return arr;
}

TEST(FolderSizeWindowTest, StartFolderIsMeasuredAndChartedBySelection)
{
    const std::string sRoot = MakeTree("data");
    CDlgToolFolderSize dlg(true, sRoot.substr(0, sRoot.size() - 1)); // without its '/'
    dlg.show();
    ASSERT_TRUE(WaitFor([&] { return dlg.IsDone(); }));
    EXPECT_EQ(dlg.RootPath(), sRoot);
    EXPECT_EQ(dlg.RootCombo()->currentText().toStdString(), sRoot);
    EXPECT_EQ(dlg.CalculateButton()->text().toStdString(), "Calculate");
    EXPECT_NE(dlg.InfoText().find("Duration= "), std::string::npos) << dlg.InfoText();
    EXPECT_EQ(dlg.TotalText(), "88.88 KB"); // 91010 bytes
    ASSERT_TRUE(WaitFor([&] { return dlg.ChartPath() == sRoot; }));
    EXPECT_EQ(dlg.Chart()->Title(), "Within " + sRoot);
    // The biggest first; the tiny folder and the own files make up "Others..".
    EXPECT_EQ(SliceLabels(dlg.Chart()), (std::vector<std::string>{"music", "docs", "Others.."}));
    EXPECT_EQ(dlg.Chart()->Slices().back().nBytes, 1010u);
    // The tree: the root, its children by size.
    QTreeWidgetItem* pRoot = dlg.Tree()->topLevelItem(0);
    ASSERT_NE(pRoot, nullptr);
    ASSERT_EQ(pRoot->childCount(), 3);
    EXPECT_EQ(pRoot->child(0)->text(0).toStdString(), "music");

    // A folder without subfolders shows its parent's chart with its own slice drawn out.
    ASSERT_TRUE(dlg.SelectTreeFolder(sRoot + "docs/"));
    ASSERT_TRUE(WaitFor([&] { return dlg.Chart()->SelectedElement() == "docs"; }));
    EXPECT_EQ(dlg.ChartPath(), sRoot);
    // An expanded folder with subfolders gets its own chart.
    ASSERT_TRUE(dlg.SelectTreeFolder(sRoot + "music/"));
    dlg.Tree()->currentItem()->setExpanded(true);
    ASSERT_TRUE(WaitFor([&] { return dlg.ChartPath() == sRoot + "music/"; }));
    EXPECT_EQ(SliceLabels(dlg.Chart()), (std::vector<std::string>{"rock", "jazz"}));

    // Another folder shows the hint until Calculate; coming back shows the measured result at once.
    const std::string sOther = MakeTree("other");
    dlg.SelectFolder(sOther);
    EXPECT_FALSE(dlg.IsDone());
    EXPECT_EQ(dlg.Chart()->Title(), "Press [Calculate] to view folder sizes");
    EXPECT_EQ(dlg.Tree()->topLevelItemCount(), 0);
    dlg.SelectFolder(sRoot);
    EXPECT_TRUE(dlg.IsDone());
    ASSERT_TRUE(WaitFor([&] { return dlg.ChartPath() == sRoot; }));

    // Escape closes.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dlg, &esc);
    EXPECT_FALSE(dlg.isVisible());
}

TEST(FolderSizeWindowTest, CancelEndsTheRunAndAnotherRunCompletes)
{
    const std::string sRoot = Home() + "/wide/";
    for (int i = 0; i < 400; ++i) {
        WriteBytes(sRoot + "d" + std::to_string(i % 40) + "/e" + std::to_string(i) + "/f", 7);
    }
    CDlgToolFolderSize dlg(false, "");
    dlg.show();
    dlg.SelectFolder(sRoot);
    dlg.OnCalculate();
    ASSERT_TRUE(dlg.IsRunning());
    EXPECT_EQ(dlg.CalculateButton()->text().toStdString(), "Cancel");
    EXPECT_FALSE(dlg.RootCombo()->isEnabled());
    dlg.OnCalculate(); // Cancel
    ASSERT_TRUE(WaitFor([&] { return !dlg.IsRunning(); }));
    EXPECT_EQ(dlg.CalculateButton()->text().toStdString(), "Calculate");
    EXPECT_TRUE(dlg.CalculateButton()->isEnabled());
    EXPECT_TRUE(dlg.RootCombo()->isEnabled());
    // Cancelled or (on a fast machine) finished first: either way the next run measures everything.
    dlg.OnCalculate();
    ASSERT_TRUE(WaitFor([&] { return dlg.IsDone() && !dlg.IsRunning(); }));
    EXPECT_TRUE(dlg.Map()->IsComplete());
    uint64_t n = 0;
    ASSERT_TRUE(dlg.Map()->SafeGetEx(sRoot, n));
    EXPECT_EQ(n, 400u * 7);
    EXPECT_EQ(dlg.InfoText().find("cancelled"), std::string::npos);
}

TEST(FolderSizeScreenshotTest, WindowInBothThemes)
{
    const char* pszDir = std::getenv("ZU_SCREENSHOT_DIR");
    if (pszDir == nullptr || *pszDir == '\0') {
        GTEST_SKIP() << "ZU_SCREENSHOT_DIR is not set";
    }
    const std::string sRoot = Home() + "/projects/";
    const struct
    {
        const char* psz;
        size_t n;
    } arrFiles[] = {{"video/a.mkv", 900000}, {"photos/2025/b.jpg", 420000}, {"photos/2026/c.jpg", 260000},
                    {"music/d.ogg", 310000}, {"code/e.cpp", 120000},        {"docs/f.pdf", 80000},
                    {"mail/g.mbox", 45000},  {"notes/h.txt", 9000},         {"tmp/i", 300}};
    for (const auto& f : arrFiles) {
        WriteBytes(sRoot + f.psz, f.n);
    }
    for (bool bDark : {true, false}) {
        CDlgToolFolderSize dlg(bDark, sRoot);
        dlg.resize(1050, 700);
        dlg.show();
        ASSERT_TRUE(WaitFor([&] { return dlg.IsDone() && dlg.ChartPath() == sRoot; }));
        ASSERT_TRUE(dlg.SelectTreeFolder(sRoot + "music/"));
        // The doughnut's animation runs to its end.
        ASSERT_TRUE(WaitFor([&] { return dlg.Chart()->SelectedElement() == "music"; }));
        ASSERT_TRUE(WaitFor([&] { return !dlg.IsAnimating(); }));
        const std::string sFile = std::string(pszDir) + "/foldersize-" + (bDark ? "dark" : "light") + ".png";
        EXPECT_TRUE(dlg.grab().save(QString::fromStdString(sFile)));
        dlg.close();
    }
}

} // namespace
