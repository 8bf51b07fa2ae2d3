// The main window driven as a user drives it, offscreen, on an index that the indexer built: type a
// search, press Enter, read the rows and the status line; the filters, the rank modes, names with
// quotes and brackets, and the runs that must show nothing of the search before them.
#include "ui/MainWndFixture.h"

#include "base/db/CZusPartition.h"
#include "kit/MComboBox.h"
#include "kit/MDateTimeCtrl.h"
#include "kit/MListCtrlFiles.h"
#include "kit/MRegComboStack.h"
#include "kit/MStatic.h"
#include "mainwnd/ui/CDlgFilters.h"
#include "mainwnd/ui/CResultSound.h"
#include "support/CorpusFixture.h"
#include "support/TempHome.h"
#include "support/ThreadGate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include <functional>
#include <sys/time.h>
#include <utime.h>

using zu::test::MainWndFixture;

namespace {

std::string Repeat(const std::string& sWord, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += sWord + "\n";
    }
    return s;
}

// Gives every file of the fixture one modification time (an hour ago), so that the ranking's date part
// treats them alike.
void SameTimes(const MainWndFixture& fx, const std::vector<std::string>& arrNames, time_t tWhen)
{
    for (const std::string& sName : arrNames) {
        struct utimbuf ut
        {
            tWhen, tWhen
        };
        ::utime((fx.m_sDocs + sName).c_str(), &ut);
    }
}

} // namespace

TEST(MainWndSearch, TheHistoryIsWrittenOffTheWindowThreadAndClosingWaitsForTheLastWrite)
{
    MainWndFixture fx;
    ASSERT_TRUE(fx.BuildIndex({{"notes.txt", "alpha bravo\n"}, {"plan.txt", "bravo charlie\n"}}));
    CDlgMain& dlg = fx.Open(2);
    const std::string sFile = fx.m_settings.m_sDBPath + CSearchHistory::kFileName;
    auto pGate = std::make_shared<zu::test::ThreadGate>();
    CHistoryFileWriter::SetWriteGate(zu::test::ThreadGate::Hook(pGate));
    // The history write is held: the search still ends, lists its rows, and the window goes on with
    // its events and the next search.
    ASSERT_TRUE(fx.Search("alpha"));
    ASSERT_TRUE(pGate->WaitArrived(1));
    EXPECT_EQ(fx.RowNameSet(), (std::set<std::string>{"notes.txt"}));
    bool bTicked = false;
    QTimer::singleShot(0, &dlg, [&] { bTicked = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return bTicked; }, 10000));
    ASSERT_TRUE(fx.Search("bravo"));
    EXPECT_EQ(fx.RowNameSet(), (std::set<std::string>{"notes.txt", "plan.txt"}));
    EXPECT_EQ(dlg.m_SearchHistory.Items().size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(sFile));
    // Let go, the window closes at once: its end waits for the last write, which holds both searches.
    pGate->Release();
    fx.Close();
    CHistoryFileWriter::SetWriteGate(nullptr);
    CSearchHistory reread;
    reread.SetFilePath(sFile);
    ASSERT_TRUE(reread.Load());
    ASSERT_EQ(reread.Items().size(), 2u);
    EXPECT_EQ(reread.Items()[1]->sText, "bravo");
}

