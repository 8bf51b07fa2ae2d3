// The File Duplicates window offscreen: a run over a small tree fills the tree and the statistics; Delete
// Selected, Keep Selected and Auto Cleanup move files to a Trash inside the test's home and keep the tree
// and the statistics in step; Cancel during a run; the Results Report's text.
#include "kit/CDlgProgress.h"
#include "kit/MMessageBox.h"
#include "support/EventLoopWait.h"
#include "support/TempHome.h"
#include "tools/ui/CDlgToolFindDups.h"
#include "viewer/ui/CFileViewer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTreeWidget>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// ZUFINDER_HOME must be set here too, as a null pointer cannot become a std::string.
std::string Home()
{
    return std::getenv("ZUFINDER_HOME");
}

// XDG_DATA_HOME (the Trash's home) inside the test's temporary home while the fixture lives.
class FindDupsWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("XDG_DATA_HOME", (Home() + "/data").c_str(), 1);
        // Trashed files land in Trash/files under XDG_DATA_HOME, the layout of the freedesktop
        // Trash.
        m_sTrash = Home() + "/data/Trash/files/";
        m_sRoot = Home() + "/tree/";
        // Three copies of a larger file, two of a smaller one, one file of its own.
        for (const char* p : {"big.bin", "sub/big.bin", "sub/deep/big.bin"}) {
            // A fatal failure in SetUp keeps the test body from running, so no test works on half
            // a tree.
            ASSERT_TRUE(zu::test::WriteFile(m_sRoot + p, std::string(5000, 'B')));
        }
        ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "small1.txt", "small text"));
        ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "sub/small2.txt", "small text"));
        ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "alone.txt", "something else"));
        // Records the program and its first argument in one string, for example "xdg-open " and a
        // path, and starts nothing.
        CDlgToolFindDups::s_fnLaunch = [this](const std::string& sProgram, const std::vector<std::string>& arrArgs) {
            m_arrLaunched.push_back(sProgram + " " + (arrArgs.empty() ? "" : arrArgs[0]));
        };
        CDlgToolFindDups::s_sReportFolder = Home();
        MMessageBox::ClearScript();
    }
    void TearDown() override
    {
        ::unsetenv("XDG_DATA_HOME");
        // The cancel test's hook refers to that test's local variables. It is dropped here, where
        // it also happens after a failed assertion, so that no later run calls it.
        CDlgToolFindDups::s_fnBeforeRun = nullptr;
        MMessageBox::ClearScript();
    }

    // A shown dialog after a finished run over the fixture.
    std::unique_ptr<CDlgToolFindDups> RunDialog()
    {
        // With an empty start path the dialog waits for OnFindDuplicates, so the path can be set
        // first.
        auto p = std::make_unique<CDlgToolFindDups>(false, "");
        p->Create();
        p->show();
        p->SetPathText(m_sRoot);
        p->OnFindDuplicates();
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(zu::test::WaitFor([&] { return p->RunCount() == 1; }));
        return p;
    }

    std::string m_sRoot, m_sTrash;
    std::vector<std::string> m_arrLaunched;
};

