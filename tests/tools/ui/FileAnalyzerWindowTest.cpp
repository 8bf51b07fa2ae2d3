// The File Analyzer offscreen: files from the command line's folder and by hand (each once), the controls
// of each mode, the refusals before anything is read, an analysis with its report and item count, Cancel,
// the report file, the criteria kept for the next start, and pictures of both themes.
#include "config/ui/CConfigSeams.h"
#include "kit/CListMenu.h"
#include "kit/MMessageBox.h"
#include "support/EventLoopWait.h"
#include "support/TempHome.h"
#include "tools/ui/CDlgToolFileAnalyzer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using zu::test::WaitFor;

namespace {

std::string Home()
{
    // ZUFINDER_HOME must be set before this is called, as a std::string cannot be built from a
    // null pointer.
    return std::getenv("ZUFINDER_HOME");
}

// Records program starts instead of making them. The constructor empties the list and swaps the
// dialog's launch hook, and the destructor puts the old one back, so a stub should live as long as
// the dialog it serves. Each record holds the program first and its arguments after it: opening a
// report gives "xdg-open" and the path.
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
    // Static because the hook's lambda captures nothing; the constructor empties it, so calls from
    // an earlier test are not counted.
    static inline std::vector<std::vector<std::string>> s_arrCalls;
    std::function<void(const std::string&, const std::vector<std::string>&)> m_fnOld;
};