TEST(MainWndSearch, EnterListsTheMatchesWithTheStatusLine)
{
    MainWndFixture fx;
    ASSERT_TRUE(fx.BuildIndex(
        {{"notes.txt", "alpha bravo\nalpha\n"}, {"plan.txt", "alpha charlie\n"}, {"other.txt", "delta echo\n"}}));
    CDlgMain& dlg = fx.Open(2);
    ASSERT_TRUE(fx.Search("alpha"));
    EXPECT_EQ(fx.RowNameSet(), (std::set<std::string>{"notes.txt", "plan.txt"}));
    EXPECT_EQ(fx.Status().rfind("2 Files  (Searched 3 files in ", 0), 0u) << fx.Status();
    // The first row is selected and shown beside the list.
    EXPECT_EQ(dlg.ResultsList()->GetFirstSelected(), 0);
    // The search is in the history file.
    EXPECT_EQ(dlg.m_SearchHistory.Items().size(), 1u);
    EXPECT_EQ(dlg.m_SearchHistory.Items()[0]->nResultCount, 2);
    ASSERT_TRUE(dlg.m_SearchHistory.WaitForSaves(std::chrono::seconds(10))); // written off the window thread
    CSearchHistory reread;
    reread.SetFolder(fx.m_settings.m_sDBPath);
    ASSERT_TRUE(reread.Load());
    ASSERT_EQ(reread.Items().size(), 1u);
    EXPECT_EQ(reread.Items()[0]->sText, "alpha");

    // A word the index lacks lists nothing and says so.
    ASSERT_TRUE(fx.Search("zulu"));
    EXPECT_TRUE(fx.RowNames().empty());
    EXPECT_EQ(fx.Status().rfind("0 Files", 0), 0u) << fx.Status();
}

// With diagnostics on, a run that lists nothing shows its diagnostics, which end with the completion block:
// the partition engine, the engine generation and the durations.
TEST(MainWndSearch, DiagnosticsOfARunNameTheEngineAndItsDurations)
{
    MainWndFixture fx;
    fx.m_settings.m_nShowSearchDiag = 1;
    ASSERT_TRUE(fx.BuildIndex({{"notes.txt", "alpha bravo\n"}}));
    CDlgMain& dlg = fx.Open(2);
    dlg.Filters()->FileNameCombo()->SetText("*.nomatch");
    ASSERT_TRUE(fx.Search("alpha"));
    EXPECT_TRUE(fx.RowNames().empty());
    // On a loaded machine the run can end after the wait above: wait for its diagnostics tab.
    std::string sDiag;
    const bool bShown = QTest::qWaitFor(
        [&] {
            for (const QPlainTextEdit* pText : dlg.findChildren<QPlainTextEdit*>()) {
                if (pText->toPlainText().contains("Search Completion")) {
                    sDiag = pText->toPlainText().toStdString();
                    return true;
                }
            }
            return false;
        },
        20000);
    ASSERT_TRUE(bShown) << "no text tab shows the diagnostics";
    EXPECT_NE(sDiag.find("********* Search Diagnostics"), std::string::npos) << sDiag;
    EXPECT_NE(sDiag.find("********* Search Completion"), std::string::npos) << sDiag;
    EXPECT_NE(sDiag.find("Engine Details     =" + CZusPartition().GetEngineDetails() + "\n"), std::string::npos)
        << sDiag;
    EXPECT_NE(sDiag.find("Engine             =v2\nDuration Search    ="), std::string::npos) << sDiag;
    EXPECT_NE(sDiag.find("\nDuration DeepSearch="), std::string::npos) << sDiag;
}

