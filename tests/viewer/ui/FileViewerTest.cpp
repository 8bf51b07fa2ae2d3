// The viewer panel offscreen: a shown file gets its terms' counts on the buttons, next match moves the
// selection, "load entire file" replaces the capped text (also in the tab's cache, so switching back keeps
// it), a JPEG written here shows its camera fields, and the panel posts its owner the next-file message.
#include "viewer/ui/CFileViewer.h"

#include "../ExifBuilder.h"
#include "app/CAppSettings.h"
#include "support/EventLoopWait.h"
#include "support/HostileFiles.h"
#include "support/ThreadGate.h"
#include "viewer/ui/CMarkupEdit.h"
#include "viewer/ui/CPictureView.h"
#include "viewer/ui/CViewerLoader.h"
#include "viewer/ui/CViewerToolStrip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTabBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <thread>

namespace {

using zu::test::WaitFor;

std::string Home()
{
    return std::string(std::getenv("ZUFINDER_HOME")) + "/";
}

void WriteBytes(const std::string& sPath, const std::string& sBytes)
{
    std::ofstream(sPath, std::ios::binary) << sBytes;
}

// An owner that records the messages the viewer posts it.
class COwner : public MDialog
{
public:
    std::vector<std::pair<WPARAM, LPARAM>> arrNext;
    int nFontMessages = 0;

protected:
    void BuildMessageMap(MMessageMap& map) override
    {
        MDialog::BuildMessageMap(map);
        map.Message(WMU_VIEWER_NEXTFILE, &COwner::OnNext).Message(WMU_VIEWER_FONTSIZE, &COwner::OnFont);
    }
    LRESULT OnFont(WPARAM, LPARAM)
    {
        ++nFontMessages;
        return 0;
    }
    LRESULT OnNext(WPARAM w, LPARAM l)
    {
        arrNext.emplace_back(w, l);
        return 0;
    }
};

class FileViewerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings.m_bFVShowStatusBar = true;
        settings.m_bDarkTheme = false;
        viewer.m_pSettings = &settings;
        viewer.m_pNotify = &owner;
        viewer.resize(900, 600);
        viewer.Bind();
        viewer.ApplyTheme();
        viewer.show();
        QApplication::processEvents();
    }

    // Shows a file as a selection does and waits (bounded) for its text from the loading thread.
    void Show(int nFileId, const std::string& sFolder, const std::string& sName)
    {
        viewer.ShowFile(nFileId, sFolder, sName, 0, -1, false);
        EXPECT_TRUE(WaitFor([&] { return !viewer.Loading(); })) << sName;
    }

    CAppSettings settings;
    COwner owner;
    CFileViewer viewer;
};

TEST_F(FileViewerTest, ShowsTermCountsAndNextMovesTheSelection)
{
    WriteBytes(Home() + "notes.txt", "alpha beta alpha\ngamma alpha beta\n");
    viewer.SetSearchTerms({"alpha", "beta"});
    Show(7, Home(), "notes.txt");
    ASSERT_TRUE(viewer.TextShown()) << viewer.MessageText();
    EXPECT_EQ(viewer.TermButton(0)->text().toStdString(), "Clear");
    EXPECT_EQ(viewer.TermButton(1)->text().toStdString(), "Markup");
    EXPECT_EQ(viewer.TermButton(2)->text().toStdString(), "alpha (3)");
    EXPECT_EQ(viewer.TermButton(3)->text().toStdString(), "beta (2)");
    EXPECT_FALSE(viewer.TermButton(4)->isVisible());
    EXPECT_EQ(viewer.StatusText(), "2 Lines, 5 Matches");
    EXPECT_GT(viewer.Edit()->PaintedMatchCount(), 0);

    // The load selects the first match; each Next moves to the following one, and stops at the last.
    auto* pNext = viewer.findChild<QToolButton*>("BtnNextMatch");
    ASSERT_NE(pNext, nullptr);
    EXPECT_EQ(viewer.Edit()->textCursor().selectionStart(), 0);
    const int expect[] = {6, 11, 23, 29, 29};
    for (const int n : expect) {
        pNext->click();
        EXPECT_EQ(viewer.Edit()->textCursor().selectionStart(), n);
    }
    // The button of one term marks that term alone.
    viewer.TermButton(3)->click();
    EXPECT_EQ(viewer.Edit()->MatchCount(), 2);
    viewer.TermButton(1)->click(); // all terms again
    EXPECT_EQ(viewer.Edit()->MatchCount(), 5);
}

// The bytes of a gzip file holding s (as gzip writes it).
std::string Gzip(const std::string& s)
{
    z_stream z{};
    std::string sOut(compressBound(static_cast<uLong>(s.size())) + 32, '\0');
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return "";
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
    z.avail_in = static_cast<uInt>(s.size());
    z.next_out = reinterpret_cast<Bytef*>(sOut.data());
    z.avail_out = static_cast<uInt>(sOut.size());
    const bool bOk = deflate(&z, Z_FINISH) == Z_STREAM_END;
    sOut.resize(bOk ? z.total_out : 0);
    deflateEnd(&z);
    return sOut;
}