TEST(FileAnalyzerWindowTest, FilesModesRefusalsAnalysisAndReportFile)
{
    LaunchStub launch;
    const std::string sRoot = Home() + "/logs/";
    // Five lines over two logs: three start with "error" and differ in their number, two are "ok".
    // notes.txt adds another "ok" and is removed before the analysis, so it must not show in the
    // counts.
    ASSERT_TRUE(zu::test::WriteFile(sRoot + "app.log", "error 1\nok\nerror 2\n"));
    ASSERT_TRUE(zu::test::WriteFile(sRoot + "sub/web.log", "ok\nerror 3\n"));
    ASSERT_TRUE(zu::test::WriteFile(sRoot + "notes.txt", "ok\n"));

    CDlgToolFileAnalyzer dlg(false, sRoot);
    dlg.show();
    // The command line's folder: every file of the tree (no pattern was used yet), walked on the worker
    // while the list and Analyze! wait.
    EXPECT_TRUE(dlg.IsListing());
    EXPECT_FALSE(dlg.findChild<QPushButton*>("analyze")->isEnabled());
    EXPECT_FALSE(dlg.Files()->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return !dlg.IsListing(); }));
    EXPECT_TRUE(dlg.findChild<QPushButton*>("analyze")->isEnabled());
    EXPECT_EQ(dlg.FileList().Files().size(), 3u);
    EXPECT_EQ(dlg.FileCountText(), "Files (3)");
    // The same file in another case is not listed twice.
    EXPECT_FALSE(dlg.AddPath(sRoot + "APP.LOG", ""));
    EXPECT_EQ(dlg.FileList().Files().size(), 3u);
    // OnRemove works on the selection, so it is emptied first and exactly one row is marked. Row 1
    // is notes.txt because the list stands in path order, with sub/web.log last.
    dlg.Files()->clearSelection();
    dlg.Files()->topLevelItem(1)->setSelected(true); // notes.txt
    dlg.OnRemove();
    EXPECT_EQ(dlg.FileCountText(), "Files (2)");

    // Header mode hides the line controls; Start+End Tokens shows the record tokens.
    dlg.AnalysisCombo()->setCurrentText("Header of File");
    EXPECT_FALSE(dlg.Edit(CDlgToolFileAnalyzer::IDC_START_INNER)->isVisible());
    EXPECT_FALSE(dlg.BreakOnCombo()->isVisible());
    dlg.OnAnalyze(); // no containing text: refused
    // A refusal starts no run: the reason is put in the report box at once, so no wait is needed
    // here.
    EXPECT_FALSE(dlg.IsAnalyzing());
    EXPECT_NE(dlg.ReportText().find("requires Containing text"), std::string::npos);
    dlg.AnalysisCombo()->setCurrentText("Complete File");
    dlg.BreakOnCombo()->setCurrentText("Start+End Tokens");
    EXPECT_TRUE(dlg.Edit(CDlgToolFileAnalyzer::IDC_END_TOKEN)->isVisible());
    dlg.Edit(CDlgToolFileAnalyzer::IDC_START_TOKEN)->setText("error");
    dlg.OnAnalyze(); // no end token: refused
    EXPECT_NE(dlg.ReportText().find("requires both Start and End tokens"), std::string::npos);
    // The start token "error" stays in its field. The counts further down include the "ok" lines,
    // which shows that newline mode does not use it.
    dlg.BreakOnCombo()->setCurrentText("Newlines (\\n)");
    EXPECT_FALSE(dlg.Edit(CDlgToolFileAnalyzer::IDC_END_TOKEN)->isVisible());

    // An analysis: digits replaced, a negative minimum becomes 1, a cap of 0 becomes 1.
    dlg.Check(CDlgToolFileAnalyzer::IDC_REPLACE_NUMBERS)->setChecked(true);
    dlg.Edit(CDlgToolFileAnalyzer::IDC_MIN_FREQ)->setText("-5");
    dlg.Edit(CDlgToolFileAnalyzer::IDC_MAX_MB)->setText("0");
    dlg.OnAnalyze();
    EXPECT_TRUE(dlg.IsAnalyzing());
    ASSERT_TRUE(WaitFor([&] { return dlg.AnalysisCount() == 1; }));
    // The corrected values are written back to the fields, so the user sees what the run used.
    EXPECT_EQ(dlg.Edit(CDlgToolFileAnalyzer::IDC_MIN_FREQ)->text().toStdString(), "1");
    EXPECT_EQ(dlg.Edit(CDlgToolFileAnalyzer::IDC_MAX_MB)->text().toStdString(), "1");
    const std::string sReport = dlg.ReportText();
    // With digits masked, "error 1", "error 2" and "error 3" become one line counted 3 times; "ok"
    // comes once from each log. A minimum of 1 lets both through.
    EXPECT_NE(sReport.find("#1: 3-error *\n#2: 2-ok\n"), std::string::npos) << sReport;
    EXPECT_EQ(dlg.ItemsText(), "Items (2)");

    // Clearing the box keeps the report for View, which writes it beside the first file.
    dlg.OnClearReport();
    EXPECT_EQ(dlg.ReportText(), "");
    const std::string sFile = dlg.OnViewReport();
    // rfind with position 0 can match only at the start, so comparing with 0 means "begins with".
    // The rest of the name is left open.
    EXPECT_EQ(sFile.rfind(sRoot + "Multiple_Analysis_", 0), 0u) << sFile;
    const std::string sText = zu::test::ReadFile(sFile);
    // The report file opens with the number of files and the path of the first one.
    EXPECT_EQ(sText.rfind(" 2 File(s):      " + sRoot + "app.log\n", 0), 0u) << sText;
    EXPECT_NE(sText.find("#1: 3-error *"), std::string::npos);
    ASSERT_FALSE(launch.s_arrCalls.empty());
    EXPECT_EQ(launch.s_arrCalls.back(), (std::vector<std::string>{"xdg-open", sFile}));
    // The report file is never taken as a file to analyse.
    EXPECT_EQ(dlg.FileList().Files().size(), 2u);
    dlg.OnClearFiles();
    // The folder now also holds the report just written. The walk still finds three files:
    // app.log, notes.txt and sub/web.log. AddPath answers true while the walk is still going on,
    // so the count is read after the wait.
    EXPECT_TRUE(dlg.AddPath(sRoot, ""));
    ASSERT_TRUE(WaitFor([&] { return !dlg.IsListing(); }));
    EXPECT_EQ(dlg.FileList().Files().size(), 3u);

    dlg.OnClone();
    // The clone is a new start of the program with the analyzer's switch; no file of the list is
    // passed along.
    EXPECT_EQ(launch.s_arrCalls.back(), (std::vector<std::string>{"zu-finder", "/FileAnalyzer"}));
}

