// The File Tail window offscreen: the single-file compact mode, reloads on growth, pausing, the highlight
// without a reload, the watch list saved and restored, and pictures of both themes for the screenshot script.
#include "kit/MMessageBox.h"
#include "support/EventLoopWait.h"
#include "support/TempHome.h"
#include "tools/ui/CDlgToolFileTail.h"
#include "viewer/ui/CMarkupEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

using zu::test::WaitFor;

namespace {

std::string Home()
{
    return std::getenv("ZUFINDER_HOME");
}

void Append(const std::string& sPath, const std::string& sText)
{
    std::ofstream f(sPath, std::ios::app | std::ios::binary);
    f << sText;
}

// Counts the picker's calls and answers with sAnswer.
struct PickerStub
{
    explicit PickerStub(std::string sAnswer = "")
    {
        s_nCalls = 0;
        s_sAnswer = std::move(sAnswer);
        m_fnOld = CDlgToolFileTail::s_fnPickFile;
        CDlgToolFileTail::s_fnPickFile = [](QWidget*, const std::string&) {
            ++s_nCalls;
            return s_sAnswer;
        };
    }
    ~PickerStub() { CDlgToolFileTail::s_fnPickFile = m_fnOld; }
    static inline int s_nCalls = 0;
    static inline std::string s_sAnswer;
    std::function<std::string(QWidget*, const std::string&)> m_fnOld;
};

TEST(FileTailWindowTest, SingleFileIsTailedCompactAndFollowsGrowthUnlessPaused)
{
    PickerStub picker;
    const std::string sFile = Home() + "/logs/app.log";
    ASSERT_TRUE(zu::test::WriteFile(sFile, "started\nwalrus seen\n"));
    CDlgToolFileTail dlg(true, "  " + sFile + " ");
    dlg.show();
    ASSERT_TRUE(WaitFor([&] { return dlg.ReadCount() >= 1; }));
    EXPECT_TRUE(dlg.IsSingleFile());
    EXPECT_TRUE(dlg.IsCompact());
    EXPECT_FALSE(dlg.FileList()->isVisible());
    EXPECT_EQ(picker.s_nCalls, 0);
    EXPECT_EQ(dlg.CurrentFile(), sFile);
    EXPECT_EQ(dlg.TailText(), "started\nwalrus seen\n");
    EXPECT_NE(dlg.FooterText().find("Nothing Skipped"), std::string::npos) << dlg.FooterText();

    // Growth reloads the tail, the caret at its end.
    Append(sFile, "walrus again\n");
    ASSERT_TRUE(WaitFor([&] { return dlg.TailText().find("walrus again") != std::string::npos; }));
    EXPECT_EQ(dlg.TailBox()->textCursor().atEnd(), true);

    // The highlight marks the shown tail without reading the file again.
    const int nReads = dlg.ReadCount();
    dlg.HighlightEdit()->setText("walrus");
    EXPECT_EQ(dlg.TailBox()->MatchCount(), 2);
    EXPECT_NE(dlg.FooterText().find(", 2 Matches"), std::string::npos) << dlg.FooterText();
    dlg.HighlightEdit()->setText("penguin");
    EXPECT_NE(dlg.FooterText().find(", No Matches"), std::string::npos) << dlg.FooterText();
    EXPECT_EQ(dlg.ReadCount(), nReads);

    // Paused, growth does not reload; resumed, it does.
    dlg.OnPauseResume();
    ASSERT_TRUE(dlg.IsPaused());
    Append(sFile, "while paused\n");
    const std::string sSize0 = dlg.FileList()->topLevelItem(0)->text(1).toStdString();
    ASSERT_TRUE(WaitFor([&] { return dlg.FileList()->topLevelItem(0)->text(1).toStdString() != sSize0; }));
    EXPECT_EQ(dlg.TailText().find("while paused"), std::string::npos);
    EXPECT_EQ(dlg.ReadCount(), nReads);
    dlg.OnPauseResume();
    ASSERT_TRUE(WaitFor([&] { return dlg.TailText().find("while paused") != std::string::npos; }));

    // A smaller tail is read again at once: the last kilobyte of a longer file.
    Append(sFile, std::string(3000, 'z') + "\nlast line\n");
    dlg.TailKBEdit()->setText("1");
    ASSERT_TRUE(WaitFor([&] { return dlg.TailText().find("last line") != std::string::npos; }));
    EXPECT_EQ(dlg.TailText().size(), 1024u);
    EXPECT_NE(dlg.FooterText().find("1.00 KB Loaded, 1.99 KB Skipped"), std::string::npos) << dlg.FooterText();

    // Escape closes the window.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dlg, &esc);
    EXPECT_FALSE(dlg.isVisible());
}

TEST(FileTailWindowTest, WatchListIsKeptAndChangedFilesLightUp)
{
    const std::string sA = Home() + "/logs/a.log";
    const std::string sB = Home() + "/logs/b.log";
    const std::string sGone = Home() + "/logs/none.log";
    ASSERT_TRUE(zu::test::WriteFile(sA, "alpha\n"));
    ASSERT_TRUE(zu::test::WriteFile(sB, "beta\n"));
    {
        PickerStub picker(sB);
        CDlgToolFileTail dlg(false, "");
        dlg.show();
        // An empty watch list opens the picker once, after the first paint; its file is tailed.
        ASSERT_TRUE(WaitFor([&] { return dlg.ReadCount() >= 1; }));
        EXPECT_EQ(picker.s_nCalls, 1);
        EXPECT_EQ(dlg.TailText(), "beta\n");
        dlg.AddFile(sA);
        dlg.AddFile(sGone);
        ASSERT_TRUE(WaitFor([&] { return dlg.TailText().find("Cannot open") != std::string::npos; }));
        dlg.AddFile(sA); // already listed: selected, not added again
        ASSERT_TRUE(WaitFor([&] { return dlg.TailText() == "alpha\n"; }));
        ASSERT_EQ(dlg.FileList()->topLevelItemCount(), 3);
        // A write to a file that is not shown lights its row up.
        int nRowB = -1;
        for (int i = 0; i < 3; ++i) {
            if (dlg.FileList()->topLevelItem(i)->text(0).toStdString() == sB) {
                nRowB = i;
            }
        }
        ASSERT_GE(nRowB, 0);
        Append(sB, "more\n");
        ASSERT_TRUE(WaitFor([&] {
            for (int i = 0; i < 3; ++i) {
                if (dlg.FileList()->topLevelItem(i)->text(0).toStdString() == sB) {
                    return dlg.RowFade(i) > 0;
                }
            }
            return false;
        }));
        dlg.close();
    }
    {
        // The next window restores the list, without a picker, and tails its first row.
        PickerStub picker;
        CDlgToolFileTail dlg(false, "");
        dlg.show();
        ASSERT_TRUE(WaitFor([&] { return dlg.ReadCount() >= 1; }));
        EXPECT_EQ(picker.s_nCalls, 0);
        EXPECT_EQ(dlg.FileList()->topLevelItemCount(), 3);
        dlg.RemoveSelected();
        EXPECT_EQ(dlg.FileList()->topLevelItemCount(), 2);
        dlg.close();
    }
    {
        // A lone quote on the command line: no picker, no file; the list as it was left.
        PickerStub picker;
        CDlgToolFileTail dlg(true, "\"");
        dlg.show();
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(picker.s_nCalls, 0);
        EXPECT_FALSE(dlg.IsSingleFile());
        EXPECT_EQ(dlg.FileList()->topLevelItemCount(), 2);
        dlg.close();
    }
}

// Delete File asks first; No keeps the file and its row, Yes moves it to the Trash (kept inside the test's
// home) and takes it off the watch list; a file that is gone already is reported and its row stays.
TEST(FileTailWindowTest, DeleteFileMovesTheShownFileToTheTrashAfterAsking)
{
    namespace fs = std::filesystem;
    ::setenv("XDG_DATA_HOME", (Home() + "/data").c_str(), 1);
    const std::string sA = Home() + "/del/a.log";
    const std::string sB = Home() + "/del/b.log";
    ASSERT_TRUE(zu::test::WriteFile(sA, "alpha\n"));
    ASSERT_TRUE(zu::test::WriteFile(sB, "beta\n"));
    MMessageBox::ClearScript();
    {
        PickerStub picker;
        CDlgToolFileTail dlg(false, "");
        dlg.show();
        dlg.AddFile(sB);
        dlg.AddFile(sA);
        ASSERT_TRUE(WaitFor([&] { return dlg.TailText() == "alpha\n"; }));
        const int nRows = dlg.FileList()->topLevelItemCount();

        MMessageBox::SetNextAnswer(IDNO);
        dlg.DeleteSelected();
        EXPECT_TRUE(fs::exists(sA));
        EXPECT_EQ(dlg.FileList()->topLevelItemCount(), nRows);
        ASSERT_EQ(MMessageBox::ScriptedTexts().size(), 1u);
        EXPECT_NE(MMessageBox::ScriptedTexts()[0].find(sA), std::string::npos);

        MMessageBox::SetNextAnswer(IDYES);
        dlg.DeleteSelected();
        EXPECT_FALSE(fs::exists(sA));
        EXPECT_TRUE(fs::exists(Home() + "/data/Trash/files/a.log"));
        EXPECT_EQ(dlg.FileList()->topLevelItemCount(), nRows - 1);
        ASSERT_TRUE(WaitFor([&] { return !dlg.CurrentFile().empty() && dlg.CurrentFile() != sA; }));

        // The file on show vanished behind the window's back: the failure is said and nothing changes.
        const std::string sShown = dlg.CurrentFile();
        fs::remove(sShown);
        MMessageBox::SetNextAnswer(IDYES);
        MMessageBox::SetNextAnswer(IDOK);
        dlg.DeleteSelected();
        EXPECT_EQ(MMessageBox::ScriptedTexts().size(), 4u); // No, Yes, Yes, the failure
        EXPECT_NE(MMessageBox::ScriptedTexts().back().find("could not be moved"), std::string::npos);
        EXPECT_EQ(dlg.FileList()->topLevelItemCount(), nRows - 1);
        dlg.close();
    }
    MMessageBox::ClearScript();
    ::unsetenv("XDG_DATA_HOME");
}

TEST(FileTailWindowTest, CtrlWheelStepsTheFontAndStopsAtTheEnds)
{
    PickerStub picker;
    CDlgToolFileTail dlg(true, "\"");
    dlg.show();
    QComboBox* pFont = dlg.FontCombo();
    const int nLast = pFont->count() - 1;
    for (int i = 0; i < pFont->count() + 2; ++i) {
        QWheelEvent up(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(dlg.TailBox()->viewport(), &up);
    }
    EXPECT_EQ(pFont->currentIndex(), nLast);
    for (int i = 0; i < pFont->count() + 2; ++i) {
        QWheelEvent down(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ControlModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(dlg.TailBox()->viewport(), &down);
    }
    EXPECT_EQ(pFont->currentIndex(), 0);
}

TEST(FileTailScreenshotTest, WindowInBothThemes)
{
    const char* pszDir = std::getenv("ZU_SCREENSHOT_DIR");
    if (pszDir == nullptr || *pszDir == '\0') {
        GTEST_SKIP() << "ZU_SCREENSHOT_DIR is not set";
    }
    const std::string sA = Home() + "/var/log/app.log";
    std::string sBody;
    for (int i = 0; i < 60; ++i) {
        sBody += "2026-12-19 10:" + std::to_string(10 + i % 50) + " worker " + std::to_string(i % 4) +
                 (i % 7 == 0 ? " ERROR disk quota reached\n" : " indexed 120 files\n");
    }
    ASSERT_TRUE(zu::test::WriteFile(sA, sBody));
    ASSERT_TRUE(zu::test::WriteFile(Home() + "/var/log/sync.log", "sync done\n"));
    for (bool bDark : {true, false}) {
        PickerStub picker(Home() + "/var/log/sync.log");
        CDlgToolFileTail dlg(bDark, "");
        dlg.show();
        ASSERT_TRUE(WaitFor([&] { return dlg.ReadCount() >= 1; }));
        dlg.AddFile(sA);
        dlg.HighlightEdit()->setText("ERROR");
        ASSERT_TRUE(WaitFor([&] { return dlg.TailText() == sBody && dlg.TailBox()->MatchCount() > 0; }));
        dlg.resize(900, 600);
        QApplication::processEvents();
        const std::string sFile = std::string(pszDir) + "/filetail-" + (bDark ? "dark" : "light") + ".png";
        EXPECT_TRUE(dlg.grab().save(QString::fromStdString(sFile)));
        dlg.close();
    }
}

} // namespace