// Files that their name does not type show their text with the marks as a .txt does: a file without an
// extension and a compressed changelog, both through the content filter.
TEST_F(FileViewerTest, UntypedAndCompressedFilesShowTheirTextWithMarks)
{
    WriteBytes(Home() + "README", "alpha notes\nbeta alpha\n");
    const std::string sGzip = Gzip("pkg (1.0) alpha\n  * beta alpha fix\n");
    ASSERT_FALSE(sGzip.empty());
    WriteBytes(Home() + "changelog.Debian.gz", sGzip);
    viewer.SetSearchTerms({"alpha", "beta"});
    int nFileId = 20;
    for (const char* pszName : {"README", "changelog.Debian.gz"}) {
        SCOPED_TRACE(pszName);
        Show(++nFileId, Home(), pszName);
        ASSERT_TRUE(viewer.TextShown()) << viewer.MessageText();
        EXPECT_EQ(viewer.Loader(), 700);
        EXPECT_EQ(viewer.TermButton(2)->text().toStdString(), "alpha (2)");
        EXPECT_EQ(viewer.TermButton(3)->text().toStdString(), "beta (1)");
        EXPECT_EQ(viewer.Edit()->MatchCount(), 3);
    }
    EXPECT_NE(viewer.Edit()->DisplayTextUtf8().find("* beta alpha fix"), std::string::npos);
}

// The buttons count what is marked: a plain term marks whole words ("der" not inside "under"), a
// trailing-star term the whole words that begin with its stem, and its button counts those words.
TEST_F(FileViewerTest, TermButtonsCountTheWordsTheirTermsMark)
{
    WriteBytes(Home() + "spin.txt", "Spinning under der spin\nunspin spins\n");
    viewer.SetSearchTerms({"spin*", "der"});
    Show(3, Home(), "spin.txt");
    ASSERT_TRUE(viewer.TextShown()) << viewer.MessageText();
    std::set<std::string> setLabels;
    for (int i = 2; i < CFileViewer::kTermButtons && viewer.TermButton(i)->isVisibleTo(&viewer); ++i) {
        setLabels.insert(viewer.TermButton(i)->text().toStdString());
    }
    EXPECT_EQ(setLabels, (std::set<std::string>{"der (1)", "spin* (3)"}));
    std::vector<std::string> arrMarked;
    const std::u16string& sText = viewer.Edit()->markup.Text();
    for (int k = 0; k < viewer.Edit()->MatchCount(); ++k) {
        const CMatch* m = viewer.Edit()->markup.matches.GetAt(k);
        arrMarked.push_back(zu::viewer::DisplayToUtf8(sText.substr(m->start, m->end - m->start)));
    }
    EXPECT_EQ(arrMarked, (std::vector<std::string>{"Spinning", "der", "spin", "spins"}));
}

TEST_F(FileViewerTest, LoadEntireFileReplacesTheCappedTextAndTheTabKeepsIt)
{
    settings.m_nFVInitMaxFileSize = 1000;
    std::string sText;
    for (int i = 0; i < 2000; ++i) {
        sText += "row " + std::to_string(i) + " needle\n";
    }
    WriteBytes(Home() + "big.log.txt", sText);
    viewer.SetSearchTerms({"needle"});
    Show(1, Home(), "big.log.txt");
    ASSERT_TRUE(viewer.TextShown());
    EXPECT_EQ(viewer.LoadState(), 1);
    const std::string sCapped = viewer.Edit()->DisplayTextUtf8();
    EXPECT_LE(sCapped.size(), 1000u);
    EXPECT_TRUE(WaitFor([&] { return viewer.StatusText().find("entire file") != std::string::npos; }))
        << viewer.StatusText();

    viewer.LoadEntireFile();
    ASSERT_TRUE(WaitFor([&] { return viewer.LoadState() == 2 && !viewer.Loading(); }));
    const std::string sWhole = viewer.Edit()->DisplayTextUtf8();
    EXPECT_GT(sWhole.size(), sText.size() - 2);
    EXPECT_EQ(viewer.Edit()->MatchCount(), 2000);
    EXPECT_NE(viewer.StatusText().find("2,000 Matches"), std::string::npos) << viewer.StatusText();

    // A text tab, then back to the file: the tab shows the entire text, not the first part. Both are
    // made ready on the loading thread.
    viewer.ShowTextTab("Plan=PathDriven\nC0 took 3 ms\n", "Query Diagnostics", true, true);
    EXPECT_EQ(viewer.TabCount(), 2);
    EXPECT_TRUE(viewer.TabBar()->isVisible());
    ASSERT_TRUE(WaitFor([&] { return !viewer.Loading(); }));
    EXPECT_NE(viewer.Edit()->DisplayTextUtf8().find("PathDriven"), std::string::npos);
    viewer.SelectTab(0);
    ASSERT_TRUE(WaitFor([&] { return !viewer.Loading(); }));
    EXPECT_TRUE(viewer.Edit()->DisplayTextUtf8() == sWhole) << viewer.Edit()->DisplayTextUtf8().size();
    EXPECT_EQ(viewer.Edit()->MatchCount(), 2000);
    // The text tab is found again by its exact name: a second call refreshes it.
    viewer.ShowTextTab("Plan=ExtDriven\n", "Query Diagnostics", false, true);
    EXPECT_EQ(viewer.TabCount(), 2);
    EXPECT_EQ(viewer.CurrentTab()->name, "big.log.txt");
}