// The window's fields as the engine receives them: a table of criteria over a few small log files (lines,
// records, header mode, the leftmost cut, right and digit masking, inner tokens, the containing filter,
// the minimum count), each checked in the combined list of all files and by its number of items.
TEST(FileAnalyzerWindowTest, CriteriaReachTheAnalysis)
{
    const std::string sDir = Home() + "/crit/";
    const std::string sApp1 = sDir + "app1.log", sApp2 = sDir + "app2.log", sRec = sDir + "rec.log";
    // Each log line begins with 20 characters of date, time and blank, which is the cut most cases
    // use. The two ERROR lines differ in the case of "disk" and in their line ends, LF and CRLF.
    ASSERT_TRUE(zu::test::WriteFile(sApp1, "2026-12-01 10:00:01 INFO [worker-1] start id=17\n"
                                           "2026-12-01 10:00:02 ERROR [worker-2] disk full id=18\n"
                                           "2026-12-01 10:00:03 INFO [worker-3] start id=19\n"));
    ASSERT_TRUE(zu::test::WriteFile(sApp2, "2026-12-02 11:00:01 ERROR [worker-1] Disk full id=20\r\n"));
    // Two records share the first line with text between them, and the last line has no newline,
    // so records cannot be found by splitting at line ends.
    ASSERT_TRUE(zu::test::WriteFile(sRec, "<r>alpha</r> noise <r>beta</r>\n<r>alpha</r> tail"));

    using Id = CDlgToolFileAnalyzer;
    // One row of the table: what is changed from the defaults set in the loop below, and what the
    // combined list must then show. Fields that are not named keep their defaults.
    struct Case
    {
        const char* pszWhat;
        std::vector<std::pair<int, const char*>> arrEdits; // field id, text
        std::vector<std::pair<int, bool>> arrChecks;       // check box id, state
        const char* pszFileMode;
        const char* pszBreakOn;
        const char* pszInclude;
        bool bRecords; // over rec.log, else over both app logs
        // Counts the different lines before the minimum applies: in the "minimum count" case both
        // lines occur twice, a minimum of 3 hides them from the list, and the count is still 2.
        int nItems;
        // Texts include the count in front, such as "2-", so a match proves how often the line was
        // found as well as its wording.
        std::vector<std::string> arrIn, arrOut; // in, or not in, the combined list
    };
    // Some numbers behind the rows. A cut of 20 turns the first line into "INFO [worker-1] start
    // id=17". A cut of 36 leaves "start id=17", but " disk full id=18" for an ERROR line, one
    // letter longer, so the expected text also shows the leading blank trimmed. Masking the last
    // two characters gives "id=xx" for the CRLF line too, so its CR is not counted. In header mode
    // the start token and the cut of 99 have no effect, and the missing end token is not refused.
    const Case arrCases[] = {
        {"every line its own",
         {{Id::IDC_LEFTMOST, "20"}},
         {},
         "Complete File",
         "Newlines (\\n)",
         "Include",
         false,
         4,
         {"1-info [worker-1] start id=17", "1-error [worker-1] disk full id=20"},
         {"2026"}},
        {"digits masked: equal lines meet over both files",
         {{Id::IDC_LEFTMOST, "20"}},
         {{Id::IDC_REPLACE_NUMBERS, true}},
         "Complete File",
         "Newlines (\\n)",
         "Include",
         false,
         2,
         {"#1: 2-error [worker-*] disk full id=*", "#2: 2-info [worker-*] start id=*"},
         {}},
        {"case kept",
         {{Id::IDC_LEFTMOST, "20"}},
         {{Id::IDC_REPLACE_NUMBERS, true}, {Id::IDC_LOWER, false}},
         "Complete File",
         "Newlines (\\n)",
         "Include",
         false,
         3,
         {"1-ERROR [worker-*] Disk full id=*", "1-ERROR [worker-*] disk full id=*"},
         {}},
        {"containing text (trimmed, case-sensitive, before lower-casing)",
         {{Id::IDC_LEFTMOST, "20"}, {Id::IDC_CONTAINING, "  ERROR "}},
         {{Id::IDC_REPLACE_NUMBERS, true}},
         "Complete File",
         "Newlines (\\n)",
         "Include",
         false,
         1,
         {"#1: 2-error [worker-*] disk full id=*"},
         {"info"}},
        {"rightmost two masked",
         {{Id::IDC_LEFTMOST, "36"}, {Id::IDC_RIGHTMOST, "2"}},
         {},
         "Complete File",
         "Newlines (\\n)",
         "Include",
         false,
         2,
         {"2-start id=xx", "2-disk full id=xx"},
         {}},
        {"inner text kept alone",
         {{Id::IDC_START_INNER, "["}, {Id::IDC_END_INNER, "]"}},
         {},
         "Complete File",
         "Newlines (\\n)",
         "Include",
         false,
         3,
         {"2-worker-1", "1-worker-2", "1-worker-3"},
         {"start"}},
        {"inner text masked",
         {{Id::IDC_LEFTMOST, "20"}, {Id::IDC_START_INNER, "["}, {Id::IDC_END_INNER, "]"}},
         {{Id::IDC_REPLACE_NUMBERS, true}},
         "Complete File",
         "Newlines (\\n)",
         "Exclude",
         false,
         2,
         {"2-info [*] start id=*"},
         {"worker"}},
        {"minimum count",
         {{Id::IDC_LEFTMOST, "20"}, {Id::IDC_MIN_FREQ, "3"}},
         {{Id::IDC_REPLACE_NUMBERS, true}},
         "Complete File",
         "Newlines (\\n)",
         "Include",
         false,
         2,
         {},
         {"info", "error"}},
        {"count after the line, no rank",
         {{Id::IDC_LEFTMOST, "20"}},
         {{Id::IDC_REPLACE_NUMBERS, true}, {Id::IDC_SORT_FREQ, false}, {Id::IDC_SHOW_RANK, false}},
         "Complete File",
         "Newlines (\\n)",
         "Include",
         false,
         2,
         {"info [worker-*] start id=* (2 times)"},
         {"#1"}},
        {"records between tokens",
         {{Id::IDC_START_TOKEN, " <r> "}, {Id::IDC_END_TOKEN, "</r>"}},
         {},
         "Complete File",
         "Start+End Tokens",
         "Include",
         true,
         2,
         {"2-<r>alpha</r>", "1-<r>beta</r>"},
         {"noise", "tail"}},
        {"the header of each file, up to the containing text",
         {{Id::IDC_CONTAINING, "ERROR"}, {Id::IDC_START_TOKEN, "ignored"}, {Id::IDC_LEFTMOST, "99"}},
         {},
         "Header of File",
         "Start+End Tokens",
         "Include",
         false,
         2,
         {"1-2026-12-01 10:00:01 info"},
         {"disk"}},
    };
    // The text fields emptied before each case; the two number fields are left out because they
    // get working values instead.
    const int arrEditIds[] = {Id::IDC_LEFTMOST,  Id::IDC_RIGHTMOST,   Id::IDC_CONTAINING, Id::IDC_START_INNER,
                              Id::IDC_END_INNER, Id::IDC_START_TOKEN, Id::IDC_END_TOKEN};
    // One window serves the whole table, which is why every control a case may touch is set again
    // at the start of its turn.
    CDlgToolFileAnalyzer dlg(false, "");
    dlg.show();
    for (const Case& t : arrCases) {
        dlg.OnClearFiles();
        // The chosen vector is a temporary, but the range-for keeps it alive until the loop ends.
        for (const std::string& s :
             t.bRecords ? std::vector<std::string>{sRec} : std::vector<std::string>{sApp1, sApp2}) {
            ASSERT_TRUE(dlg.AddPath(s, ""));
        }
        for (int nId : arrEditIds) {
            dlg.Edit(nId)->clear();
        }
        dlg.Edit(Id::IDC_MIN_FREQ)->setText("1");
        dlg.Edit(Id::IDC_MAX_MB)->setText("10");
        // The defaults: lower-casing, sorting by count, count and rank on; digit masking and first
        // match off. A case's own boxes are applied after these, so they win.
        for (auto [nId, bOn] : {std::pair{Id::IDC_REPLACE_NUMBERS, false}, std::pair{Id::IDC_LOWER, true},
                                std::pair{Id::IDC_SORT_FREQ, true}, std::pair{Id::IDC_SHOW_FREQ, true},
                                std::pair{Id::IDC_SHOW_RANK, true}, std::pair{Id::IDC_FIRST_MATCH, false}}) {
            dlg.Check(nId)->setChecked(bOn);
        }
        for (const auto& [nId, psz] : t.arrEdits) {
            dlg.Edit(nId)->setText(psz);
        }
        for (const auto& [nId, bOn] : t.arrChecks) {
            dlg.Check(nId)->setChecked(bOn);
        }
        // The modes are set for every case too, as the header case and the record case would
        // otherwise leave theirs behind.
        dlg.AnalysisCombo()->setCurrentText(t.pszFileMode);
        dlg.BreakOnCombo()->setCurrentText(t.pszBreakOn);
        dlg.IncludeCombo()->setCurrentText(t.pszInclude);
        // The count runs on over the life of the window, so each case waits for one more than
        // before instead of a fixed number.
        const int nBefore = dlg.AnalysisCount();
        dlg.OnAnalyze();
        ASSERT_TRUE(WaitFor([&] { return dlg.AnalysisCount() == nBefore + 1; })) << t.pszWhat << dlg.ReportText();
        const std::string sReport = dlg.ReportText();
        // The combined list ends at the first blank line. What follows is left out, so that a text
        // from elsewhere in the report cannot satisfy or break a check. With no blank line, find
        // gives npos and substr keeps the whole report.
        const std::string sAll = sReport.substr(0, sReport.find("\n\n"));
        EXPECT_NE(sAll.find("*** All Files ***"), std::string::npos) << t.pszWhat << "\n" << sReport;
        EXPECT_EQ(dlg.ItemsText(), "Items (" + std::to_string(t.nItems) + ")") << t.pszWhat << "\n" << sAll;
        for (const std::string& s : t.arrIn) {
            EXPECT_NE(sAll.find(s), std::string::npos) << t.pszWhat << ": " << s << "\n" << sAll;
        }
        for (const std::string& s : t.arrOut) {
            EXPECT_EQ(sAll.find(s), std::string::npos) << t.pszWhat << ": " << s << "\n" << sAll;
        }
    }
}

