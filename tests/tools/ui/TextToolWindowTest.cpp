// The Text Tool offscreen: the action list and the token box, Apply with and without a token, Undo's one
// step back, the counter, Cancel of a running action, the size kept, and each action's output; then the
// checksum dialog's choices per length, its OK, its links, and pictures of both windows in both themes.
#include "base/util/CFileChecksum.h"
#include "support/EventLoopWait.h"
#include "support/TempHome.h"
#include "tools/ui/CDlgToolTextConvert.h"
#include "tools/ui/CDlgVerifyChksum.h"
#include "viewer/ui/CMarkupEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

using zu::test::WaitFor;

namespace {

TEST(TextToolWindowTest, ActionsTokenApplyUndoAndCounter)
{
    CDlgToolTextConvert dlg(false);
    dlg.show();
    QTreeWidget* pList = dlg.Actions();
    ASSERT_EQ(pList->topLevelItemCount(), 16);
    std::vector<std::string> arrNames;
    for (int i = 0; i < pList->topLevelItemCount(); ++i) {
        arrNames.push_back(pList->topLevelItem(i)->text(0).toStdString());
    }
    EXPECT_TRUE(std::is_sorted(arrNames.begin(), arrNames.end()));
    EXPECT_EQ(pList->currentItem()->text(0).toStdString(), "Case.MakeLower");
    EXPECT_FALSE(dlg.Token()->isVisible());
    EXPECT_EQ(dlg.CounterText(), "Lines: 1, Characters: 0");

    // Undo before any Apply empties the box.
    dlg.SetInputText("typed");
    EXPECT_EQ(dlg.CounterText(), "Lines: 1, Characters: 5");
    dlg.OnUndo();
    EXPECT_EQ(dlg.InputText(), "");

    // A token action shows the token box; with it empty, Apply changes nothing and points at the box.
    ASSERT_TRUE(dlg.SelectAction(CDlgToolTextConvert::kEatBeforeToken));
    EXPECT_TRUE(dlg.Token()->isVisible());
    dlg.SetInputText("aXbY\ncd");
    dlg.OnApply();
    EXPECT_FALSE(dlg.IsBusy());
    EXPECT_EQ(dlg.InputText(), "aXbY\ncd");
    EXPECT_EQ(dlg.AppliedCount(), 0);

    dlg.Token()->setText("b");
    dlg.OnApply();
    ASSERT_TRUE(WaitFor([&] { return dlg.AppliedCount() == 1; }));
    EXPECT_EQ(dlg.InputText(), "bY\ncd\n\n"); // the line without the token stays whole
    EXPECT_EQ(dlg.CounterText(), "Lines: 4, Characters: 7");

    // Two Applies, then Undo: back to the text between them.
    ASSERT_TRUE(dlg.SelectAction(CDlgToolTextConvert::kMakeUpper));
    EXPECT_FALSE(dlg.Token()->isVisible());
    dlg.OnApply();
    ASSERT_TRUE(WaitFor([&] { return dlg.AppliedCount() == 2; }));
    EXPECT_EQ(dlg.InputText(), "BY\nCD\n\n");
    dlg.OnUndo();
    EXPECT_EQ(dlg.InputText(), "bY\ncd\n\n");
    dlg.OnUndo(); // one step only
    EXPECT_EQ(dlg.InputText(), "bY\ncd\n\n");

    // Enter on a row applies it; Escape closes.
    ASSERT_TRUE(dlg.SelectAction(CDlgToolTextConvert::kReverseByLine));
    pList->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(pList, &enter);
    ASSERT_TRUE(WaitFor([&] { return dlg.AppliedCount() == 3; }));
    EXPECT_EQ(dlg.InputText(), "Yb\ndc\n\n");
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dlg, &esc);
    EXPECT_FALSE(dlg.isVisible());
}

