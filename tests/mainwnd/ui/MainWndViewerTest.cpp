// The viewer beside the result list, offscreen, on an index that the indexer built: a search shows the
// selected file with its terms marked and counted, another row shows that file, and a file whose text is
// one very long line is read off the window thread: while its read is held back the window goes on with
// its events, and once it is let go the file shows with every match.
#include "ui/MainWndFixture.h"

#include "kit/MListCtrlFiles.h"
#include "viewer/ui/CFileViewer.h"
#include "viewer/ui/CMarkupEdit.h"
#include "viewer/ui/CViewerLoader.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using zu::test::MainWndFixture;

namespace {

int RowOf(const MListCtrlFiles* pList, const std::string& sName)
{
    for (int i = 0; i < pList->GetItemCount(); ++i) {
        if (pList->GetItemText(i, 0) == sName) {
            return i;
        }
    }
    return -1;
}

// The viewer has shown sName, its text and marks.
bool Shows(const CFileViewer* pViewer, const std::string& sName)
{
    return !pViewer->Loading() && pViewer->CurrentTab() != nullptr && pViewer->CurrentTab()->name == sName &&
           pViewer->TextShown();
}

// Holds every viewer load back until Release (on the loading thread's side: the window never waits).
class LoadGate
{
public:
    LoadGate()
    {
        CViewerLoader::SetJobGate([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_nWaiting;
            m_cv.wait(lock, [this] { return m_bOpen; });
        });
    }
    ~LoadGate()
    {
        Release();
        CViewerLoader::SetJobGate(nullptr);
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bOpen = true;
        }
        m_cv.notify_all();
    }
    int Waiting()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nWaiting;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bOpen = false;
    int m_nWaiting = 0;
};

} // namespace

TEST(MainWndViewer, TheSelectedFileShowsWithItsTermsCountedAndAnotherRowShowsItsFile)
{
    MainWndFixture fx;
    ASSERT_TRUE(fx.BuildIndex({{"harbour.txt", "anchor and rope\nthe anchor holds\nrope\n"},
                               {"deck.txt", "rope rope rope anchor\n"},
                               {"galley.txt", "bread and salt\n"}}));
    CDlgMain& dlg = fx.Open(2);
    auto* pViewer = dlg.findChild<CFileViewer*>("FileViewer");
    ASSERT_NE(pViewer, nullptr);
    ASSERT_TRUE(fx.Search("anchor rope"));
    MListCtrlFiles* pList = dlg.ResultsList();
    ASSERT_EQ(fx.RowNameSet(), (std::set<std::string>{"harbour.txt", "deck.txt"}));
    ASSERT_EQ(pList->GetFirstSelected(), 0);

    // Each row in turn: the viewer shows that file, each term's count on its button, all matches marked.
    struct
    {
        const char* pszName;
        const char* pszAnchor;
        const char* pszRope;
        int nMatches;
    } arrFiles[] = {{"harbour.txt", "anchor (2)", "rope (2)", 4}, {"deck.txt", "anchor (1)", "rope (3)", 4}};
    for (int nPass = 0; nPass < 2; ++nPass) {
        for (const auto& f : arrFiles) {
            SCOPED_TRACE(f.pszName);
            const int nRow = RowOf(pList, f.pszName);
            ASSERT_GE(nRow, 0);
            if (pList->GetFirstSelected() != nRow) {
                pList->SelectRow(nRow);
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return Shows(pViewer, f.pszName); }, 10000)) << pViewer->StatusText();
            EXPECT_EQ(pViewer->TermButton(2)->text().toStdString(), f.pszAnchor);
            EXPECT_EQ(pViewer->TermButton(3)->text().toStdString(), f.pszRope);
            EXPECT_EQ(pViewer->Edit()->MatchCount(), f.nMatches);
            EXPECT_NE(pViewer->StatusText().find(std::to_string(f.nMatches) + " Matches"), std::string::npos)
                << pViewer->StatusText();
            EXPECT_EQ(pViewer->Edit()->SelectedTextUtf8().empty(), false); // the first match is selected
        }
    }
}

TEST(MainWndViewer, AFileOfOneLongLineIsReadOffTheWindowThread)
{
    // A minified script of 3 MB in one line, the term every few hundred characters.
    std::string sLine;
    int nTerms = 0;
    while (sLine.size() < 3000000) {
        sLine += "function f(a,b){return a.map(function(x){return x*b})};var beacon=1;";
        sLine += std::string(300, 'z') + ";";
        ++nTerms;
    }
    MainWndFixture fx;
    ASSERT_TRUE(fx.BuildIndex({{"bundle.min.js", sLine}, {"notes.txt", "beacon notes\n"}}));
    CDlgMain& dlg = fx.Open(2);
    auto* pViewer = dlg.findChild<CFileViewer*>("FileViewer");
    ASSERT_NE(pViewer, nullptr);
    ASSERT_TRUE(fx.Search("beacon"));
    MListCtrlFiles* pList = dlg.ResultsList();
    ASSERT_EQ(fx.RowNameSet(), (std::set<std::string>{"bundle.min.js", "notes.txt"}));
    const int nLong = RowOf(pList, "bundle.min.js");
    const int nOther = nLong == 0 ? 1 : 0;
    if (pList->GetFirstSelected() != nOther) {
        pList->SelectRow(nOther);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return Shows(pViewer, "notes.txt"); }, 10000));

    {
        LoadGate gate;
        pList->SelectRow(nLong);
        // The selection reaches the viewer through the event loop; the read is held, and still the
        // window is back at its events: the viewer did not wait on the file.
        ASSERT_TRUE(QTest::qWaitFor([&] { return pViewer->Loading(); }, 10000));
        EXPECT_FALSE(Shows(pViewer, "bundle.min.js"));
        // While the read is held, the window goes on with its events: timers fire, the list paints.
        bool bTicked = false;
        QTimer::singleShot(0, &dlg, [&] { bTicked = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return bTicked && gate.Waiting() > 0; }, 10000));
        pList->viewport()->repaint();
        EXPECT_TRUE(pViewer->Loading());
        gate.Release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Shows(pViewer, "bundle.min.js"); }, 30000)) << pViewer->StatusText();
    }
    CMarkupEdit* pEdit = pViewer->Edit();
    EXPECT_EQ(pEdit->MatchCount(), nTerms);
    EXPECT_EQ(pViewer->TermButton(2)->text().toStdString(), "beacon (" + std::to_string(nTerms) + ")");
    EXPECT_EQ(pEdit->SelectedTextUtf8(), "beacon");
    EXPECT_GT(pEdit->Blocks().Cuts().size(), 100u); // the line is held in bounded blocks
    // The last match too selects its word.
    ASSERT_TRUE(pEdit->GoToLastMatch());
    EXPECT_EQ(pEdit->SelectedTextUtf8(), "beacon");
    EXPECT_EQ(pEdit->textCursor().selectedText().toStdString(), "beacon");
}