TEST(FileAnalyzerWindowTest, CancelAndTheCriteriaKept)
{
    std::string sBig;
    // About 3.9 MB in 400000 lines, but only 5000 different ones, each 80 times. The size gives
    // the second click a chance to arrive while the run is still going.
    for (int i = 0; i < 400000; ++i) {
        sBig += "line " + std::to_string(i % 5000) + "\n";
    }
    const std::string sFile = Home() + "/big.log";
    ASSERT_TRUE(zu::test::WriteFile(sFile, sBig));
    {
        CDlgToolFileAnalyzer dlg(true, sFile);
        dlg.show();
        // A single file is listed without a walk, so it is there at once and needs no wait, unlike
        // a folder.
        ASSERT_EQ(dlg.FileList().Files().size(), 1u);
        dlg.AnalysisCombo()->setCurrentText("Complete File");
        dlg.Edit(CDlgToolFileAnalyzer::IDC_CONTAINING)->setText("  line  ");
        dlg.OnAnalyze();
        // The same handler starts and stops: called during a run, it asks that run to end.
        dlg.OnAnalyze(); // Cancel
        // A canceled run raises the count as a finished one does, so this wait covers both
        // outcomes.
        ASSERT_TRUE(WaitFor([&] { return dlg.AnalysisCount() == 1; }));
        // Stopped at once, or finished first on a fast machine: either way a report and an idle window.
        EXPECT_FALSE(dlg.IsAnalyzing());
        EXPECT_TRUE(dlg.LastReport() == "Analysis canceled." || dlg.LastReport().find("line 0") != std::string::npos);
        EXPECT_EQ(dlg.Edit(CDlgToolFileAnalyzer::IDC_CONTAINING)->text().toStdString(), "line"); // trimmed
        dlg.close();
    }
    // Built after the first window is closed and destroyed. It gets no path, so the mode, the
    // trimmed text and the file list must come from what was kept.
    CDlgToolFileAnalyzer again(true, "");
    again.show();
    EXPECT_EQ(again.AnalysisCombo()->currentText().toStdString(), "Complete File");
    EXPECT_EQ(again.Edit(CDlgToolFileAnalyzer::IDC_CONTAINING)->text().toStdString(), "line");
    EXPECT_EQ(again.FileList().Files(), std::vector<std::string>{sFile});
}

