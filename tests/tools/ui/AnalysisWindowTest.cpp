// The analysis window offscreen over a fixture index: it opens on "Files Quantity" whatever was stored,
// an extension subset with its filter line, another chart from the combo, a report written and handed to
// the opener, EXIT-NOW closing it while a refresh runs, and pictures of both themes.
#include "app/ZuMessages.h"
#include "base/db/MLiteDb.h"
#include "platform/CRegStore.h"
#include "platform/ZuPaths.h"
#include "support/CorpusFixture.h"
#include "support/EventLoopWait.h"
#include "tools/ui/CBarChartWnd.h"
#include "tools/ui/CDlgAnalysis.h"

#include <fmt/format.h>

#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

using zu::test::WaitFor;

namespace {

// A fixture index in the test's home: n files per extension of the list; returns the ExtIDs.
std::vector<int> MakeIndex(const std::vector<std::pair<std::string, int>>& arrExts)
{
    MLiteDb db;
    EXPECT_TRUE(zu::test::OpenNewIndex(db));
    std::vector<int> arrIds;
    // The counter runs on across the extensions, so names stay distinct: for 3 .pdf and 2 .txt
    // files the rows are f1 to f5, and f4 is the first .txt. The ids are returned in the order of
    // arrExts, so a caller can pick one by position.
    int nFile = 0;
    for (const auto& [sExt, nCount] : arrExts) {
        EXPECT_TRUE(db.Extension_Insert(sExt));
        const int nExtID = db.Get_ExtID(sExt);
        arrIds.push_back(nExtID);
        for (int i = 0; i < nCount; ++i) {
            ++nFile;
            // Sizes cycle every seven files: f1 gets 600 MiB, f6 2100 and f7 300. 2100 MiB is
            // 2202009600 bytes, more than a 32-bit int holds, hence the LL. The distinct word
            // count is 13 for f1 and wraps at 400, so f31 gets 3.
            EXPECT_TRUE(db.Exec_NoRowCt(
                fmt::format("INSERT INTO Uri(PathID,UriExtText,UriExtTextLower,UriExtTextLowerReverse,ExtID,SizeBytes,"
                            "IdxWords_Distinct) VALUES(1,'f{0}','f{0}','{0}f',{1},{2},{3})",
                            nFile, nExtID, (nFile % 7 + 1) * 300LL * 1024 * 1024, nFile * 13 % 400)));
        }
    }
    db.Close();
    return arrIds;
}

std::vector<std::string> Labels(const CDlgAnalysis& dlg)
{
    std::vector<std::string> arr;
    // The order of the bars is kept, so comparing the result checks the sorting as well as the
    // texts.
    for (const CChartBar& bar : dlg.Chart()->Bars()) {
        arr.push_back(bar.sLabel);
    }
    return arr;
}

TEST(AnalysisWindowTest, OpensOnFilesQuantityAndSwitchesCharts)
{
    MakeIndex({{".pdf", 3}, {".txt", 2}});
    // Written before the dialog exists, so that there is a stored choice for it to pass over when
    // it opens.
    CRegStore::Default()->SetDword("SOFTWARE\\VelbroSoft\\Zu-Finder\\Zus.Analysis", "What", 0);
    CDlgAnalysis dlg;
    dlg.m_sDataFolder = zu::DataFolder();
    dlg.show();
    // Showing the window starts the first refresh by itself; the chart can be checked once the
    // count reaches 1.
    ASSERT_TRUE(WaitFor([&] { return dlg.RefreshCount() == 1; }));
    EXPECT_EQ(dlg.What(), awFilesQuantity);
    EXPECT_EQ(Labels(dlg), (std::vector<std::string>{".pdf (3)", ".txt (2)"}));
    EXPECT_EQ(dlg.DescriptionText(), "This Graph shows the most common types of files on your computer.");
    EXPECT_FALSE(dlg.IsFilterShown());
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Zu-Finder - Analysis");
    EXPECT_TRUE(dlg.WhatCombo()->isEnabled());

    dlg.SelectWhat(awIndexSize);
    // Checked without waiting: SelectWhat must have set the busy state, locked the combo and put
    // up the waiting header before it returns.
    EXPECT_TRUE(dlg.IsRefreshing());
    EXPECT_FALSE(dlg.WhatCombo()->isEnabled());
    EXPECT_EQ(dlg.Chart()->Header().at(0).sText, "Please Wait...");
    ASSERT_TRUE(WaitFor([&] { return dlg.RefreshCount() == 2; }));
    EXPECT_EQ(dlg.Chart()->Header().at(0).sText, "Index Size (Records)");
    EXPECT_EQ(dlg.Chart()->Bars().size(), 2u);
    EXPECT_EQ(dlg.Chart()->Footer().size(), 3u);
    EXPECT_TRUE(dlg.WhatCombo()->isEnabled());
    dlg.DestroyWindow();
    // The choice is read back after the window is destroyed. Starting from 99 keeps a read that
    // leaves the variable untouched from looking like a stored chart.
    uint32_t nStored = 99;
    EXPECT_TRUE(CRegStore::Default()->GetDword("SOFTWARE\\VelbroSoft\\Zu-Finder\\Zus.Analysis", "What", nStored));
    EXPECT_EQ(nStored, static_cast<uint32_t>(awIndexSize));
}

TEST(AnalysisWindowTest, SubsetShowsItsFilterAndOnlyItsBars)
{
    const std::vector<int> arrIds = MakeIndex({{".pdf", 3}, {".txt", 2}, {".odt", 4}});
    CDlgAnalysis dlg;
    dlg.m_sDataFolder = zu::DataFolder();
    // The ids at positions 0 and 2 are .pdf and .odt, so .txt must not appear. Subset and filter
    // text are set before show(), because showing starts the refresh that uses them.
    dlg.m_setExtIds = {arrIds[0], arrIds[2]};
    dlg.m_sExtFilterText = CDlgAnalysis::FilterTextFor({"pdf", "odt"});
    dlg.show();
    ASSERT_TRUE(WaitFor([&] { return dlg.RefreshCount() == 1; }));
    EXPECT_TRUE(dlg.IsFilterShown());
    EXPECT_EQ(dlg.FilterText(), "Only Extensions: pdf, odt");
    // Bars go by count, so .odt with 4 comes before .pdf with 3, while the filter line keeps the
    // order it was given.
    EXPECT_EQ(Labels(dlg), (std::vector<std::string>{".odt (4)", ".pdf (3)"}));
}

TEST(AnalysisWindowTest, ReportIsWrittenAndOpenedAndAMissingIndexIsSaid)
{
    MakeIndex({{".pdf", 1}});
    std::vector<std::string> arrOpened;
    auto fnOld = CDlgAnalysis::s_fnOpenReport;
    // The hook stands in for the desktop's opener: it records the path and reports success, so no
    // program is started.
    CDlgAnalysis::s_fnOpenReport = [&](const std::string& sPath) {
        arrOpened.push_back(sPath);
        return true;
    };
    {
        CDlgAnalysis dlg;
        dlg.m_sDataFolder = zu::DataFolder();
        dlg.show();
        ASSERT_TRUE(WaitFor([&] { return dlg.RefreshCount() == 1; }));
        dlg.SelectWhat(awDbContentReport);
        // The report counts as a refresh like any chart, but is given a longer limit of its own.
        ASSERT_TRUE(WaitFor([&] { return dlg.RefreshCount() == 2; }, 60000));
        ASSERT_EQ(arrOpened.size(), 1u);
        EXPECT_TRUE(std::filesystem::exists(arrOpened[0]));
        EXPECT_EQ(dlg.LastResult().sReportPath, arrOpened[0]);
    }
    {
        CDlgAnalysis dlg;
        dlg.m_sDataFolder = zu::DataFolder() + "nothing-here/";
        dlg.show();
        // A refresh that fails still counts as finished and unlocks the combo; the reason is in
        // the first header line.
        ASSERT_TRUE(WaitFor([&] { return dlg.RefreshCount() == 1; }));
        EXPECT_NE(dlg.Chart()->Header().at(0).sText.find("The index could not be opened"), std::string::npos);
        EXPECT_TRUE(dlg.WhatCombo()->isEnabled());
    }
    // The replacement holds a reference to arrOpened, so the old hook goes back before that list
    // is gone.
    CDlgAnalysis::s_fnOpenReport = fnOld;
    // Still one path: the dialog without an index handed nothing to the opener.
    EXPECT_EQ(arrOpened.size(), 1u);
}

TEST(AnalysisWindowTest, TheOptionsCallersDialogHasTheirSubsetAndFilter)
{
    auto fnOld = CDlgAnalysis::s_fnRunModal;
    std::set<int> setSeen;
    std::string sFilter;
    // Starts as the opposite of what is passed below, so the last check fails if the hook never
    // runs.
    bool bDark = true;
    // Taking the place of the modal run keeps the call from blocking. The fields are copied out,
    // since the dialog is only lent for the call.
    CDlgAnalysis::s_fnRunModal = [&](CDlgAnalysis& dlg) {
        setSeen = dlg.m_setExtIds;
        sFilter = dlg.m_sExtFilterText;
        bDark = dlg.m_bDark;
    };
    CDlgAnalysis::RunForExtensions(nullptr, false, {4, 9}, {"pdf", "txt"});
    CDlgAnalysis::s_fnRunModal = fnOld;
    EXPECT_EQ(setSeen, (std::set<int>{4, 9}));
    EXPECT_EQ(sFilter, "Only Extensions: pdf, txt");
    EXPECT_FALSE(bDark);
}

TEST(AnalysisWindowTest, ExitNowEndsTheModalRunDuringAPartitionRefresh)
{
    MakeIndex({{".pdf", 1}});
    CDlgAnalysis dlg;
    dlg.m_sDataFolder = zu::DataFolder();
    int nResult = -1;
    // The timer fires once DoModal runs the event loop. The exit message is posted, not handled on
    // the spot, so it arrives after SelectWhat has started its refresh.
    QTimer::singleShot(0, &dlg, [&] {
        dlg.SelectWhat(awPartWordCount);
        dlg.PostMessage(wm_ExitNow, 0, 0);
    });
    nResult = dlg.DoModal();
    // DoModal returning at all shows that the exit message ended the loop; IDOK replaces the
    // initial -1.
    EXPECT_EQ(nResult, IDOK);
}

TEST(AnalysisScreenshotTest, WindowInBothThemes)
{
    const char* pszDir = std::getenv("ZU_SCREENSHOT_DIR");
    if (pszDir == nullptr || *pszDir == '\0') {
        GTEST_SKIP() << "ZU_SCREENSHOT_DIR is not set";
    }
    MakeIndex({{".pdf", 14},
               {".docx", 9},
               {".txt", 31},
               {".jpg", 22},
               {".cpp", 17},
               {".html", 6},
               {".md", 4},
               {".odt", 3},
               {".csv", 2},
               {".zip", 1}});
    for (bool bDark : {true, false}) {
        CDlgAnalysis dlg;
        dlg.m_bDark = bDark;
        dlg.m_sDataFolder = zu::DataFolder();
        dlg.m_setExtIds = {};
        dlg.show();
        ASSERT_TRUE(WaitFor([&] { return dlg.RefreshCount() == 1; }));
        dlg.SelectWhat(awFilesSize);
        ASSERT_TRUE(WaitFor([&] { return dlg.RefreshCount() == 2; }));
        // Pending layout and paint events are handled first, so the picture shows the finished
        // chart.
        QApplication::processEvents();
        const std::string sFile = std::string(pszDir) + "/analysis-" + (bDark ? "dark" : "light") + ".png";
        EXPECT_TRUE(dlg.grab().save(QString::fromStdString(sFile)));
    }
}

} // namespace