TEST(TextToolWindowTest, CancelDropsTheResultAndTheSizeIsKept)
{
    {
        CDlgToolTextConvert dlg(true);
        dlg.show();
        dlg.resize(700, 480);
        ASSERT_TRUE(dlg.SelectAction(CDlgToolTextConvert::kSortLines));
        dlg.SetInputText("b\na\n");
        dlg.OnApply();
        EXPECT_TRUE(dlg.IsBusy());
        EXPECT_TRUE(dlg.Input()->isReadOnly());
        dlg.OnApply(); // Cancel
        EXPECT_FALSE(dlg.IsBusy());
        EXPECT_FALSE(dlg.Input()->isReadOnly());
        // The worker's result comes and is dropped.
        dlg.SelectAction(CDlgToolTextConvert::kMakeUpper);
        dlg.OnApply();
        ASSERT_TRUE(WaitFor([&] { return dlg.AppliedCount() == 1; }));
        EXPECT_EQ(dlg.InputText(), "B\nA\n");
        dlg.close();
    }
    CDlgToolTextConvert again(true);
    again.show();
    EXPECT_EQ(again.size(), QSize(700, 480));
}

TEST(TextToolWindowTest, EachActionsOutput)
{
    setenv("ZU_TEXT_TOOL_TEST", "value of it", 1);
    const struct
    {
        int nAction;
        const char* pszIn;
        const char* pszToken;
        const char* pszOut;
    } arrCases[] = {
        {CDlgToolTextConvert::kMakeLower, "\xC3\x89t\xC3\xA9 ABC", "", "\xC3\xA9t\xC3\xA9 abc"},
        {CDlgToolTextConvert::kMakeUpper, "\xC3\xA9t\xC3\xA9 abc", "", "\xC3\x89T\xC3\x89 ABC"},
        {CDlgToolTextConvert::kMakeRandom, "hello", "", "hElLo"},
        {CDlgToolTextConvert::kReverse, "abc\ndef", "", "fed\ncba"},
        {CDlgToolTextConvert::kReverseByLine, "abc\ndef", "", "cba\nfed"},
        {CDlgToolTextConvert::kReverseByLine, "ab\r\ncd\rx\xC3\xA9\n\nz", "", "ba\ndc\n\xC3\xA9x\n\nz"},
        {CDlgToolTextConvert::kMakeUpper,
         "stra\xC3\x9F"
         "e",
         "", "STRASSE"},
        {CDlgToolTextConvert::kEnvironment, "ZU_TEXT_TOOL_TEST", "", "value of it"},
        {CDlgToolTextConvert::kEnvironment, "ZU_TEXT_TOOL_NOT_SET", "", ""},
        {CDlgToolTextConvert::kSortLines, "b\nA\n\nc", "", "    A\n    b\n    c\n\n"},
        {CDlgToolTextConvert::kFrequency, "b\na\nB\n", "", "    2-b\n    1-a\n\n"},
        {CDlgToolTextConvert::kStatistics, "Two words\nand two", "",
         "Lines: 2\nWords: 4\nDistinct words: 3\nCharacters: 17\nCharacters (no blanks): 14\nBytes: 17\n"},
        {CDlgToolTextConvert::kPirate, "Hi, there", "", "Ahoy,thre"},
        {CDlgToolTextConvert::kTrimLines, "  a \n\n b", "", "a\nb\n\n"},
        {CDlgToolTextConvert::kEatLeftMost, "xa\nb", "", "a\n\n"},
        {CDlgToolTextConvert::kEatBeforeToken, "aXbY\ncd", "b", "bY\ncd\n\n"},
        {CDlgToolTextConvert::kEatAfterToken, "aXbY\ncd", "b", "aXb\ncd\n\n"},
        {CDlgToolTextConvert::kDeleteLacking, "ab\n\ncd", "b", "ab\n\n"},
        {CDlgToolTextConvert::kDeleteHaving, "ab\n\ncd", "b", "\ncd\n\n"},
        {CDlgToolTextConvert::kEatBeforeToken, "a b c", " ", " b c\n\n"}, // a blank is a token too
    };
    for (const auto& c : arrCases) {
        EXPECT_EQ(CDlgToolTextConvert::Convert(c.nAction, c.pszIn, c.pszToken), c.pszOut) << c.nAction;
    }
    unsetenv("ZU_TEXT_TOOL_TEST");
}