TEST(FileAnalyzerWindowTest, AddByPatternTakesTheSubfolders)
{
    const std::string sRoot = Home() + "/tree/";
    // Two names must stay out: b.txt does not fit the pattern, and old_analysis_1.log fits it but
    // is named like one of the analyzer's own reports. d.LOG shows that the pattern ignores case.
    for (const char* psz : {"a.log", "b.txt", "x/c.log", "x/y/d.LOG", "x/old_analysis_1.log"}) {
        ASSERT_TRUE(zu::test::WriteFile(sRoot + psz, "x\n"));
    }
    CDlgToolFileAnalyzer dlg(false, "");
    dlg.show();
    // The answers for the pattern and the folder are laid down first, because OnAddPattern asks
    // for both before it returns.
    zu::config::SetNextInput("*.log");
    zu::config::SetNextFolder(sRoot);
    dlg.OnAddPattern();
    ASSERT_TRUE(WaitFor([&] { return !dlg.IsListing(); }));
    EXPECT_EQ(dlg.FileList().Files(),
              (std::vector<std::string>{sRoot + "a.log", sRoot + "x/c.log", sRoot + "x/y/d.LOG"}));
    // Drops answers that were not used, so they cannot reach a later test's prompt.
    zu::config::ClearScript();
}

TEST(FileAnalyzerScreenshotTest, WindowInBothThemes)
{
    const char* pszDir = std::getenv("ZU_SCREENSHOT_DIR");
    if (pszDir == nullptr || *pszDir == '\0') {
        GTEST_SKIP() << "ZU_SCREENSHOT_DIR is not set";
    }
    const std::string sRoot = Home() + "/var/log/";
    // Made to give a list with different counts: after the cut of 20 and digit masking, the three
    // "disk full" lines (sda1 twice, sda2 once) fall together, as do the two slow replies; the
    // started worker stands alone.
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
        // Analyze! is locked while the folder is walked, so the run has to wait for the list.
        ASSERT_TRUE(WaitFor([&] { return !dlg.IsListing(); }));
        // Modes, cut and masking are set here because a new window starts with the criteria kept
        // from the last one.
        dlg.AnalysisCombo()->setCurrentText("Complete File");
        dlg.BreakOnCombo()->setCurrentText("Newlines (\\n)");
        dlg.Edit(CDlgToolFileAnalyzer::IDC_LEFTMOST)->setText("20");
        dlg.Check(CDlgToolFileAnalyzer::IDC_REPLACE_NUMBERS)->setChecked(true);
        const int nBefore = dlg.AnalysisCount();
        dlg.OnAnalyze();
        ASSERT_TRUE(WaitFor([&] { return dlg.AnalysisCount() == nBefore + 1; }));
        QApplication::processEvents();
        const std::string sFile = std::string(pszDir) + "/fileanalyzer-" + (bDark ? "dark" : "light") + ".png";
        EXPECT_TRUE(dlg.grab().save(QString::fromStdString(sFile)));
    }
}

} // namespace