TEST(MainWndSearch, EachFilterNarrowsTheRows)
{
    MainWndFixture fx;
    const std::string sBig = Repeat("alpha filler", 400); // about 5 KB
    ASSERT_TRUE(fx.BuildIndex({{"a/small.txt", "alpha\n"},
                               {"a/big.log", sBig},
                               {"b/report.txt", "alpha report\n"},
                               {"b/old.txt", "alpha old\n"},
                               {"c/b/deep.txt", "alpha deep\n"},
                               {"c/bb/other.txt", "alpha other\n"}}));
    SameTimes(fx, {"a/small.txt", "a/big.log", "b/report.txt", "c/b/deep.txt", "c/bb/other.txt"}, time(nullptr) - 1800);
    SameTimes(fx, {"b/old.txt"}, time(nullptr) - 40 * 86400);
    // The old file's time changed after indexing: index again so the index holds it.
    ASSERT_EQ(zu::test::IndexFolder(fx.m_db, fx.m_sDocs, 2), 1);
    CDlgMain& dlg = fx.Open(2);
    CDlgFilters* pF = dlg.Filters();

    struct Case
    {
        const char* pszName;
        std::function<void()> fnSet;
        std::set<std::string> setWant;
    };
    const std::string sDocsB = fx.m_sDocs + "b";
    const Case arrCases[] = {
        {"file name", [&] { pF->FileNameCombo()->SetText("*.log"); }, {"big.log"}},
        {"path without a slash", [&] { pF->PathCombo()->SetText(sDocsB); }, {"report.txt", "old.txt"}},
        // A folder name without a root: every indexed folder of that name, at any depth, and no other.
        {"unrooted folder name", [&] { pF->PathCombo()->SetText("b"); }, {"report.txt", "old.txt", "deep.txt"}},
        {"size over 2 KB",
         [&] {
             pF->SizeCombo()->SetText("2");
             pF->SizeUnitCombo()->setCurrentIndex(1);
         },
         {"big.log"}},
        // A fractional bound in a large unit must not become 0: 0.5 KB is 512 bytes.
        {"size under 0.5 KB",
         [&] {
             pF->SizeCombo()->SetText("0.5");
             pF->SizeOpCombo()->setCurrentIndex(2);
             pF->SizeUnitCombo()->setCurrentIndex(1);
         },
         {"small.txt", "report.txt", "old.txt", "deep.txt", "other.txt"}},
        {"past week",
         [&] { pF->DateCombo()->setCurrentIndex(4); },
         {"small.txt", "big.log", "report.txt", "deep.txt", "other.txt"}},
        {"custom range before 10 days ago",
         [&] {
             pF->DateCombo()->setCurrentIndex(8);
             pF->BeforeCheck()->setChecked(true);
             pF->BeforePicker()->SetTime(time(nullptr) - 10 * 86400);
         },
         {"old.txt"}},
    };
    for (const Case& c : arrCases) {
        pF->ClearFilters();
        c.fnSet();
        ASSERT_TRUE(fx.Search("alpha")) << c.pszName;
        EXPECT_EQ(fx.RowNameSet(), c.setWant) << c.pszName;
    }
    // The path field shows the folder with its slash after the run.
    pF->ClearFilters();
    pF->PathCombo()->SetText(sDocsB);
    ASSERT_TRUE(fx.Search("alpha"));
    EXPECT_EQ(pF->PathCombo()->GetText(), sDocsB + "/");
    // An unrooted name that no indexed folder bears: "No Matches Found", never "Path is not indexed".
    pF->ClearFilters();
    pF->PathCombo()->SetText("nowhere");
    ASSERT_TRUE(fx.Search("alpha"));
    EXPECT_EQ(fx.RowNameSet(), std::set<std::string>{});
    EXPECT_EQ(pF->PathCombo()->GetText(), "nowhere");
    EXPECT_EQ(dlg.ResultsList()->EmptyMessage(), "No Matches Found");
}

TEST(MainWndSearch, QuotesAndBracketsInNamesAndPathsFindTheirFile)
{
    MainWndFixture fx;
    ASSERT_TRUE(fx.BuildIndex({{"o'brien/it's [draft].txt", "alpha\n"},
                               {"o'brien/plain.txt", "alpha\n"},
                               {"other/its draft.txt", "alpha\n"}}));
    CDlgMain& dlg = fx.Open(2);
    CDlgFilters* pF = dlg.Filters();
    pF->FileNameCombo()->SetText("it's [draft].txt");
    ASSERT_TRUE(fx.Search("alpha"));
    EXPECT_EQ(fx.RowNameSet(), (std::set<std::string>{"it's [draft].txt"}));
    pF->ClearFilters();
    pF->PathCombo()->SetText(fx.m_sDocs + "o'brien/");
    ASSERT_TRUE(fx.Search("alpha"));
    EXPECT_EQ(fx.RowNameSet(), (std::set<std::string>{"it's [draft].txt", "plain.txt"}));
    // A '?' in the typed name stays a wildcard of one character.
    pF->ClearFilters();
    pF->FileNameCombo()->SetText("it?s*");
    ASSERT_TRUE(fx.Search("alpha"));
    EXPECT_EQ(fx.RowNameSet(), (std::set<std::string>{"it's [draft].txt"}));
}