TEST_F(FileViewerTest, LoaderChoiceRereadsTheFileAndTheTabKeepsTheLastRead)
{
    WriteBytes(Home() + "page.html", "<html><head><title>T</title></head><body><p>Body words</p></body></html>\n");
    Show(4, Home(), "page.html");
    ASSERT_TRUE(viewer.TextShown());
    EXPECT_EQ(viewer.Loader(), 101);
    EXPECT_EQ(viewer.Edit()->DisplayTextUtf8().find("<body>"), std::string::npos);

    auto* pCombo = viewer.findChild<QComboBox*>("LoaderCombo");
    ASSERT_NE(pCombo, nullptr);
    auto choose = [&](int nLoader) {
        const int n = pCombo->findData(nLoader);
        ASSERT_GE(n, 0);
        pCombo->setCurrentIndex(n);
        emit pCombo->activated(n);
    };
    choose(0);
    EXPECT_FALSE(viewer.TextShown());
    EXPECT_EQ(viewer.MessageText(), "No Viewer Available.");
    choose(100);
    ASSERT_TRUE(WaitFor([&] { return !viewer.Loading(); }));
    ASSERT_TRUE(viewer.TextShown());
    const std::string sRaw = viewer.Edit()->DisplayTextUtf8();
    EXPECT_NE(sRaw.find("<body>"), std::string::npos);
    // Away to a text tab and back: the tab shows the text of the last read, not the first one.
    viewer.ShowTextTab("report", "Report", true, true);
    viewer.SelectTab(0);
    ASSERT_TRUE(WaitFor([&] { return !viewer.Loading(); }));
    EXPECT_EQ(viewer.Edit()->DisplayTextUtf8(), sRaw);
}

TEST_F(FileViewerTest, FindBoxBookmarksAndFontSize)
{
    WriteBytes(Home() + "notes.txt", "alpha beta alpha\ngamma alpha beta\n");
    viewer.SetSearchTerms({"alpha"});
    Show(7, Home(), "notes.txt");
    auto* pFind = viewer.findChild<QComboBox*>("FindCombo");
    ASSERT_NE(pFind, nullptr);
    auto type = [&](const char* psz) {
        pFind->lineEdit()->setText(psz);
        emit pFind->lineEdit()->textEdited(psz);
    };
    auto labels = [&] {
        std::vector<std::string> v;
        for (int i = 2; i < CFileViewer::kTermButtons && viewer.TermButton(i)->isVisibleTo(&viewer); ++i) {
            v.push_back(viewer.TermButton(i)->text().toStdString());
        }
        return v;
    };
    type("gamma");
    EXPECT_EQ(labels(), (std::vector<std::string>{"alpha (3)", "gamma (1)"}));
    emit pFind->lineEdit()->returnPressed(); // freezes "gamma" and starts the next bookmark
    type("beta");
    EXPECT_EQ(labels(), (std::vector<std::string>{"alpha (3)", "beta (2)", "gamma (1)"}));
    type("bet"); // without Enter: only the bookmark being typed changes
    EXPECT_EQ(labels(), (std::vector<std::string>{"alpha (3)", "bet (2)", "gamma (1)"}));
    type("zzz");
    EXPECT_EQ(viewer.StatusText(), "No Matches for: zzz");
    // Enter kept the first word in the history.
    EXPECT_GE(pFind->findText("gamma"), 0);

    // Ctrl + wheel steps the font; at the smallest size a further step changes nothing.
    auto* pFont = viewer.findChild<QComboBox*>("FontCombo");
    pFont->setCurrentIndex(1);
    QWheelEvent down(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ControlModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewer.Edit()->viewport(), &down);
    EXPECT_EQ(pFont->currentText().toStdString(), "Font 7");
    EXPECT_EQ(settings.m_nFontSize, 7);
    QApplication::sendEvent(viewer.Edit()->viewport(), &down);
    EXPECT_EQ(pFont->currentText().toStdString(), "Font 7");
    EXPECT_TRUE(WaitFor([&] { return owner.nFontMessages >= 1; }));
}