TEST_F(FindDupsWindowTest, RunFillsTheTreeLargestWasteFirst)
{
    auto pDlg = RunDialog();
    QTreeWidget* pTree = pDlg->Tree();
    ASSERT_EQ(pTree->topLevelItemCount(), 2);
    EXPECT_EQ(pTree->topLevelItem(0)->childCount(), 3);
    EXPECT_EQ(pTree->topLevelItem(0)->text(CDlgToolFindDups::kColCount).toStdString(), "3");
    // Wasted space leaves one copy out: (3 - 1) * 5000 = 10000 bytes, which is 9.77 KB. The small
    // group wastes only 10 bytes and therefore comes second.
    EXPECT_EQ(pTree->topLevelItem(0)->text(CDlgToolFindDups::kColWasted).toStdString(), "9.77 KB");
    EXPECT_EQ(pTree->topLevelItem(1)->childCount(), 2);
    EXPECT_EQ(pDlg->StatText(CDlgToolFindDups::IDC_TOTAL_FILES), "6");
    // Duplicates are the copies beyond the first of each group: 2 + 1 = 3. The other 3 of the 6
    // files are one for each different content, with alone.txt among them.
    EXPECT_EQ(pDlg->StatText(CDlgToolFindDups::IDC_DUPLICATE), "3");
    EXPECT_EQ(pDlg->StatText(CDlgToolFindDups::IDC_UNIQUE), "3");
    EXPECT_NE(pDlg->StatText(CDlgToolFindDups::IDC_EXTRA).find("Binary Compared"), std::string::npos);
    // The first group's first file is selected; the report follows the help text.
    ASSERT_NE(pTree->currentItem(), nullptr);
    EXPECT_EQ(pTree->currentItem()->parent(), pTree->topLevelItem(0));
    const std::string sReport = pDlg->ReportText();
    // rfind with position 0 can match only at the start, so this means "begins with".
    EXPECT_EQ(sReport.rfind("How this works:", 0), 0u);
    EXPECT_NE(sReport.find("Locked Files Count=0"), std::string::npos);
    EXPECT_NE(sReport.find("Verification Notes\n(Skipped)"), std::string::npos);

    // The report export: a group line with every column (the empty checksum last), then the files.
    const std::string sText = pDlg->ResultsReportText();
    // The fields are name, size (5000 bytes are 4.88 KB), count and wasted space; the comma at the
    // end stands before the empty checksum. Each path follows on a line of its own, indented by
    // three blanks.
    EXPECT_EQ(sText.rfind("big.bin,4.88 KB,3,9.77 KB,\n   " + m_sRoot, 0), 0u) << sText;
    pDlg->ExportResultsReport();
    ASSERT_FALSE(pDlg->LastReportFile().empty());
    EXPECT_EQ(zu::test::ReadFile(pDlg->LastReportFile()), sText);
    // Exactly one launch: the run itself opens nothing, only the export does.
    ASSERT_EQ(m_arrLaunched.size(), 1u);
    EXPECT_EQ(m_arrLaunched[0], "xdg-open " + pDlg->LastReportFile());
}

TEST_F(FindDupsWindowTest, ViewerNextAndPreviousWalkThroughTheGroups)
{
    auto pDlg = RunDialog();
    QTreeWidget* pTree = pDlg->Tree();
    QTreeWidgetItem* pBig = pTree->topLevelItem(0);
    QTreeWidgetItem* pSmall = pTree->topLevelItem(1);
    // The walk below counts from this file; with another start every expected step would be off.
    ASSERT_EQ(pTree->currentItem(), pBig->child(0));
    const struct
    {
        WPARAM wDir; // 1 next, 0 previous
        QTreeWidgetItem* pWant;
    } arrSteps[] = {{1, pBig->child(1)},   {1, pBig->child(2)},   {1, pSmall->child(0)},
                    {1, pSmall->child(1)}, {1, pSmall->child(1)}, // the last file: a beep, no move
                    {0, pSmall->child(0)}, {0, pBig->child(0)},   // back into a group: its first file
                    {0, pBig->child(0)}};
    int i = 0;
    for (const auto& step : arrSteps) {
        // The selection is read right after the call, so the handler has to move it before
        // SendMessage returns.
        pDlg->SendMessage(WMU_VIEWER_NEXTFILE, step.wDir, 0);
        EXPECT_EQ(pTree->currentItem(), step.pWant) << "step " << i++;
    }
}

TEST_F(FindDupsWindowTest, DeleteSelectedMovesOneFileToTheTrash)
{
    auto pDlg = RunDialog();
    QTreeWidget* pTree = pDlg->Tree();
    // One of three: the group stays with two files and one file's wasted space.
    QTreeWidgetItem* pBig = pTree->topLevelItem(0);
    // The path is read before the delete, because the row goes away together with its file.
    const std::string sFirst = pBig->child(0)->text(0).toStdString();
    pTree->setCurrentItem(pBig->child(0));
    pDlg->OnDeleteSelected();
    EXPECT_FALSE(fs::exists(sFirst));
    // The name is unchanged as this is the first big.bin in this Trash; a second one would need
    // another name.
    EXPECT_TRUE(fs::exists(m_sTrash + fs::path(sFirst).filename().string()));
    ASSERT_EQ(pTree->topLevelItemCount(), 2);
    // The group row is updated in place and not rebuilt, so pBig still points to a living item.
    EXPECT_EQ(pBig->childCount(), 2);
    EXPECT_EQ(pBig->text(CDlgToolFindDups::kColCount).toStdString(), "2");
    // Two copies are left, so one is wasted: (2 - 1) * 5000 bytes are 4.88 KB, and the duplicates
    // of the whole tree drop from 3 to 2.
    EXPECT_EQ(pBig->text(CDlgToolFindDups::kColWasted).toStdString(), "4.88 KB");
    EXPECT_EQ(pDlg->StatText(CDlgToolFindDups::IDC_DUPLICATE), "2");

    // One of two: the whole group goes and the next group's first file is selected.
    QTreeWidgetItem* pSmall = pTree->topLevelItem(1);
    // A single remaining file has no duplicate, so its group row is removed with it. pBig must not
    // be used after this delete.
    pTree->setCurrentItem(pBig->child(1));
    pDlg->OnDeleteSelected();
    ASSERT_EQ(pTree->topLevelItemCount(), 1);
    // The small group moves up from index 1 to 0 but stays the same item, which the pointer taken
    // before the delete shows.
    EXPECT_EQ(pTree->topLevelItem(0), pSmall);
    EXPECT_EQ(pTree->currentItem(), pSmall->child(0));
    EXPECT_EQ(pDlg->StatText(CDlgToolFindDups::IDC_DUPLICATE), "1");
    // 10 wasted bytes are 0.0098 KB, shown rounded to two places.
    EXPECT_EQ(pDlg->StatText(CDlgToolFindDups::IDC_WASTED), "0.01 KB");

    // A group row: nothing happens.
    pTree->setCurrentItem(pSmall);
    pDlg->OnDeleteSelected();
    EXPECT_EQ(pSmall->childCount(), 2);
}