TEST(MainWndSearch, RankModesOrderTheRowsDifferently)
{
    MainWndFixture fx;
    // Count favours the file with more hits; relevance the one where the word is dense.
    ASSERT_TRUE(
        fx.BuildIndex({{"long.txt", Repeat("alpha", 6) + Repeat("filler", 2000)}, {"dense.txt", Repeat("alpha", 5)}}));
    SameTimes(fx, {"long.txt", "dense.txt"}, time(nullptr) - 3600);
    ASSERT_EQ(zu::test::IndexFolder(fx.m_db, fx.m_sDocs, 2), 1);
    CDlgMain& dlg = fx.Open(2);
    dlg.Filters()->RankCombo()->setCurrentIndex(1);
    ASSERT_TRUE(fx.Search("alpha"));
    EXPECT_EQ(fx.RowNames(), (std::vector<std::string>{"long.txt", "dense.txt"}));
    EXPECT_EQ(dlg.ResultsList()->GetColName(3), "Count");
    dlg.Filters()->RankCombo()->setCurrentIndex(0);
    ASSERT_TRUE(fx.Search("alpha"));
    EXPECT_EQ(fx.RowNames(), (std::vector<std::string>{"dense.txt", "long.txt"}));
    EXPECT_EQ(dlg.ResultsList()->GetColName(3), "Relevance");
    // A click on the name column sorts by name.
    dlg.ResultsList()->Columnclick_Sort(0, true);
    EXPECT_EQ(fx.RowNames(), (std::vector<std::string>{"dense.txt", "long.txt"}));
    dlg.ResultsList()->Columnclick_Sort(0, false);
    EXPECT_EQ(fx.RowNames(), (std::vector<std::string>{"long.txt", "dense.txt"}));
}

TEST(MainWndSearch, RunsThatDoNothingShowNothingOfTheSearchBefore)
{
    MainWndFixture fx;
    ASSERT_TRUE(fx.BuildIndex({{"a.txt", "alpha\n"}, {"b.txt", "alpha\n"}}));
    CDlgMain& dlg = fx.Open(1);
    ASSERT_TRUE(fx.Search("alpha"));
    ASSERT_EQ(fx.RowNames().size(), 2u);
    const std::string sBefore = fx.Status();

    // One character in Simple mode: no query, no rows, a fresh count, 0 in the history.
    ASSERT_TRUE(fx.Search("a"));
    EXPECT_TRUE(fx.RowNames().empty());
    EXPECT_EQ(fx.Status().rfind("0 Files", 0), 0u) << fx.Status();
    EXPECT_EQ(fx.Status().find("Searched"), std::string::npos) << fx.Status();
    const CSearchHistoryItem* pOne = nullptr;
    for (const auto& p : dlg.m_SearchHistory.Items()) {
        if (p->sText == "a") {
            pOne = p.get();
        }
    }
    ASSERT_NE(pOne, nullptr);
    EXPECT_EQ(pOne->nResultCount, 0);
    EXPECT_EQ(pOne->dDuration, 0.0);

    // The database closed: the same.
    ASSERT_TRUE(fx.Search("alpha"));
    ASSERT_EQ(fx.RowNames().size(), 2u);
    fx.m_engine.ReleaseLastStmt();
    fx.m_db.Close();
    ASSERT_TRUE(fx.Search("alphas"));
    EXPECT_TRUE(fx.RowNames().empty());
    EXPECT_EQ(fx.Status().rfind("0 Files", 0), 0u) << fx.Status();
}