// A 64 x 48 JPEG with the camera's Exif fields (orientation 6: shown 48 wide and 64 high).
std::string CameraJpeg()
{
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(QColor(200, 60, 30));
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    EXPECT_TRUE(img.save(&buf, "JPEG"));
    // The Exif section goes right after the start of image.
    zu::test::ExifBuilder b(true);
    const std::string sSeg = b.Segment(zu::test::CameraIfds(b));
    std::string sFile = jpeg.toStdString();
    std::string sApp1 = "\xFF\xE1";
    sApp1.push_back(static_cast<char>(((sSeg.size() + 2) >> 8) & 0xFF));
    sApp1.push_back(static_cast<char>((sSeg.size() + 2) & 0xFF));
    sFile.insert(2, sApp1 + sSeg);
    return sFile;
}

TEST_F(FileViewerTest, JpegShowsItsCameraFields)
{
    settings.m_bFVShowExif = true;
    WriteBytes(Home() + "camera.jpg", CameraJpeg());

    Show(3, Home(), "camera.jpg");
    ASSERT_TRUE(viewer.PictureView()->HasPicture()) << viewer.MessageText();
    // Orientation 6 turns the picture: it is drawn 48 wide and 64 high.
    EXPECT_EQ(viewer.PictureView()->PictureSize(), QSize(48, 64));
    ASSERT_TRUE(viewer.ExifList()->isVisible());
    std::map<std::string, std::string> rows;
    for (int i = 0; i < viewer.ExifList()->topLevelItemCount(); ++i) {
        const auto* p = viewer.ExifList()->topLevelItem(i);
        rows[p->text(0).toStdString()] = p->text(1).toStdString();
    }
    EXPECT_EQ(rows["Camera Make"], "Canon");
    EXPECT_EQ(rows["Camera Model"], "EOS Test");
    EXPECT_EQ(rows["Width x Height"], "64 x 48");
    EXPECT_EQ(rows["Exposure Time"], "1/250 Second");
    // No term buttons for a picture.
    EXPECT_FALSE(viewer.TermButton(0)->isVisible());
}

TEST_F(FileViewerTest, PicturesAndTextsAreReadOffTheWindowThreadAndTheNewestRequestWins)
{
    settings.m_bFVShowExif = true;
    WriteBytes(Home() + "camera.jpg", CameraJpeg());
    WriteBytes(Home() + "notes.txt", "alpha text\n");
    viewer.SetSearchTerms({"alpha"});
    // The first file's read is held on the loading thread; the user moves on to the second meanwhile.
    const struct
    {
        const char* pszFirst;
        const char* pszSecond;
        bool bPicture; // the second is the picture
    } cases[] = {{"camera.jpg", "notes.txt", false}, {"notes.txt", "camera.jpg", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszFirst);
        viewer.Clear(true);
        auto pGate = std::make_shared<zu::test::ThreadGate>();
        CViewerLoader::SetJobGate(zu::test::ThreadGate::Hook(pGate));
        viewer.ShowFile(1, Home(), c.pszFirst, 0, -1, false);
        ASSERT_TRUE(pGate->WaitArrived(1));
        EXPECT_TRUE(viewer.Loading());
        // The window goes on with its events while the read is held.
        bool bTicked = false;
        QTimer::singleShot(0, &viewer, [&] { bTicked = true; });
        ASSERT_TRUE(WaitFor([&] { return bTicked; }));
        EXPECT_FALSE(viewer.PictureView()->HasPicture());
        EXPECT_FALSE(viewer.TextShown());
        viewer.ShowFile(2, Home(), c.pszSecond, 0, -1, false);
        pGate->Release();
        ASSERT_TRUE(WaitFor([&] { return !viewer.Loading(); }));
        CViewerLoader::SetJobGate(nullptr);
        EXPECT_EQ(pGate->Arrived(), 2);
        // Only the second shows: the first one's result came back late and was dropped.
        EXPECT_EQ(viewer.CurrentTab()->name, c.pszSecond);
        EXPECT_EQ(viewer.PictureView()->HasPicture(), c.bPicture);
        EXPECT_EQ(viewer.ExifList()->isVisible(), c.bPicture);
        EXPECT_EQ(viewer.TextShown(), !c.bPicture);
        if (c.bPicture) {
            EXPECT_EQ(viewer.PictureView()->PictureSize(), QSize(48, 64));
            EXPECT_EQ(viewer.StatusText(), "48 x 64");
        } else {
            EXPECT_EQ(viewer.Edit()->DisplayTextUtf8(), "alpha text");
            EXPECT_EQ(viewer.TermButton(2)->text().toStdString(), "alpha (1)");
            // The document built on the loading thread now belongs to the window's thread.
            EXPECT_EQ(viewer.Edit()->document()->thread(), viewer.thread());
            EXPECT_EQ(viewer.Edit()->SelectedTextUtf8(), "alpha");
        }
    }
}