TEST(VerifyChksumTest, ChoicesFollowTheLength)
{
    CDlgVerifyChksum dlg(false);
    dlg.show();
    EXPECT_TRUE(dlg.OkButton()->isEnabled()); // until the first change
    EXPECT_FALSE(dlg.Hash()->isVisible());
    auto entries = [&] {
        std::vector<std::string> arr;
        for (int i = 0; i < dlg.Hash()->count(); ++i) {
            arr.push_back(dlg.Hash()->itemText(i).toStdString());
        }
        return arr;
    };
    using V = std::vector<std::string>;
    dlg.Checksum()->setText(QString(64, 'a'));
    EXPECT_EQ(entries(), (V{"GOST", "SHA2-256"}));
    EXPECT_EQ(dlg.Hash()->currentText().toStdString(), "SHA2-256");
    EXPECT_TRUE(dlg.OkButton()->isEnabled());
    dlg.Hash()->hidePopup();
    dlg.Checksum()->setText(QString(32, 'b'));
    EXPECT_EQ(entries(), (V{"MD2", "MD4", "MD5"}));
    EXPECT_EQ(dlg.Hash()->currentText().toStdString(), "MD5");
    dlg.Hash()->hidePopup();
    dlg.Checksum()->setText("ab cd ef 01");
    EXPECT_EQ(entries(), (V{"CRC32"}));
    EXPECT_TRUE(dlg.OkButton()->isEnabled());
    dlg.Checksum()->setText("0123456789");
    EXPECT_EQ(entries(), (V{"Unknown_10"}));
    EXPECT_FALSE(dlg.OkButton()->isEnabled());
    dlg.Checksum()->setText("");
    EXPECT_FALSE(dlg.Hash()->isVisible());
    EXPECT_FALSE(dlg.OkButton()->isEnabled());

    dlg.Checksum()->setText("90015098 3cd24fb0 d6963f7d 28e17f72");
    dlg.Hash()->hidePopup();
    dlg.Hash()->setCurrentIndex(1); // MD4
    dlg.OkButton()->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_sChecksum, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(dlg.m_nHashId, CFileChecksum::kMd4);
}

TEST(VerifyChksumTest, OkAtOnceAndOverviewLinks)
{
    std::vector<std::string> arrOpened;
    auto fnOld = CDlgVerifyChksum::s_fnOpenLink;
    CDlgVerifyChksum::s_fnOpenLink = [&](const std::string& s) { arrOpened.push_back(s); };
    {
        CDlgVerifyChksum dlg(true);
        dlg.m_sOverview = "File: /tmp/a b.txt\nSize: 3 <bytes>";
        dlg.m_sHyperWords = "/tmp/a b.txt\n";
        dlg.show();
        const QString sHtml = dlg.Overview()->toHtml();
        EXPECT_TRUE(sHtml.contains("&lt;bytes&gt;")) << sHtml.toStdString();
        EXPECT_TRUE(sHtml.contains("<a href=\"file:///tmp/a")) << sHtml.toStdString();
        emit dlg.Overview()->anchorClicked(QUrl::fromLocalFile("/tmp/a b.txt"));
        EXPECT_EQ(arrOpened, std::vector<std::string>{"/tmp/a b.txt"});
        dlg.OkButton()->click();
        EXPECT_EQ(dlg.m_sChecksum, "");
        EXPECT_EQ(dlg.m_nHashId, -1);
    }
    CDlgVerifyChksum::s_fnOpenLink = fnOld;
}