TEST_F(FindDupsWindowTest, AutoCleanupKeepsTheFirstFileOfEachGroup)
{
    auto pDlg = RunDialog();
    QTreeWidget* pTree = pDlg->Tree();
    // The paths to keep are read now, since the cleanup empties the tree of its groups.
    const std::string sKeepBig = pTree->topLevelItem(0)->child(0)->text(0).toStdString();
    const std::string sKeepSmall = pTree->topLevelItem(1)->child(0)->text(0).toStdString();
    // The answer has to be waiting before StartCleanup asks its question. With true the cleanup
    // covers all groups, with false only the group of the current row.
    MMessageBox::SetNextAnswer(IDYES);
    pDlg->StartCleanup(true);
    ASSERT_EQ(MMessageBox::ScriptedTexts().size(), 1u);
    EXPECT_EQ(MMessageBox::ScriptedTexts()[0],
              "Keep the *first* file in *each* group, and Delete the rest? (2 Groups total)");
    // The cleanup goes on after StartCleanup has returned, so files and tree are checked only when
    // it has ended.
    ASSERT_TRUE(zu::test::WaitFor([&] { return !pDlg->CleanupRunning(); }));
    EXPECT_TRUE(fs::exists(sKeepBig));
    EXPECT_TRUE(fs::exists(sKeepSmall));
    size_t nInTrash = 0;
    // Entries are counted and names left alone: both trashed copies of the big file are called
    // big.bin, so they cannot both keep that name. Expected are 2 + 1 = 3.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(m_sTrash)) {
        ++nInTrash;
    }
    EXPECT_EQ(nInTrash, 3u);
    // A tree without groups is not empty but holds one row with a message.
    ASSERT_EQ(pTree->topLevelItemCount(), 1);
    EXPECT_EQ(pTree->topLevelItem(0)->text(0).toStdString(), "Path Contains No Duplicates.");
    EXPECT_EQ(pDlg->StatText(CDlgToolFindDups::IDC_DUPLICATE), "0");
    EXPECT_FALSE(pDlg->IsBusy());
}

