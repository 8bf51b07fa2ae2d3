// The File Analyzer offscreen: files from the command line's folder and by hand (each once), the controls
// of each mode, the refusals before anything is read, an analysis with its report and item count, Cancel,
// the report file, the criteria kept for the next start, and pictures of both themes.
#include "ToolsUiTestUtil.h"
#include "config/ui/CConfigSeams.h"
#include "support/TempHome.h"
#include "tools/ui/CDlgToolFileAnalyzer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using zu::test::PumpUntil;

namespace {

std::string Home()
{
    return std::getenv("ZUFINDER_HOME");
}

struct LaunchStub
{
    LaunchStub()
    {
        s_arrCalls.clear();
        m_fnOld = CDlgToolFileAnalyzer::s_fnLaunch;
        CDlgToolFileAnalyzer::s_fnLaunch = [](const std::string& sProgram, const std::vector<std::string>& arrArgs) {
            std::vector<std::string> arr{sProgram};
            arr.insert(arr.end(), arrArgs.begin(), arrArgs.end());
            s_arrCalls.push_back(arr);
        };
    }
    ~LaunchStub() { CDlgToolFileAnalyzer::s_fnLaunch = m_fnOld; }
    static inline std::vector<std::vector<std::string>> s_arrCalls;
    std::function<void(const std::string&, const std::vector<std::string>&)> m_fnOld;
};

TEST(FileAnalyzerWindowTest, FilesModesRefusalsAnalysisAndReportFile)
{
    LaunchStub launch;
    const std::string sRoot = Home() + "/logs/";
    ASSERT_TRUE(zu::test::WriteFile(sRoot + "app.log", "error 1\nok\nerror 2\n"));
    ASSERT_TRUE(zu::test::WriteFile(sRoot + "sub/web.log", "ok\nerror 3\n"));
    ASSERT_TRUE(zu::test::WriteFile(sRoot + "notes.txt", "ok\n"));

    CDlgToolFileAnalyzer dlg(false, sRoot);
    dlg.show();
    // The command line's folder: every file of the tree (no pattern was used yet).
    EXPECT_EQ(dlg.FileList().Files().size(), 3u);
    EXPECT_EQ(dlg.FileCountText(), "Files (3)");
    // The same file in another case is not listed twice.
    EXPECT_FALSE(dlg.AddPath(sRoot + "APP.LOG", ""));
    EXPECT_EQ(dlg.FileList().Files().size(), 3u);
    dlg.Files()->clearSelection();
    dlg.Files()->topLevelItem(1)->setSelected(true); // notes.txt
    dlg.OnRemove();
    EXPECT_EQ(dlg.FileCountText(), "Files (2)");

    // Header mode hides the line controls; Start+End Tokens shows the record tokens.
    dlg.AnalysisCombo()->setCurrentText("Header of File");
    EXPECT_FALSE(dlg.Edit(CDlgToolFileAnalyzer::IDC_START_INNER)->isVisible());
    EXPECT_FALSE(dlg.BreakOnCombo()->isVisible());
    dlg.OnAnalyze(); // no containing text: refused
    EXPECT_FALSE(dlg.IsAnalyzing());
    EXPECT_NE(dlg.ReportText().find("requires Containing text"), std::string::npos);
    dlg.AnalysisCombo()->setCurrentText("Complete File");
    dlg.BreakOnCombo()->setCurrentText("Start+End Tokens");
    EXPECT_TRUE(dlg.Edit(CDlgToolFileAnalyzer::IDC_END_TOKEN)->isVisible());
    dlg.Edit(CDlgToolFileAnalyzer::IDC_START_TOKEN)->setText("error");
    dlg.OnAnalyze(); // no end token: refused
    EXPECT_NE(dlg.ReportText().find("requires both Start and End tokens"), std::string::npos);
    dlg.BreakOnCombo()->setCurrentText("Newlines (\\n)");
    EXPECT_FALSE(dlg.Edit(CDlgToolFileAnalyzer::IDC_END_TOKEN)->isVisible());

    // An analysis: digits replaced, a negative minimum becomes 1, a cap of 0 becomes 1.
    dlg.Check(CDlgToolFileAnalyzer::IDC_REPLACE_NUMBERS)->setChecked(true);
    dlg.Edit(CDlgToolFileAnalyzer::IDC_MIN_FREQ)->setText("-5");
    dlg.Edit(CDlgToolFileAnalyzer::IDC_MAX_MB)->setText("0");
    dlg.OnAnalyze();
    EXPECT_TRUE(dlg.IsAnalyzing());
    ASSERT_TRUE(PumpUntil([&] { return dlg.AnalysisCount() == 1; }));
    EXPECT_EQ(dlg.Edit(CDlgToolFileAnalyzer::IDC_MIN_FREQ)->text().toStdString(), "1");
    EXPECT_EQ(dlg.Edit(CDlgToolFileAnalyzer::IDC_MAX_MB)->text().toStdString(), "1");
    const std::string sReport = dlg.ReportText();
    EXPECT_NE(sReport.find("#1: 3-error *\n#2: 2-ok\n"), std::string::npos) << sReport;
    EXPECT_EQ(dlg.ItemsText(), "Items (2)");

    // Clearing the box keeps the report for View, which writes it beside the first file.
    dlg.OnClearReport();
    EXPECT_EQ(dlg.ReportText(), "");
    const std::string sFile = dlg.OnViewReport();
    EXPECT_EQ(sFile.rfind(sRoot + "Multiple_Analysis_", 0), 0u) << sFile;
    const std::string sText = zu::test::ReadFile(sFile);
    EXPECT_EQ(sText.rfind(" 2 File(s):      " + sRoot + "app.log\n", 0), 0u) << sText;
    EXPECT_NE(sText.find("#1: 3-error *"), std::string::npos);
    ASSERT_FALSE(launch.s_arrCalls.empty());
    EXPECT_EQ(launch.s_arrCalls.back(), (std::vector<std::string>{"xdg-open", sFile}));
    // The report file is never taken as a file to analyse.
    EXPECT_EQ(dlg.FileList().Files().size(), 2u);
    dlg.OnClearFiles();
    EXPECT_TRUE(dlg.AddPath(sRoot, ""));
    EXPECT_EQ(dlg.FileList().Files().size(), 3u);

    dlg.OnClone();
    EXPECT_EQ(launch.s_arrCalls.back(), (std::vector<std::string>{"zu-finder", "/FileAnalyzer"}));
}

TEST(FileAnalyzerWindowTest, CancelAndTheCriteriaKept)
{
    std::string sBig;
    for (int i = 0; i < 400000; ++i) {
        sBig += "line " + std::to_string(i % 5000) + "\n";
    }
    const std::string sFile = Home() + "/big.log";
    ASSERT_TRUE(zu::test::WriteFile(sFile, sBig));
    {
        CDlgToolFileAnalyzer dlg(true, sFile);
        dlg.show();
        ASSERT_EQ(dlg.FileList().Files().size(), 1u);
        dlg.AnalysisCombo()->setCurrentText("Complete File");
        dlg.Edit(CDlgToolFileAnalyzer::IDC_CONTAINING)->setText("  line  ");
        dlg.OnAnalyze();
        dlg.OnAnalyze(); // Cancel
        ASSERT_TRUE(PumpUntil([&] { return dlg.AnalysisCount() == 1; }));
        // Stopped at once, or finished first on a fast machine: either way a report and an idle window.
        EXPECT_FALSE(dlg.IsAnalyzing());
        EXPECT_TRUE(dlg.LastReport() == "Analysis canceled." || dlg.LastReport().find("line 0") != std::string::npos);
        EXPECT_EQ(dlg.Edit(CDlgToolFileAnalyzer::IDC_CONTAINING)->text().toStdString(), "line"); // trimmed
        dlg.close();
    }
    CDlgToolFileAnalyzer again(true, "");
    again.show();
    EXPECT_EQ(again.AnalysisCombo()->currentText().toStdString(), "Complete File");
    EXPECT_EQ(again.Edit(CDlgToolFileAnalyzer::IDC_CONTAINING)->text().toStdString(), "line");
    EXPECT_EQ(again.FileList().Files(), std::vector<std::string>{sFile});
}

TEST(FileAnalyzerWindowTest, AddByPatternTakesTheSubfolders)
{
    const std::string sRoot = Home() + "/tree/";
    for (const char* psz : {"a.log", "b.txt", "x/c.log", "x/y/d.LOG", "x/old_analysis_1.log"}) {
        ASSERT_TRUE(zu::test::WriteFile(sRoot + psz, "x\n"));
    }
    CDlgToolFileAnalyzer dlg(false, "");
    dlg.show();
    zu::config::SetNextInput("*.log");
    zu::config::SetNextFolder(sRoot);
    dlg.OnAddPattern();
    EXPECT_EQ(dlg.FileList().Files(),
              (std::vector<std::string>{sRoot + "a.log", sRoot + "x/c.log", sRoot + "x/y/d.LOG"}));
    zu::config::ClearScript();
}

TEST(FileAnalyzerScreenshotTest, WindowInBothThemes)
{
    const char* pszDir = std::getenv("ZU_SCREENSHOT_DIR");
    if (pszDir == nullptr || *pszDir == '\0') {
        GTEST_SKIP() << "ZU_SCREENSHOT_DIR is not set";
    }
    const std::string sRoot = Home() + "/var/log/";
    ASSERT_TRUE(zu::test::WriteFile(sRoot + "app.log", "2026-12-19 10:00:01 ERROR disk full on /dev/sda1\n"
                                                       "2026-12-19 10:00:02 INFO started worker 3\n"
                                                       "2026-12-19 10:00:05 ERROR disk full on /dev/sda1\n"
                                                       "2026-12-19 10:01:07 WARN slow reply 812 ms\n"));
    ASSERT_TRUE(zu::test::WriteFile(sRoot + "web.log", "2026-12-19 10:02:01 ERROR disk full on /dev/sda2\n"
                                                       "2026-12-19 10:02:09 WARN slow reply 97 ms\n"));
    for (bool bDark : {true, false}) {
        CDlgToolFileAnalyzer dlg(bDark, sRoot);
        dlg.resize(980, 760);
        dlg.show();
        dlg.AnalysisCombo()->setCurrentText("Complete File");
        dlg.BreakOnCombo()->setCurrentText("Newlines (\\n)");
        dlg.Edit(CDlgToolFileAnalyzer::IDC_LEFTMOST)->setText("20");
        dlg.Check(CDlgToolFileAnalyzer::IDC_REPLACE_NUMBERS)->setChecked(true);
        const int nBefore = dlg.AnalysisCount();
        dlg.OnAnalyze();
        ASSERT_TRUE(PumpUntil([&] { return dlg.AnalysisCount() == nBefore + 1; }));
        QApplication::processEvents();
        const std::string sFile = std::string(pszDir) + "/fileanalyzer-" + (bDark ? "dark" : "light") + ".png";
        EXPECT_TRUE(dlg.grab().save(QString::fromStdString(sFile)));
    }
}

} // namespace