TEST(TextToolScreenshotTest, WindowsInBothThemes)
{
    const char* pszDir = std::getenv("ZU_SCREENSHOT_DIR");
    if (pszDir == nullptr || *pszDir == '\0') {
        GTEST_SKIP() << "ZU_SCREENSHOT_DIR is not set";
    }
    for (bool bDark : {true, false}) {
        const std::string sTheme = bDark ? "dark" : "light";
        {
            CDlgToolTextConvert dlg(bDark);
            dlg.resize(900, 560);
            dlg.show();
            dlg.SetInputText("error: disk full\nwarning: low memory\nerror: disk full\ninfo: started\n"
                             "error: disk full\nwarning: low memory\n");
            dlg.SelectAction(CDlgToolTextConvert::kEatAfterToken);
            dlg.Token()->setText(":");
            QApplication::processEvents();
            EXPECT_TRUE(dlg.grab().save(QString::fromStdString(std::string(pszDir) + "/texttool-" + sTheme + ".png")));
        }
        {
            CDlgVerifyChksum dlg(bDark);
            dlg.m_crOverviewBk = bDark ? QColor(7, 7, 7) : QColor(248, 253, 255);
            dlg.m_sOverview = "File:      /home/user/Downloads/setup-image.iso\nSize:      734,003,200 bytes\n"
                              "Modified:  2026-12-18 09:41\n";
            dlg.m_sHyperWords = "/home/user/Downloads/setup-image.iso";
            dlg.resize(560, 340);
            dlg.show();
            dlg.Checksum()->setText("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
            dlg.Hash()->hidePopup();
            QApplication::processEvents();
            EXPECT_TRUE(dlg.grab().save(QString::fromStdString(std::string(pszDir) + "/checksum-" + sTheme + ".png")));
        }
    }
}

} // namespace

// The heap that this program's C++ objects hold (strings, vectors, tables), counted at every allocation:
// what an action takes is the highest count while it runs, less the count before. The operators below
// replace the program's own, every form that is not over-aligned, so that each allocation and its release
// meet the same pair. The sanitizers bring operators of their own, which are kept: there the actions'
// results are checked, not their memory.
#if !defined(__SANITIZE_ADDRESS__)
#define ZU_COUNT_HEAP 1
#endif

namespace {

std::atomic<int64_t> g_nHeldBytes{0};
std::atomic<int64_t> g_nPeakBytes{0};

#ifdef ZU_COUNT_HEAP
void* Held(std::size_t nBytes) noexcept
{
    void* p = std::malloc(nBytes != 0 ? nBytes : 1);
    if (p != nullptr) {
        const auto nHeld = static_cast<int64_t>(malloc_usable_size(p));
        const int64_t nNow = g_nHeldBytes.fetch_add(nHeld) + nHeld;
        int64_t nPeak = g_nPeakBytes.load();
        while (nNow > nPeak && !g_nPeakBytes.compare_exchange_weak(nPeak, nNow)) {
        }
    }
    return p;
}

void Released(void* p) noexcept
{
    if (p != nullptr) {
        g_nHeldBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
        std::free(p);
    }
}
#endif

} // namespace

