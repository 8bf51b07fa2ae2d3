// The File Types window offscreen: a start folder scanned at the first paint, the list sorted by size,
// the own search's arguments, a lone quote opening the picker instead, and pictures of both themes.
#include "support/EventLoopWait.h"
#include "support/TempHome.h"
#include "tools/ui/CDlgToolFileTypes.h"

#include <QApplication>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using zu::test::WaitFor;

namespace {

// ZUFINDER_HOME must be set before a test calls this, since a std::string cannot be built from the
// null that getenv returns for a missing variable.
std::string Home()
{
    return std::getenv("ZUFINDER_HOME");
}

// Swaps the dialog's static launch hook for a recorder, so that searches are noted and no program
// starts. The destructor puts the old hook back, so a stub has to outlive the calls it should
// catch.
struct LaunchStub
{
    LaunchStub()
    {
        // The list is static and so outlives a stub; without this, a later stub would start with
        // the calls of an earlier one.
        s_arrCalls.clear();
        m_fnOld = CDlgToolFileTypes::s_fnLaunch;
        CDlgToolFileTypes::s_fnLaunch = [](const std::string& sProgram, const std::vector<std::string>& arrArgs) {
            // The program goes in front of its arguments: element 0 of a recorded call is the
            // program, element 1 its first argument.
            std::vector<std::string> arr{sProgram};
            arr.insert(arr.end(), arrArgs.begin(), arrArgs.end());
            s_arrCalls.push_back(arr);
        };
    }
    ~LaunchStub() { CDlgToolFileTypes::s_fnLaunch = m_fnOld; }
    static inline std::vector<std::vector<std::string>> s_arrCalls;
    std::function<void(const std::string&, const std::vector<std::string>&)> m_fnOld;
};

TEST(FileTypesWindowTest, StartFolderIsScannedAndAnExtensionSearched)
{
    LaunchStub launch;
    const std::string sRoot = Home() + "/docs/";
    // Four files, two types: a.TXT and b.txt differ only in case and share the row ".txt", while
    // Makefile has no extension and counts as a file but gets no row.
    ASSERT_TRUE(zu::test::WriteFile(sRoot + "a.TXT", std::string(100, 'x')));
    ASSERT_TRUE(zu::test::WriteFile(sRoot + "b.txt", std::string(100, 'x')));
    ASSERT_TRUE(zu::test::WriteFile(sRoot + "sub/c.pdf", std::string(9000, 'x')));
    ASSERT_TRUE(zu::test::WriteFile(sRoot + "sub/Makefile", "all:\n"));
    // The blanks around the folder must be gone by the time the path is used; the search argument
    // checked below holds it without them.
    CDlgToolFileTypes dlg(true, " " + sRoot + " ");
    dlg.show();
    ASSERT_TRUE(WaitFor([&] { return dlg.ScanCount() == 1; }));
    QTreeWidget* pList = dlg.List();
    ASSERT_EQ(pList->topLevelItemCount(), 2);
    // The first scan sorts by size, the biggest first.
    EXPECT_EQ(pList->topLevelItem(0)->text(CDlgToolFileTypes::kColExt).toStdString(), ".pdf");
    EXPECT_EQ(pList->topLevelItem(1)->text(CDlgToolFileTypes::kColExt).toStdString(), ".txt");
    EXPECT_EQ(pList->topLevelItem(1)->text(CDlgToolFileTypes::kColCount).toStdString(), "2");
    EXPECT_EQ(dlg.TotalFiles(), "4");
    EXPECT_EQ(dlg.TotalTypes(), "2");
    // Each file is rounded up before the sum: 100, 100, 9000 and 5 bytes give 1, 1, 9 and 1 KB.
    // The plain sum of 9205 bytes would show as 8.99 KB.
    EXPECT_EQ(dlg.TotalSize(), "12.00 KB"); // 1 + 1 + 9 + 1 whole KB

    // The own search: the pattern and the folder in one argument.
    pList->setCurrentItem(pList->topLevelItem(0));
    dlg.OnSearchExtension();
    ASSERT_EQ(launch.s_arrCalls.size(), 1u);
    EXPECT_EQ(launch.s_arrCalls[0], (std::vector<std::string>{"zu-finder", "/SearchFile:*.pdf::" + sRoot}));
    dlg.OnWebSearch();
    ASSERT_EQ(launch.s_arrCalls.size(), 2u);
    EXPECT_EQ(launch.s_arrCalls[1][0], "xdg-open");
    EXPECT_NE(launch.s_arrCalls[1][1].find("q=.pdf+file+type"), std::string::npos) << launch.s_arrCalls[1][1];

    // The user's sort (by count) holds for the next scan.
    pList->sortByColumn(CDlgToolFileTypes::kColCount, Qt::DescendingOrder);
    // By count ".txt" leads with 2 against 1, by size ".pdf" would, so the top row tells whether
    // the chosen sort survived the scan.
    dlg.OnFindTypes();
    ASSERT_TRUE(WaitFor([&] { return dlg.ScanCount() == 2; }));
    EXPECT_EQ(pList->topLevelItem(0)->text(CDlgToolFileTypes::kColExt).toStdString(), ".txt");
}

TEST(FileTypesWindowTest, LoneQuoteOpensThePickerAndScansNothing)
{
    int nPicks = 0;
    auto fnOld = CDlgToolFileTypes::s_fnPickFolder;
    // The hook refers to the local counter, so it is replaced again once the dialog's block has
    // ended.
    CDlgToolFileTypes::s_fnPickFolder = [&](QWidget*, const std::vector<std::string>&) {
        ++nPicks;
        // A real folder is returned, so a scan would have something to work on; picking alone must
        // not start one.
        return Home();
    };
    {
        CDlgToolFileTypes dlg(false, "\"");
        dlg.show();
        ASSERT_TRUE(WaitFor([&] { return nPicks == 1; }));
        // Gives a scan queued behind the picker the chance to start before the zero is checked.
        QApplication::processEvents();
        EXPECT_EQ(dlg.ScanCount(), 0);
        EXPECT_FALSE(dlg.IsScanning());
    }
    CDlgToolFileTypes::s_fnPickFolder = fnOld;
}

TEST(FileTypesScreenshotTest, WindowInBothThemes)
{
    const char* pszDir = std::getenv("ZU_SCREENSHOT_DIR");
    if (pszDir == nullptr || *pszDir == '\0') {
        GTEST_SKIP() << "ZU_SCREENSHOT_DIR is not set";
    }
    const std::string sRoot = Home() + "/work/";
    const struct
    {
        const char* psz;
        size_t n;
    } arrFiles[] = {{"report.pdf", 240000}, {"slides.odp", 180000}, {"a.txt", 4000},    {"b.txt", 1200},
                    {"photo.jpg", 350000},  {"photo2.JPG", 310000}, {"data.csv", 9000}, {"main.cpp", 14000},
                    {"notes.md", 2500},     {"song.ogg", 500000}};
    for (const auto& f : arrFiles) {
        ASSERT_TRUE(zu::test::WriteFile(sRoot + f.psz, std::string(f.n, 'x')));
    }
    for (bool bDark : {true, false}) {
        // A new dialog for each theme starts its scan count afresh, which is why both passes wait
        // for 1.
        CDlgToolFileTypes dlg(bDark, sRoot);
        dlg.resize(820, 520);
        dlg.show();
        ASSERT_TRUE(WaitFor([&] { return dlg.ScanCount() == 1; }));
        QApplication::processEvents();
        const std::string sFile = std::string(pszDir) + "/filetypes-" + (bDark ? "dark" : "light") + ".png";
        // save() returns false when the target folder does not exist; it does not create it.
        EXPECT_TRUE(dlg.grab().save(QString::fromStdString(sFile)));
    }
}

} // namespace