TEST_F(FindDupsWindowTest, KeepSelectedOnAGroupRowKeepsItsFirstFileAndNoSaysNo)
{
    auto pDlg = RunDialog();
    QTreeWidget* pTree = pDlg->Tree();
    QTreeWidgetItem* pBig = pTree->topLevelItem(0);
    const std::string sKeep = pBig->child(0)->text(0).toStdString();
    const std::string sOther = pBig->child(1)->text(0).toStdString();

    // The group row itself is current, not a file, so the cleanup has to settle on the group's
    // first file as the one to keep.
    pTree->setCurrentItem(pBig);
    MMessageBox::SetNextAnswer(IDNO);
    pDlg->StartCleanup(false);
    EXPECT_EQ(MMessageBox::ScriptedTexts().back(), "Keep the *selected* file in *this* group, and Delete the rest? ");
    // After No the cleanup must not have started at all, so there is nothing to wait for.
    EXPECT_FALSE(pDlg->CleanupRunning());
    EXPECT_TRUE(fs::exists(sOther));

    // Selected again so that the second call does not depend on what the refused one left as the
    // current row.
    pTree->setCurrentItem(pBig);
    MMessageBox::SetNextAnswer(IDYES);
    pDlg->StartCleanup(false);
    ASSERT_TRUE(zu::test::WaitFor([&] { return !pDlg->CleanupRunning(); }));
    EXPECT_TRUE(fs::exists(sKeep));
    EXPECT_FALSE(fs::exists(sOther));
    ASSERT_EQ(pTree->topLevelItemCount(), 1); // the small group is left
    EXPECT_EQ(pTree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(pDlg->StatText(CDlgToolFindDups::IDC_DUPLICATE), "1");
}

TEST_F(FindDupsWindowTest, CancelDuringARunLeavesOneRowAndEnablesTheWindow)
{
    // Atomic because the hook and the test run on different threads: bHeld tells the test that the
    // run has reached the hook, bRelease lets it go on.
    std::atomic<bool> bHeld{false}, bRelease{false};
    CDlgToolFindDups::s_fnBeforeRun = [&] {
        bHeld = true;
        // Holds the run here until the test has cancelled it. On the window's own thread this loop
        // would never end, as OnFindDuplicates could not return to set bRelease.
        while (!bRelease) {
            std::this_thread::yield();
        }
    };
    CDlgToolFindDups dlg(true, "");
    dlg.Create();
    dlg.show();
    dlg.SetPathText(m_sRoot);
    dlg.OnFindDuplicates();
    EXPECT_TRUE(dlg.IsBusy());
    // Without this wait the cancel could come before the run has reached the hook.
    ASSERT_TRUE(zu::test::WaitFor([&] { return bHeld.load(); }));
    ASSERT_NE(dlg.Progress(), nullptr);
    // Cancel first, release second: the other way round, the run over this small tree could finish
    // before the request arrives.
    dlg.Progress()->RequestCancel();
    bRelease = true;
    // A cancelled run is counted like a finished one, so the same wait serves both.
    ASSERT_TRUE(zu::test::WaitFor([&] { return dlg.RunCount() == 1; }));
    ASSERT_EQ(dlg.Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(dlg.Tree()->topLevelItem(0)->text(0).toStdString(), "Canceled by user");
    EXPECT_FALSE(dlg.IsBusy());
    // The progress window exists only during a run; Progress() is null again afterwards.
    EXPECT_EQ(dlg.Progress(), nullptr);
    EXPECT_TRUE(fs::exists(m_sRoot + "big.bin"));
}

// The screenshot script runs the tests named *ScreenshotTest.
class FindDupsScreenshotTest : public FindDupsWindowTest
{
};

TEST_F(FindDupsScreenshotTest, WindowInBothThemes)
{
    const char* pszDir = std::getenv("ZU_SCREENSHOT_DIR");
    if (pszDir == nullptr || *pszDir == '\0') {
        GTEST_SKIP() << "ZU_SCREENSHOT_DIR is not set";
    }
    // These pairs add two groups to the two of the fixture, one of them with readable text for the
    // viewer.
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "photos/holiday.jpg", std::string(250000, 'J')));
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "backup/holiday.jpg", std::string(250000, 'J')));
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "notes.txt", "Meeting notes\nThe plan for the week.\n"));
    ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "old/notes copy.txt", "Meeting notes\nThe plan for the week.\n"));
    for (bool bDark : {true, false}) {
        // Given a start path, the dialog begins its run without a call to OnFindDuplicates.
        CDlgToolFindDups dlg(bDark, m_sRoot);
        dlg.resize(1100, 700);
        dlg.show();
        ASSERT_TRUE(zu::test::WaitFor([&] { return dlg.RunCount() == 1; }));
        QTreeWidgetItem* pNotes = nullptr;
        for (int i = 0; i < dlg.Tree()->topLevelItemCount(); ++i) {
            // A group row's text begins with a file name, so the group is found by its prefix. If
            // none matches, pNotes stays null and the run's own selection is kept.
            if (dlg.Tree()->topLevelItem(i)->text(0).startsWith("notes.txt")) {
                pNotes = dlg.Tree()->topLevelItem(i)->child(0);
            }
        }
        if (pNotes != nullptr) {
            dlg.Tree()->setCurrentItem(pNotes);
        }
        // Selecting a file makes the viewer load it in the background; a picture taken earlier
        // could miss its content.
        EXPECT_TRUE(zu::test::WaitFor([&] { return !dlg.Viewer()->Loading(); }));
        QApplication::processEvents();
        const std::string sFile = std::string(pszDir) + "/finddups-" + (bDark ? "dark" : "light") + ".png";
        EXPECT_TRUE(dlg.grab().save(QString::fromStdString(sFile)));
    }
}

} // namespace