#ifdef ZU_COUNT_HEAP
void* operator new(std::size_t nBytes)
{
    void* p = Held(nBytes);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
void* operator new[](std::size_t nBytes)
{
    return operator new(nBytes);
}
void* operator new(std::size_t nBytes, const std::nothrow_t&) noexcept
{
    return Held(nBytes);
}
void* operator new[](std::size_t nBytes, const std::nothrow_t&) noexcept
{
    return Held(nBytes);
}
void operator delete(void* p) noexcept
{
    Released(p);
}
void operator delete[](void* p) noexcept
{
    Released(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    Released(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    Released(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    Released(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    Released(p);
}
#endif

namespace {

// The large texts of the table below: the shapes that made actions blow up.
std::string ShortDistinctLines(int nLines) // "0000123 x\n" ..., the last number first
{
    std::string s;
    s.reserve(static_cast<std::size_t>(nLines) * 10);
    for (int i = nLines; i > 0; --i) {
        s += fmt::format("{:07d} x\n", i);
    }
    return s;
}

} // namespace

// Every action on large texts of the shapes that made some of them blow up (a table of 16 bytes a
// character for a reversal, one of some 60 bytes a line or word for sorting, counting and the statistics,
// a vector of 16 bytes a line for the line cuts, UTF-16 copies for the case): each result is checked, and
// what an action takes beside its input stays a few times the input's size (the heap it holds at most).
TEST(TextToolWindowTest, EveryActionOnALargeTextTakesAFewTimesItsSize)
{
    constexpr int kLines = 1 << 20; // 10 MB of short distinct lines
    struct Input
    {
        const char* pszName;
        std::string sText;
    };
    std::vector<Input> arrInputs;
    arrInputs.push_back({"short distinct lines", ShortDistinctLines(kLines)});
    arrInputs.push_back({"empty lines", std::string(8 << 20, '\n')});
    {
        std::string s;
        for (int i = 0; i < 4 << 20; ++i) {
            s += "\xC3\xA9"; // é: one line of 8 MB
        }
        arrInputs.push_back({"one long line of two-byte characters", std::move(s)});
    }
    using Check = std::function<void(std::size_t nInput, const std::string& sIn, const std::string& sOut)>;
    // What each action gives for the three inputs (0: the short lines, 1: the empty lines, 2: the long line).
    const auto fnLines = [](std::size_t n, const std::string& sIn, const std::string& sOut) {
        EXPECT_EQ(sOut, n == 1 ? std::string("\n") : sIn + (n == 2 ? "\n\n" : "\n"));
    };
    const struct
    {
        int nAction;
        const char* pszToken;
        double dTimes; // the bound, in input sizes, beside the input itself
        Check fnCheck;
    } arrActions[] = {
        {CDlgToolTextConvert::kMakeLower, "", 2,
         [](std::size_t, const std::string& sIn, const std::string& sOut) { EXPECT_TRUE(sOut == sIn); }},
        {CDlgToolTextConvert::kMakeUpper, "", 2,
         [&](std::size_t n, const std::string& sIn, const std::string& sOut) {
             ASSERT_EQ(sOut.size(), sIn.size());
             EXPECT_EQ(sOut.substr(0, 10), n == 0   ? "1048576 X\n"
                                           : n == 1 ? sIn.substr(0, 10)
                                                    : "\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89");
             if (n == 2) {
                 EXPECT_EQ(sOut.find("\xC3\xA9"), std::string::npos); // É throughout
                 EXPECT_EQ(sOut.substr(0, 2), "\xC3\x89");
             }
         }},
        {CDlgToolTextConvert::kMakeRandom, "", 1.5,
         [](std::size_t n, const std::string& sIn, const std::string& sOut) {
             EXPECT_EQ(sOut.substr(0, 10), n == 0 ? "1048576 x\n" : sIn.substr(0, 10)); // x at an even place
         }},
        {CDlgToolTextConvert::kReverse, "", 1.5,
         [](std::size_t n, const std::string& sIn, const std::string& sOut) {
             // ASCII reverses byte by byte; é stays é.
             EXPECT_TRUE(n == 0 ? sOut == std::string(sIn.rbegin(), sIn.rend()) : sOut == sIn);
         }},
        {CDlgToolTextConvert::kReverseByLine, "", 1.5,
         [](std::size_t n, const std::string& sIn, const std::string& sOut) {
             ASSERT_EQ(sOut.size(), sIn.size());
             EXPECT_EQ(sOut.substr(0, 20), n == 0 ? "x 6758401\nx 5758401\n" : sIn.substr(0, 20));
         }},
        {CDlgToolTextConvert::kSortLines, "", 5,
         [&](std::size_t n, const std::string& sIn, const std::string& sOut) {
             if (n == 0) {
                 EXPECT_EQ(sOut.size(), static_cast<std::size_t>(kLines) * 14 + 1);
                 EXPECT_EQ(sOut.substr(0, 28), "    0000001 x\n    0000002 x\n");
             } else {
                 EXPECT_EQ(sOut, n == 1 ? std::string("\n") : "    " + sIn + "\n\n");
             }
         }},
        {CDlgToolTextConvert::kFrequency, "", 7,
         [](std::size_t n, const std::string&, const std::string& sOut) {
             if (n == 1) {
                 EXPECT_EQ(sOut, "\n");
                 return;
             }
             EXPECT_EQ(sOut.substr(0, 16),
                       n == 0 ? "    1-0000001 x\n" : "    1-\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
             EXPECT_NE(sOut.find("[The report was cut at 3 MB]"), std::string::npos);
             EXPECT_LT(sOut.size(), 3u * 1024 * 1024 + 64);
         }},
        {CDlgToolTextConvert::kStatistics, "", 3,
         [](std::size_t n, const std::string&, const std::string& sOut) {
             const std::size_t nDistinct = n == 0 ? kLines + 1 : n == 1 ? 0 : 1;
             EXPECT_NE(sOut.find(fmt::format("Distinct words: {}\n", nDistinct)), std::string::npos) << sOut;
         }},
        {CDlgToolTextConvert::kPirate, "", 4,
         [](std::size_t n, const std::string& sIn, const std::string& sOut) {
             // Line breaks do not cut words, and none of these words is one a pirate changes.
             EXPECT_TRUE(sOut == sIn) << n;
         }},
        {CDlgToolTextConvert::kTrimLines, "", 3, fnLines},
        {CDlgToolTextConvert::kEatLeftMost, "", 3,
         [](std::size_t n, const std::string& sIn, const std::string& sOut) {
             EXPECT_EQ(sOut.substr(0, 18), n == 0 ? "048576 x\n048575 x\n" : n == 1 ? "\n" : sIn.substr(2, 18));
         }},
        {CDlgToolTextConvert::kEatBeforeToken, "X", 3,
         [&](std::size_t n, const std::string& sIn, const std::string& sOut) {
             if (n == 0) {
                 EXPECT_EQ(sOut.size(), static_cast<std::size_t>(kLines) * 2 + 1); // "x\n" a line
             } else {
                 fnLines(n, sIn, sOut);
             }
         }},
        {CDlgToolTextConvert::kEatAfterToken, " ", 3,
         [&](std::size_t n, const std::string& sIn, const std::string& sOut) {
             if (n == 0) {
                 EXPECT_EQ(sOut.size(), static_cast<std::size_t>(kLines) * 9 + 1); // "1048576 \n" ...
                 EXPECT_EQ(sOut.substr(0, 18), "1048576 \n1048575 \n");
             } else {
                 fnLines(n, sIn, sOut);
             }
         }},
        {CDlgToolTextConvert::kDeleteLacking, "x", 3,
         [](std::size_t n, const std::string& sIn, const std::string& sOut) {
             EXPECT_EQ(sOut, n == 0 ? sIn + "\n" : std::string("\n"));
         }},
        {CDlgToolTextConvert::kDeleteHaving, "7", 3,
         [&](std::size_t n, const std::string& sIn, const std::string& sOut) {
             if (n == 0) {
                 EXPECT_EQ(sOut.substr(0, 10), "1048569 x\n"); // the first number without a 7
             } else {
                 EXPECT_EQ(sOut, sIn + (n == 1 ? "\n" : "\n\n"));
             }
         }},
        {CDlgToolTextConvert::kEnvironment, "", 0.5,
         [](std::size_t, const std::string&, const std::string& sOut) { EXPECT_EQ(sOut, ""); }},
    };
    for (std::size_t n = 0; n < arrInputs.size(); ++n) {
        const Input& in = arrInputs[n];
        for (const auto& a : arrActions) {
            SCOPED_TRACE(fmt::format("{}, action {}", in.pszName, a.nAction));
            const int64_t nBefore = g_nHeldBytes.load();
            g_nPeakBytes.store(nBefore);
            const std::string sOut = CDlgToolTextConvert::Convert(a.nAction, in.sText, a.pszToken);
            const int64_t nTaken = g_nPeakBytes.load() - nBefore;
#ifdef ZU_COUNT_HEAP
            EXPECT_LE(static_cast<double>(nTaken), a.dTimes * static_cast<double>(in.sText.size()))
                << static_cast<double>(nTaken) / static_cast<double>(in.sText.size()) << " times the input";
#else
            (void)nTaken;
#endif
            a.fnCheck(n, in.sText, sOut);
        }
    }
}