// Enter in the search field always searches: also after the window system closed the history list
// without telling the combo (the window lost the focus), and while suggestions show (they close).
// Escape in the result list leaves the list for the field and the window stays open; Escape in the
// field closes its suggestions and keeps the text.
TEST(MainWndSearch, EnterInTheFieldAlwaysSearchesAndEscapeNeverClosesTheWindow)
{
    MainWndFixture fx;
    ASSERT_TRUE(fx.BuildIndex({{"notes.txt", "alpha bravo\n"}, {"plan.txt", "bravo charlie\n"}}));
    CDlgMain& dlg = fx.Open(2);
    ASSERT_TRUE(fx.Search("alpha"));
    MRegComboStack* pText = dlg.Filters()->TextCombo();

    pText->setFocus();
    pText->ShowStockStack(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pText->IsDroppedDown(); }, 5000));
    pText->view()->window()->hide(); // as the window system closes a popup
    EXPECT_FALSE(pText->IsDroppedDown());
    pText->SetText("bravo");
    QTest::keyClick(pText->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(fx.WaitIdle());
    EXPECT_EQ(fx.RowNameSet(), (std::set<std::string>{"notes.txt", "plan.txt"}));

    pText->setFocus();
    pText->ClearAndLoad2("char", {"charlie"}, "", 0, 0);
    ASSERT_TRUE(pText->IsSuggestionShown());
    pText->SetText("charlie");
    QTest::keyClick(pText->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(fx.WaitIdle());
    EXPECT_EQ(fx.RowNames(), (std::vector<std::string>{"plan.txt"}));
    EXPECT_FALSE(pText->IsSuggestionShown());

    MListCtrlFiles* pList = dlg.ResultsList();
    dlg.activateWindow(); // the popup that went took the activation with it
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    pList->setFocus();
    ASSERT_TRUE(pList->hasFocus());
    QTest::keyClick(pList, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(pText->lineEdit()->hasFocus());
    EXPECT_EQ(fx.RowNames(), (std::vector<std::string>{"plan.txt"}));

    pText->ClearAndLoad2("char", {"charlie"}, "", 0, 0);
    ASSERT_TRUE(pText->IsSuggestionShown());
    QTest::keyClick(pText->lineEdit(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(pText->IsSuggestionShown());
    EXPECT_EQ(pText->GetText(), "charlie");
    EXPECT_TRUE(dlg.isVisible());
}

// With the result sounds on, a run that lists files clicks and one that finds nothing (or cannot run)
// clunks; with them off nothing plays. The sounds are the files the build generated beside the program.
TEST(MainWndSearch, ResultSoundsFollowTheRowsAndTheSetting)
{
    MainWndFixture fx;
    ASSERT_TRUE(fx.BuildIndex({{"notes.txt", "alpha bravo\n"}}));
    fx.m_settings.m_sAppPath = std::string(ZU_SOUND_DIR) + "/";
    std::vector<std::pair<std::string, std::string>> arrPlayed;
    CResultSound::s_fnPlay = [&](const std::string& sName, const std::string& sPath) {
        arrPlayed.emplace_back(sName, sPath);
    };
    fx.Open(2);
    fx.m_settings.m_bSrchBeepOnRes = true;
    ASSERT_TRUE(fx.Search("alpha"));
    ASSERT_TRUE(fx.Search("bravo -alpha"));
    ASSERT_TRUE(fx.Search("zulu")); // not in the index: no query runs
    fx.m_settings.m_bSrchBeepOnRes = false;
    ASSERT_TRUE(fx.Search("alpha"));
    CResultSound::s_fnPlay = nullptr;
    const std::string sDir = std::string(ZU_SOUND_DIR) + "/";
    EXPECT_EQ(arrPlayed, (std::vector<std::pair<std::string, std::string>>{{"Click.wav", sDir + "Click.wav"},
                                                                           {"Clunk.wav", sDir + "Clunk.wav"},
                                                                           {"Clunk.wav", sDir + "Clunk.wav"}}));
}

// The generated sounds are playable PCM files: a RIFF/WAVE header with its sizes, 16-bit mono at 22050 Hz,
// a short click and a longer clunk, neither silent nor clipped.
TEST(MainWndSearch, TheGeneratedSoundsAreShortPcmWaves)
{
    for (const auto& [pszName, dMinSec, dMaxSec] :
         {std::tuple{"Click.wav", 0.02, 0.1}, std::tuple{"Clunk.wav", 0.1, 0.5}}) {
        std::ifstream in(std::string(ZU_SOUND_DIR) + "/" + pszName, std::ios::binary);
        const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(s.size(), 44u) << pszName;
        auto u32 = [&](std::size_t n) {
            return static_cast<uint32_t>(static_cast<unsigned char>(s[n])) |
                   static_cast<uint32_t>(static_cast<unsigned char>(s[n + 1])) << 8 |
                   static_cast<uint32_t>(static_cast<unsigned char>(s[n + 2])) << 16 |
                   static_cast<uint32_t>(static_cast<unsigned char>(s[n + 3])) << 24;
        };
        EXPECT_EQ(s.substr(0, 4), "RIFF");
        EXPECT_EQ(u32(4), s.size() - 8);
        EXPECT_EQ(s.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(u32(20) & 0xFFFF, 1u);  // PCM
        EXPECT_EQ(u32(22) & 0xFFFF, 1u);  // mono
        EXPECT_EQ(u32(24), 22050u);       // rate
        EXPECT_EQ(u32(34) & 0xFFFF, 16u); // bits
        EXPECT_EQ(s.substr(36, 4), "data");
        EXPECT_EQ(u32(40), s.size() - 44);
        const double dSec = (s.size() - 44) / 2.0 / 22050;
        EXPECT_GE(dSec, dMinSec) << pszName;
        EXPECT_LE(dSec, dMaxSec) << pszName;
        int nPeak = 0;
        for (std::size_t i = 44; i + 1 < s.size(); i += 2) {
            const int16_t n =
                static_cast<int16_t>(static_cast<unsigned char>(s[i]) | static_cast<unsigned char>(s[i + 1]) << 8);
            nPeak = std::max(nPeak, std::abs(static_cast<int>(n)));
        }
        EXPECT_GT(nPeak, 8000) << pszName;
        EXPECT_LT(nPeak, 32767) << pszName;
    }
}

// The extension filter over a run's rows: one extension lists its files, another lists its own (from the
// run's rows, not from those the first left), "Extension filter" lists the run's rows again in their
// order, and a file removed from the index since stays out.
TEST(MainWndSearch, TheExtensionFilterListsTheRunsRowsAgain)
{
    MainWndFixture fx;
    ASSERT_TRUE(fx.BuildIndex(
        {{"a.txt", "alpha\n"}, {"b.txt", "alpha alpha\n"}, {"c.md", "alpha\n"}, {"d.md", "alpha alpha alpha\n"}}));
    CDlgMain& dlg = fx.Open(2);
    ASSERT_TRUE(fx.Search("alpha"));
    const std::vector<std::string> arrAll = fx.RowNames();
    ASSERT_EQ(arrAll.size(), 4u);
    MComboBox* pExt = dlg.ExtCombo();
    auto fnChoose = [pExt](const QString& sText) {
        const int n = sText.isEmpty() ? 0 : pExt->findText(sText);
        ASSERT_GE(n, 0) << sText.toStdString();
        pExt->setCurrentIndex(n);
        emit pExt->activated(n);
    };
    fnChoose(".md <2>");
    EXPECT_EQ(fx.RowNameSet(), (std::set<std::string>{"c.md", "d.md"}));
    fnChoose(".txt <2>");
    EXPECT_EQ(fx.RowNameSet(), (std::set<std::string>{"a.txt", "b.txt"}));
    fnChoose("");
    EXPECT_EQ(fx.RowNames(), arrAll);

    const std::string sGone = fx.m_sDocs + "d.md";
    std::filesystem::remove(sGone);
    dlg.m_fnAcquireIndexLock = [] { return true; };
    dlg.m_fnReleaseIndexLock = [] {};
    dlg.RemoveMissingFiles({sGone});
    fnChoose(".md <2>");
    EXPECT_EQ(fx.RowNameSet(), (std::set<std::string>{"c.md"}));
    fnChoose("");
    EXPECT_EQ(fx.RowNameSet(), (std::set<std::string>{"a.txt", "b.txt", "c.md"}));
}