// The file list's default context menu: Open and Open Containing Folder start the desktop's programs on
// the selected file, Remove From List takes it off; Properties asks the file manager for the selected file's
// window, and where none answers a box says why.
TEST(FileAnalyzerWindowTest, TheFileListsMenuOpensExploresAndRemoves)
{
    LaunchStub launch;
    const std::string sRoot = Home() + "/menu/";
    ASSERT_TRUE(zu::test::WriteFile(sRoot + "a.log", "x\n"));
    ASSERT_TRUE(zu::test::WriteFile(sRoot + "b.log", "y\n"));
    CDlgToolFileAnalyzer dlg(false, sRoot);
    dlg.show();
    ASSERT_TRUE(WaitFor([&] { return !dlg.IsListing(); }));
    ASSERT_EQ(dlg.FileList().Files().size(), 2u);
    std::vector<CListMenu::Item> arrShown;
    // Plays a right click on the first row: the chooser hook notes the offered items and returns
    // nChoice in place of a menu, and the signal is emitted directly, without a mouse event. The
    // hook refers to this call's nChoice, so it is taken away before returning.
    auto rightClick = [&](int nChoice) {
        CListMenu::s_fnChoose = [&](const std::vector<CListMenu::Item>& arr) {
            arrShown = arr;
            return nChoice;
        };
        const QRect rc = dlg.Files()->visualItemRect(dlg.Files()->topLevelItem(0));
        emit dlg.Files()->customContextMenuRequested(rc.center());
        CListMenu::s_fnChoose = nullptr;
    };
    dlg.Files()->clearSelection();
    rightClick(CListMenu::kOpen); // the row under the pointer becomes the selection
    ASSERT_EQ(arrShown.size(), 6u);
    EXPECT_EQ(arrShown[2].sText, "Properties");
    EXPECT_TRUE(arrShown[2].bEnabled);
    const std::string sFirst = dlg.Files()->topLevelItem(0)->text(0).toStdString();
    ASSERT_EQ(launch.s_arrCalls.size(), 1u);
    EXPECT_EQ(launch.s_arrCalls[0][0], "xdg-open");
    // Compared by file name only, taken from behind the last slash of the row's text.
    EXPECT_NE(launch.s_arrCalls[0][1].find(sFirst.substr(sFirst.rfind('/') + 1)), std::string::npos);
    rightClick(CListMenu::kExplore);
    ASSERT_EQ(launch.s_arrCalls.size(), 2u);
    // The folder is passed without the trailing slash that sRoot carries.
    EXPECT_EQ(launch.s_arrCalls[1], (std::vector<std::string>{"xdg-open", sRoot.substr(0, sRoot.size() - 1)}));
    std::vector<std::string> arrAsked;
    CListMenu::s_fnProperties = [&](const std::string& sPath) {
        arrAsked.push_back(sPath);
        // The path is added before the size is looked at, so the first request sees 1 and
        // succeeds, and the second sees 2 and fails.
        return arrAsked.size() == 1 ? zu::Status::Success() : zu::Status::Failed("No file manager answered.");
    };
    MMessageBox::ClearScript();
    // One answer is enough, since the request that succeeds shows no box.
    MMessageBox::SetNextAnswer(IDOK);
    rightClick(CListMenu::kProperties); // a file manager takes it
    rightClick(CListMenu::kProperties); // none answers: the box says so
    CListMenu::s_fnProperties = nullptr;
    EXPECT_EQ(arrAsked, (std::vector<std::string>{sFirst, sFirst}));
    EXPECT_EQ(MMessageBox::ScriptedTexts(), (std::vector<std::string>{"No file manager answered."}));
    MMessageBox::ClearScript();
    // Properties goes through its own hook and starts no program, so the count stays at the two
    // from Open and Open Containing Folder.
    EXPECT_EQ(launch.s_arrCalls.size(), 2u);
    rightClick(CListMenu::kRemove);
    EXPECT_EQ(dlg.FileList().Files().size(), 1u);
}