TEST_F(FileViewerTest, ATextTabIsMarkedOffTheWindowThreadAndATabShownAgainReturnsToItsSelection)
{
    WriteBytes(Home() + "notes.txt", "one alpha\ntwo alpha\nthree alpha\n");
    viewer.SetSearchTerms({"alpha"});
    Show(1, Home(), "notes.txt");
    viewer.Edit()->ScrollTo_SetPos(14, 19); // the second "alpha"
    auto pGate = std::make_shared<zu::test::ThreadGate>();
    CViewerLoader::SetJobGate(zu::test::ThreadGate::Hook(pGate));
    // The text tab's text is held on the loading thread: the window goes on with its events.
    viewer.ShowTextTab("Plan=PathDriven\n", "Query Diagnostics", true, true);
    ASSERT_TRUE(pGate->WaitArrived(1));
    EXPECT_TRUE(viewer.Loading());
    EXPECT_EQ(viewer.TabCount(), 2);
    bool bTicked = false;
    QTimer::singleShot(0, &viewer, [&] { bTicked = true; });
    ASSERT_TRUE(WaitFor([&] { return bTicked; }));
    // Back to the file before the tab's text came: that text is dropped, the file shows where it was left.
    viewer.SelectTab(0);
    pGate->Release();
    ASSERT_TRUE(WaitFor([&] { return !viewer.Loading(); }));
    CViewerLoader::SetJobGate(nullptr);
    EXPECT_EQ(pGate->Arrived(), 2);
    EXPECT_EQ(viewer.CurrentTab()->name, "notes.txt");
    EXPECT_EQ(viewer.Edit()->DisplayTextUtf8(), "one alpha\ntwo alpha\nthree alpha");
    EXPECT_EQ(viewer.Edit()->MatchCount(), 3);
    EXPECT_EQ(viewer.Edit()->SelectionStart(), 14);
    EXPECT_EQ(viewer.Edit()->SelectedTextUtf8(), "alpha");
    // The text tab keeps its text: shown again, it comes.
    viewer.SelectTab(1);
    ASSERT_TRUE(WaitFor([&] { return !viewer.Loading(); }));
    EXPECT_EQ(viewer.Edit()->DisplayTextUtf8().rfind("Plan=PathDriven", 0), 0u);
}

TEST_F(FileViewerTest, TheLastFilesDocumentIsFreedOffTheWindowThread)
{
    std::string sBig;
    for (int i = 0; i < 20000; ++i) {
        sBig += "plain line " + std::to_string(i) + "\n"; // well past a fresh document's threshold
    }
    WriteBytes(Home() + "big.txt", sBig);
    WriteBytes(Home() + "small.txt", "alpha\n");
    WriteBytes(Home() + "other.txt", "beta\n");
    viewer.SetSearchTerms({"alpha"});
    // Each document the viewer lets go, large (emptied for the next load) or small (replaced by it), is
    // freed on the loading thread; the window's thread keeps the one it shows.
    const struct
    {
        const char* pszShown;
        const char* pszNext;
    } cases[] = {{"big.txt", "small.txt"}, {"small.txt", "other.txt"}};
    int nFileId = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszShown);
        Show(++nFileId, Home(), c.pszShown);
        QTextDocument* pOld = viewer.Edit()->document();
        auto pFreedOn = std::make_shared<std::promise<std::thread::id>>();
        std::future<std::thread::id> freedOn = pFreedOn->get_future();
        QObject::connect(pOld, &QObject::destroyed, [pFreedOn] { pFreedOn->set_value(std::this_thread::get_id()); });
        Show(++nFileId, Home(), c.pszNext);
        ASSERT_TRUE(WaitFor([&] { return freedOn.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_NE(freedOn.get(), std::this_thread::get_id());
        EXPECT_NE(viewer.Edit()->document(), pOld);
        EXPECT_EQ(viewer.Edit()->document()->thread(), viewer.thread());
        EXPECT_EQ(viewer.CurrentTab()->name, c.pszNext);
    }
    EXPECT_EQ(viewer.Edit()->DisplayTextUtf8(), "beta");
}

TEST_F(FileViewerTest, LongTextKeepsEveryMatchOnItsWord)
{
    // Above 20,000 lines the text control keeps several lines in one block: positions must not move.
    std::string sText;
    for (int i = 0; i < 30000; ++i) {
        sText += (i % 1000 == 999 ? "\xC3\xA9t\xC3\xA9 needle " : "plain line ") + std::to_string(i) + "\n";
    }
    WriteBytes(Home() + "long.txt", sText);
    viewer.SetSearchTerms({"needle"});
    Show(2, Home(), "long.txt");
    CMarkupEdit* pEdit = viewer.Edit();
    ASSERT_EQ(pEdit->MatchCount(), 30);
    EXPECT_EQ(pEdit->LineCount(), 30000);
    for (int k = 0; k < 30; ++k) {
        pEdit->GoToNextMatch();
        EXPECT_EQ(pEdit->textCursor().selectedText().toStdString(), "needle") << k;
    }
    // A click on the very bottom of the ruler selects the last match (the last line, not one past it).
    pEdit->GoToFirstMatch();
    const QRect rc = pEdit->RulerRect();
    ASSERT_TRUE(pEdit->RulerClick(rc.height() - 4));
    const CMatch* pLast = pEdit->markup.matches.GetAt(29);
    EXPECT_EQ(pEdit->textCursor().selectionStart(), pLast->start);
    EXPECT_EQ(pEdit->LineFromPos(pLast->start), 29999);
}

TEST_F(FileViewerTest, OneVeryLongLineIsShownInBoundedBlocksWithEveryMatchOnItsWord)
{
    // A minified script: one line of 600,000 characters, blanks only now and then, a multi-byte letter
    // and a term in every stretch, one term right across where a block would end without a blank.
    std::string sLine;
    int nTerms = 0;
    while (sLine.size() < 600000) {
        sLine += "var a=\xC3\xA9l\xC3\xA9ment;function(x){return x+1};needle;";
        ++nTerms;
        if (nTerms % 50 == 0) {
            sLine += std::string(5000, 'q') + "-needle-" + std::string(3000, 'q') + " "; // a word, but no blank
            ++nTerms;
        }
    }
    WriteBytes(Home() + "bundle.min.js", sLine + "\n");
    viewer.SetSearchTerms({"needle"});
    Show(5, Home(), "bundle.min.js");
    ASSERT_TRUE(viewer.TextShown()) << viewer.MessageText();
    CMarkupEdit* pEdit = viewer.Edit();
    EXPECT_EQ(pEdit->LineCount(), 1);
    EXPECT_EQ(pEdit->MatchCount(), nTerms);
    EXPECT_EQ(viewer.TermButton(2)->text().toStdString(), "needle (" + std::to_string(nTerms) + ")");
    // The document holds the line in blocks of bounded length.
    EXPECT_GT(pEdit->Blocks().Cuts().size(), 100u);
    for (QTextBlock b = pEdit->document()->begin(); b.isValid(); b = b.next()) {
        ASSERT_LE(b.length(), CDisplayBlocks::kMaxBlockUnits + 1);
    }
    // Every match selects its word in the document (the breaks in between are counted), from first to
    // last, and a copy of the selection is the word itself.
    pEdit->GoToFirstMatch();
    for (int k = 0; k < nTerms; k += 37) {
        const CMatch* m = pEdit->markup.matches.GetAt(k);
        pEdit->ScrollTo_SetPos(m->start, m->end);
        ASSERT_EQ(pEdit->textCursor().selectedText().toStdString(), "needle") << k;
        ASSERT_EQ(pEdit->SelectionStart(), m->start);
        ASSERT_EQ(pEdit->SelectedTextUtf8(), "needle");
    }
    EXPECT_GT(pEdit->PaintedMatchCount(), 0);
    pEdit->selectAll();
    std::unique_ptr<QMimeData> pCopy(pEdit->createMimeDataFromSelection());
    EXPECT_EQ(pCopy->text().toStdString(), pEdit->DisplayTextUtf8());
}

TEST_F(FileViewerTest, TheToolbarFitsAnyWidthAndItsMenuOffersTheFoldedTools)
{
    CViewerToolStrip* pStrip = viewer.ToolStrip();
    QToolButton* pMore = viewer.findChild<QToolButton*>("BtnMoreTools");
    ASSERT_NE(pMore, nullptr);
    // Every control on show lies inside the row, at every width; fewer fold as the row widens.
    int nLastFolded = 1000;
    for (const int nWidth : {320, 420, 560, 700, 900, 1200, 1600}) {
        SCOPED_TRACE(nWidth);
        viewer.resize(nWidth, 600);
        QApplication::processEvents();
        pStrip->Refold();
        QApplication::processEvents(); // the row lays itself out again
        EXPECT_LE(pStrip->minimumSizeHint().width(), 320);
        EXPECT_LE(pStrip->FoldedGroups(), nLastFolded);
        nLastFolded = pStrip->FoldedGroups();
        EXPECT_EQ(pMore->isVisibleTo(&viewer), pStrip->FoldedGroups() > 0);
        for (QWidget* pChild : pStrip->findChildren<QWidget*>()) {
            if (pChild->isVisibleTo(&viewer) && pChild->parentWidget()->isVisibleTo(&viewer) &&
                (qobject_cast<QToolButton*>(pChild) != nullptr || qobject_cast<QComboBox*>(pChild) != nullptr)) {
                const QRect rc(pChild->mapTo(pStrip, QPoint(0, 0)), pChild->size());
                EXPECT_TRUE(pStrip->rect().contains(rc)) << pChild->objectName().toStdString();
            }
        }
    }
    EXPECT_EQ(nLastFolded, 0);
    EXPECT_TRUE(viewer.findChild<QToolButton*>("BtnLineNum")->isVisibleTo(&viewer));

    // Narrow: the view options are in the menu, and its item acts as the button does.
    viewer.resize(420, 600);
    QApplication::processEvents();
    pStrip->Refold();
    ASSERT_GT(pStrip->FoldedGroups(), 1);
    QToolButton* pLineNum = viewer.findChild<QToolButton*>("BtnLineNum");
    EXPECT_FALSE(pLineNum->isVisibleTo(&viewer));
    emit pMore->menu()->aboutToShow();
    QAction* pItem = nullptr;
    for (QAction* a : pMore->menu()->actions()) {
        pItem = a->text() == "Show Line #s" ? a : pItem;
    }
    ASSERT_NE(pItem, nullptr);
    EXPECT_TRUE(pItem->isCheckable());
    const bool bWas = pLineNum->isChecked();
    EXPECT_EQ(pItem->isChecked(), bWas);
    pItem->trigger();
    EXPECT_EQ(pLineNum->isChecked(), !bWas);
    EXPECT_EQ(viewer.Edit()->LineNumbers(), !bWas);
}

TEST_F(FileViewerTest, ManyTermsFoldIntoTheTermMenuWhichMarksTheChosenTerm)
{
    // Twelve terms, each once more often than the one before.
    std::vector<std::string> arrTerms;
    std::string sText;
    for (int i = 0; i < 12; ++i) {
        arrTerms.push_back("term" + std::string(1, static_cast<char>('a' + i)) + "word");
        for (int n = 0; n <= i; ++n) {
            sText += arrTerms.back() + " line\n";
        }
    }
    WriteBytes(Home() + "terms.txt", sText);
    viewer.SetSearchTerms(arrTerms);
    Show(1, Home(), "terms.txt");
    ASSERT_EQ(viewer.Edit()->MatchCount(), 78);
    CViewerToolStrip* pRow = viewer.TermStrip();
    QToolButton* pMore = viewer.findChild<QToolButton*>("BtnMoreTerms");
    ASSERT_NE(pMore, nullptr);
    // Wide, every term has its button; narrow, the last ones fold, and the row never widens the panel.
    for (const int nWidth : {1900, 480}) {
        SCOPED_TRACE(nWidth);
        viewer.resize(nWidth, 600);
        QApplication::processEvents();
        pRow->Refold();
        QApplication::processEvents();
        EXPECT_LE(pRow->minimumSizeHint().width(), 320);
        EXPECT_EQ(pRow->FoldedGroups() > 0, nWidth < 1000);
        EXPECT_EQ(pMore->isVisibleTo(&viewer), nWidth < 1000);
        for (int i = 0; i < 14; ++i) {
            QToolButton* b = viewer.TermButton(i);
            if (b->isVisibleTo(&viewer)) {
                EXPECT_TRUE(pRow->rect().contains(QRect(b->mapTo(pRow, QPoint(0, 0)), b->size()))) << i;
            }
        }
    }
    // The menu offers the folded terms with their counts; choosing one marks that term alone.
    EXPECT_TRUE(viewer.TermButton(0)->isVisibleTo(&viewer));
    EXPECT_FALSE(viewer.TermButton(13)->isVisibleTo(&viewer));
    emit pMore->menu()->aboutToShow();
    QAction* pItem = nullptr;
    for (QAction* a : pMore->menu()->actions()) {
        pItem = a->text() == "termlword (12)" ? a : pItem;
    }
    ASSERT_NE(pItem, nullptr);
    pItem->trigger();
    EXPECT_EQ(viewer.Edit()->MatchCount(), 12);
    EXPECT_TRUE(viewer.TermButton(13)->isChecked());
}

TEST_F(FileViewerTest, ClickOnAPathOpensItInANewTab)
{
    WriteBytes(Home() + "other.txt", "the other text\n");
    WriteBytes(Home() + "index.txt", "See " + Home() + "sub/../other.txt, or https://example.org/a.\n");
    Show(1, Home(), "index.txt");
    CMarkupEdit* pEdit = viewer.Edit();
    const std::string sShown = pEdit->DisplayTextUtf8();
    std::string sFolder, sName;
    bool bWeb = true;
    ASSERT_TRUE(pEdit->LinkAt(static_cast<int>(sShown.find("other")), sFolder, sName, bWeb));
    EXPECT_FALSE(bWeb);
    EXPECT_EQ(sName, "other.txt"); // the comma after it is left out
    ASSERT_TRUE(pEdit->LinkAt(static_cast<int>(sShown.find("example")), sFolder, sName, bWeb));
    EXPECT_TRUE(bWeb);
    EXPECT_FALSE(pEdit->LinkAt(1, sFolder, sName, bWeb)); // "See"

    // A click on the path: a second tab with the file, its folder tidied.
    QTextCursor c(pEdit->document());
    c.setPosition(static_cast<int>(sShown.find("other")) + 2);
    const QPoint pt = pEdit->cursorRect(c).center();
    QMouseEvent press(QEvent::MouseButtonPress, pt, pEdit->viewport()->mapToGlobal(pt), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, pt, pEdit->viewport()->mapToGlobal(pt), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(pEdit->viewport(), &press);
    QApplication::sendEvent(pEdit->viewport(), &release);
    ASSERT_TRUE(WaitFor([&] { return !viewer.Loading(); }));
    ASSERT_EQ(viewer.TabCount(), 2);
    EXPECT_EQ(viewer.CurrentTab()->name, "other.txt");
    EXPECT_EQ(viewer.CurrentTab()->folder, Home());
    EXPECT_EQ(pEdit->DisplayTextUtf8(), "the other text");
}

TEST_F(FileViewerTest, MissingFileSameFileAndNextFileMessage)
{
    Show(9, Home() + "100%d/", "gone.txt");
    EXPECT_EQ(viewer.MessageText(), "Cannot find: [" + Home() + "100%d/gone.txt], please reindex.");
    EXPECT_EQ(viewer.StatusText(), "File Not Loaded");
    EXPECT_TRUE(viewer.ShowsMessage());

    WriteBytes(Home() + "Same.txt", "one two\n");
    WriteBytes(Home() + "SAME.TXT", "three four five\n");
    Show(1, Home(), "Same.txt");
    viewer.Edit()->ScrollTo_SetPos(4, 7);
    Show(1, Home(), "Same.txt"); // the file on show: nothing happens
    EXPECT_EQ(viewer.Edit()->textCursor().selectionStart(), 4);
    // A name that differs only in case is another file on Linux: it is loaded.
    Show(2, Home(), "SAME.TXT");
    EXPECT_EQ(viewer.Edit()->DisplayTextUtf8().rfind("three four five", 0), 0u);
    Show(1, Home(), "Same.txt");
    EXPECT_EQ(viewer.Edit()->DisplayTextUtf8().rfind("one two", 0), 0u);
    viewer.Clear(false);
    Show(1, Home(), "Same.txt"); // after Clear it loads again
    EXPECT_TRUE(viewer.TextShown());
    EXPECT_FALSE(viewer.ShowsMessage());

    viewer.findChild<QToolButton*>("BtnNextFile")->click();
    viewer.findChild<QToolButton*>("BtnPrevFile")->click();
    ASSERT_TRUE(WaitFor([&] { return owner.arrNext.size() == 2; }));
    EXPECT_EQ(owner.arrNext[0], (std::pair<WPARAM, LPARAM>(1, 0)));
    EXPECT_EQ(owner.arrNext[1], (std::pair<WPARAM, LPARAM>(0, 0)));
}

// The child processes of this process (the extraction children of the viewer's PDF loads).
std::vector<std::string> ChildPids()
{
    std::vector<std::string> arr;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream in(task.path() / "children");
        std::string sPid;
        while (in >> sPid) {
            arr.push_back(sPid);
        }
    }
    return arr;
}

// A PDF whose second page inflates to hundreds of MB is read in the limited child process: moving on to
// another file stops it at once (the child is gone) and shows the other file; clearing the viewer does the
// same (once, the load went on for minutes at a gigabyte and two processors after either).
TEST_F(FileViewerTest, AHostilePdfLoadStopsWhenTheSelectionMovesOnOrTheViewerIsCleared)
{
    WriteBytes(Home() + "bomb.pdf", zu::test::PdfWithInflatingPage("walrus", 600LL * 1024 * 1024));
    WriteBytes(Home() + "plain.txt", "otter\n");
    for (const bool bClear : {false, true}) {
        SCOPED_TRACE(bClear ? "cleared" : "moved on");
        viewer.ShowFile(1, Home(), "bomb.pdf", 0, -1, false);
        ASSERT_TRUE(WaitFor([] { return !ChildPids().empty(); })) << "the PDF is not read in a child process";
        QElapsedTimer t;
        t.start();
        if (bClear) {
            viewer.Clear(true);
        } else {
            viewer.ShowFile(2, Home(), "plain.txt", 0, -1, false);
            ASSERT_TRUE(WaitFor([&] { return !viewer.Loading(); }));
            EXPECT_EQ(viewer.Edit()->DisplayTextUtf8(), "otter");
        }
        EXPECT_TRUE(WaitFor([] { return ChildPids().empty(); }));
        EXPECT_LT(t.elapsed(), 3000);
    }
}

} // namespace
