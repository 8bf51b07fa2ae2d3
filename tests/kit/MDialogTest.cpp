// MDialog: message maps, posted and sent messages, timers, the guard around handlers, the modal runs,
// controls with ids and the small window operations.
#include "kit/MDialog.h"
#include "kit/CKitLog.h"
#include "platform/CBroadcastBus.h"

#include "KitTestUtil.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using zu::test::WaitFor;

namespace {

// Message numbers private to these tests, counted up from WM_USER. Each needs its own value,
// because the map finds the handler by number.
constexpr unsigned WMU_A = WM_USER + 1;
constexpr unsigned WMU_THROW = WM_USER + 2;
constexpr unsigned WMU_THROW_INT = WM_USER + 3;
constexpr unsigned WMU_END = WM_USER + 4;
// Stays out of each message map below, so that the tests can see what a message without an entry
// does.
constexpr unsigned WMU_UNMAPPED = WM_USER + 99;
// The number for this name is handed out at run time. The map entry, the handler and the test all
// go through the same constant, so they agree on the number.
const char* const kTestMsgName = "26.0ZUFINDER-KIT-TEST";

// OnTimer throws for this id after recording the tick; the other ids are only recorded.
constexpr int kTimerThrows = 13;

// One message as a handler saw it. The defaulted comparison lets a test compare a whole vector of
// them in one check.
struct Received
{
    unsigned nMsg;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Received&) const = default;
};

// A dialog that records what reaches it. Its handlers append to public vectors and counters, which
// the tests read after they have run the event loop or called a handler directly.
class CTestDlg : public MDialog
{
public:
    using MDialog::MDialog;

    std::vector<Received> arrMsgs;
    // Ticks are stored as "T" with the timer id and WMU_A messages as "M" with the WPARAM, such as
    // "T7" or "M1". One list for both keeps their relative order.
    std::vector<std::string> arrEvents; // ticks and messages, in arrival order
    std::vector<int> arrCommands;       // control ids of the command handlers that ran
    int nInitCount = 0;
    int nDestroyCount = 0;
    bool bEndInInit = false;
    // Starts as true, so a false value proves that OnEnd ran and found the dialog hidden.
    bool bVisibleInHandler = true;

    LRESULT OnA(WPARAM w, LPARAM l)
    {
        arrMsgs.push_back({WMU_A, w, l});
        arrEvents.push_back("M" + std::to_string(w));
        // The sum is done unsigned because signed overflow is undefined. INT64_MAX and INT64_MIN
        // give 2^64 - 2 plus 2^63, which wraps to 2^63 - 2.
        return static_cast<LRESULT>(static_cast<uint64_t>(w) * 2 +
                                    static_cast<uint64_t>(l)); // wraps, as a test value may
    }
    LRESULT OnRegistered(WPARAM w, LPARAM l)
    {
        arrMsgs.push_back({CBroadcastBus::RegisterMessage(kTestMsgName), w, l});
        return 0;
    }
    LRESULT OnThrow(WPARAM, LPARAM) { throw std::runtime_error("boom in handler"); }
    // Throws something that has no what() text, to reach the guard's branch for unknown
    // exceptions.
    LRESULT OnThrowInt(WPARAM, LPARAM) { throw 42; }
    LRESULT OnEnd(WPARAM w, LPARAM)
    {
        bVisibleInHandler = isVisible();
        // The WPARAM becomes the result of the modal run, so posting WMU_END with 7 makes the run
        // return 7.
        EndDialog(static_cast<int>(w));
        return 0;
    }
    void OnButton() { arrCommands.push_back(1001); }
    void OnEditChange() { arrCommands.push_back(1002); }
    void OnComboSel() { arrCommands.push_back(1003); }
    // The negated id tells a focus notification from a change of the same control, which is
    // recorded as 1002.
    void OnEditFocus() { arrCommands.push_back(-1002); }
    void OnRange(int nId) { arrCommands.push_back(nId); }
    void OnComboFocus() { arrCommands.push_back(-1003); }
    // Records the same number as OnComboSel, so a test must clear arrCommands or know the order of
    // its actions to tell the two apart.
    void OnComboEdit() { arrCommands.push_back(1003); }
    void OnThrowingButton() { throw std::runtime_error("boom in command"); }

protected:
    void BuildMessageMap(MMessageMap& map) override
    {
        // The base entries go in first, so that the entries added after them can replace them.
        MDialog::BuildMessageMap(map);
        map.Message(WMU_A, &CTestDlg::OnA)
            .Message(WMU_THROW, &CTestDlg::OnThrow)
            .Message(WMU_THROW_INT, &CTestDlg::OnThrowInt)
            .Message(WMU_END, &CTestDlg::OnEnd)
            .Registered(kTestMsgName, &CTestDlg::OnRegistered)
            .Clicked(1001, &CTestDlg::OnButton)
            .Command(1002, EN_CHANGE, &CTestDlg::OnEditChange)
            .Command(1002, EN_SETFOCUS, &CTestDlg::OnEditFocus)
            .Command(1003, CBN_SELCHANGE, &CTestDlg::OnComboSel)
            .Command(1003, CBN_SETFOCUS, &CTestDlg::OnComboFocus)
            .Command(1003, CBN_EDITCHANGE, &CTestDlg::OnComboEdit)
            .CommandRange(2000, 2010, BN_CLICKED, &CTestDlg::OnRange)
            .Clicked(2005, &CTestDlg::OnThrowingButton); // an exact entry beats the range
    }
    // Runs before the modal loop starts. With bEndInInit set, it ends the dialog at a point where
    // no loop is there to be stopped.
    bool OnInitDialog() override
    {
        ++nInitCount;
        if (bEndInInit) {
            EndDialog(77);
        }
        return true;
    }
    void OnTimer(int nIdEvent) override
    {
        // The tick is recorded before the throw, so a throwing tick still appears in arrEvents.
        arrEvents.push_back("T" + std::to_string(nIdEvent));
        if (nIdEvent == kTimerThrows) {
            throw std::runtime_error("boom in tick");
        }
    }
    void OnDestroy() override { ++nDestroyCount; }
};

// Counts how often its class map is built.
class CCountDlg : public MDialog
{
public:
    // Static, because it counts builds over all objects of the class. It is not reset, so it holds
    // the total for the whole process.
    static int s_nBuilds;
    int nHits = 0;
    LRESULT OnA(WPARAM, LPARAM)
    {
        ++nHits;
        return 0;
    }

protected:
    void BuildMessageMap(MMessageMap& map) override
    {
        ++s_nBuilds;
        MDialog::BuildMessageMap(map);
        map.Message(WMU_A, &CCountDlg::OnA);
    }
};
int CCountDlg::s_nBuilds = 0;

// A derived class replaces one entry of its base and keeps the others.
class CDerivedDlg : public CTestDlg
{
public:
    int nOwnHits = 0;
    // Returns -1, a value CTestDlg::OnA does not give for the parameters used in the test (1 and 1
    // give 3), so the result shows which handler ran.
    LRESULT OnOwnA(WPARAM, LPARAM)
    {
        ++nOwnHits;
        return -1;
    }

protected:
    void BuildMessageMap(MMessageMap& map) override
    {
        // Must come before the own entry: the later entry for WMU_A wins, and in the other order
        // the base would put its own back.
        CTestDlg::BuildMessageMap(map);
        map.Message(WMU_A, &CDerivedDlg::OnOwnA);
    }
};

// Collects the kit's log lines in memory, so that tests can check what the guard around the
// handlers reports.
class MDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CKitLog::SetSink([this](const std::string& sLine) { m_arrLog.push_back(sLine); });
    }
    // The sink holds a pointer to this fixture, which is destroyed after the test. It has to be
    // taken off here, or a later log line would write into a dead object.
    void TearDown() override { CKitLog::SetSink({}); }

    std::vector<std::string> m_arrLog;
};

// Posts a batch, checks that nothing has run yet, then lets the event loop deliver it and compares
// order and parameters in one go.
TEST_F(MDialogTest, PostedMessagesArriveLaterInOrderWithParametersIntact)
{
    CTestDlg dlg;
    const std::vector<Received> arrSent = {
        {WMU_A, 0, 0},
        {WMU_A, 1, -1},                // a negated id passes unchanged
        {WMU_A, INT64_MAX, INT64_MIN}, // 64 bits both ways
        {WMU_A, 0x1234567890LL, 42},
    };
    for (const Received& r : arrSent) {
        ASSERT_TRUE(dlg.PostMessage(r.nMsg, r.wParam, r.lParam));
    }
    dlg.PostMessage(WMU_UNMAPPED, 5, 5); // no entry: ignored
    EXPECT_TRUE(dlg.arrMsgs.empty()) << "posted, never called directly";
    ASSERT_TRUE(WaitFor([&]() { return dlg.arrMsgs.size() == arrSent.size(); }));
    EXPECT_EQ(dlg.arrMsgs, arrSent);
    // The static form with no target reports failure instead of queuing anything.
    EXPECT_FALSE(MDialog::PostMessage(nullptr, WMU_A, 0, 0));
}

// The worker is joined before the event loop runs, so all 200 messages are waiting by the time the
// first is handled. The index loop then checks that none is lost, doubled or out of order.
TEST_F(MDialogTest, PostsFromAWorkerThreadArriveInTheirOrder)
{
    CTestDlg dlg;
    constexpr int kCount = 200;
    std::thread worker([&dlg]() {
        for (int i = 0; i < kCount; ++i) {
            MDialog::PostMessage(&dlg, WMU_A, i, -i);
        }
    });
    worker.join();
    ASSERT_TRUE(WaitFor([&]() { return dlg.arrMsgs.size() == kCount; }));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(dlg.arrMsgs[i], (Received{WMU_A, i, -i}));
    }
}

TEST_F(MDialogTest, SendMessageRunsTheHandlerAtOnceAndReturnsItsResult)
{
    CTestDlg dlg;
    // OnA returns twice the first parameter plus the second: 20 * 2 + 3 = 43. No event loop runs
    // in this test, so the handler must have been called directly.
    EXPECT_EQ(dlg.SendMessage(WMU_A, 20, 3), 43);
    EXPECT_EQ(MDialog::SendMessage(&dlg, WMU_A, 1, 1), 3);
    // A message without an entry gives 0 and runs no handler, which is why only two messages are
    // counted below.
    EXPECT_EQ(dlg.SendMessage(WMU_UNMAPPED, 1, 1), 0);
    EXPECT_EQ(dlg.arrMsgs.size(), 2u);
}

TEST_F(MDialogTest, MapIsBuiltOncePerClassAndDerivedEntriesOverride)
{
    // Two objects of one class share a map: three messages reach the handlers, but BuildMessageMap
    // runs only once.
    CCountDlg dlg1, dlg2;
    dlg1.SendMessage(WMU_A);
    dlg2.SendMessage(WMU_A);
    dlg1.SendMessage(WMU_A);
    EXPECT_EQ(CCountDlg::s_nBuilds, 1);
    EXPECT_EQ(dlg1.nHits + dlg2.nHits, 3);

    CDerivedDlg derived;
    EXPECT_EQ(derived.SendMessage(WMU_A, 1, 1), -1);
    EXPECT_EQ(derived.nOwnHits, 1);
    EXPECT_TRUE(derived.arrMsgs.empty());
    // Goes through the inherited entry to OnEnd. The dialog was never shown, so the flag turns
    // from true to false.
    derived.SendMessage(WMU_END, 0, 0); // the base's entry stays
    EXPECT_FALSE(derived.bVisibleInHandler);

    // Created after the derived class has built its map: had the override leaked into the base's
    // map, this would give -1 instead of 1 * 2 + 1 = 3.
    CTestDlg base; // the base class keeps its own map
    EXPECT_EQ(base.SendMessage(WMU_A, 1, 1), 3);
}

TEST_F(MDialogTest, RegisteredMessageEntryMatchesTheRegisteredId)
{
    CTestDlg dlg;
    const unsigned nMsg = CBroadcastBus::RegisterMessage(kTestMsgName);
    // Registered numbers start at this bound, which keeps them apart from the WM_USER range used
    // above.
    ASSERT_GE(nMsg, kFirstRegisteredMsg);
    dlg.PostMessage(nMsg, 3, -4);
    ASSERT_TRUE(WaitFor([&]() { return !dlg.arrMsgs.empty(); }));
    EXPECT_EQ(dlg.arrMsgs[0], (Received{nMsg, 3, -4}));
}

TEST_F(MDialogTest, TimersTickWithTheirOwnIdsUntilKilled)
{
    CTestDlg dlg;
    // Counts the exact string, so "T7" does not match a tick of another timer whose id starts with
    // 7.
    const auto Count = [&](const std::string& sEvent) {
        return std::count(dlg.arrEvents.begin(), dlg.arrEvents.end(), sEvent);
    };
    EXPECT_FALSE(dlg.KillTimer(7)) << "no such timer yet";
    ASSERT_TRUE(dlg.SetTimer(7, 0));
    ASSERT_TRUE(dlg.SetTimer(26998, 0));
    ASSERT_TRUE(dlg.SetTimer(26998, 0)); // restarts, still one timer
    EXPECT_TRUE(dlg.IsTimerSet(7));
    ASSERT_TRUE(WaitFor([&]() { return Count("T7") >= 3 && Count("T26998") >= 3; }));
    // Each tick must carry the id it was set with; a mixed-up id would show as some other string.
    for (const std::string& s : dlg.arrEvents) {
        EXPECT_TRUE(s == "T7" || s == "T26998") << s;
    }

    EXPECT_TRUE(dlg.KillTimer(7));
    EXPECT_FALSE(dlg.KillTimer(7));
    EXPECT_FALSE(dlg.IsTimerSet(7));
    const auto nSevens = Count("T7");
    const auto nOthers = Count("T26998");
    // The other timer serves as the clock. Three more of its ticks mean the loop has run long
    // enough for timer 7 to tick, had it still been alive.
    ASSERT_TRUE(WaitFor([&]() { return Count("T26998") >= nOthers + 3; }));
    EXPECT_EQ(Count("T7"), nSevens) << "no tick after KillTimer";

    EXPECT_TRUE(dlg.KillTimer(26998));
    // With both earlier timers killed, a new one is needed to keep the loop turning while the test
    // looks for stray ticks of 26998.
    ASSERT_TRUE(dlg.SetTimer(5, 0));
    const auto nLast = Count("T26998");
    ASSERT_TRUE(WaitFor([&]() { return Count("T5") >= 3; }));
    EXPECT_EQ(Count("T26998"), nLast) << "the restarted timer left no second timer behind";
}

// A tick that posts a message: each message arrives after the tick that posted it, in posting order.
class CTickPoster : public CTestDlg
{
protected:
    void OnTimer(int nIdEvent) override
    {
        CTestDlg::OnTimer(nIdEvent);
        // The timer kills itself inside its third tick. That tick still goes on to post, so three
        // ticks give exactly three messages.
        if (++m_nTicks == 3) {
            KillTimer(nIdEvent);
        }
        PostMessage(WMU_A, m_nTicks, 0);
    }
    int m_nTicks = 0;
};

// Replays the mixed event list and counts the ticks seen so far. Ticks may run ahead of the
// messages, but no message may come before the tick that posted it.
TEST_F(MDialogTest, TicksAndThePostsTheyMakeArriveInOrder)
{
    CTickPoster dlg;
    dlg.SetTimer(3, 0);
    ASSERT_TRUE(WaitFor([&]() { return dlg.arrMsgs.size() == 3; }));
    std::vector<std::string> arrTicks, arrPosts;
    size_t nTicksSeen = 0;
    for (const std::string& s : dlg.arrEvents) {
        if (s == "T3") {
            ++nTicksSeen;
        } else {
            // The number after "M" is the tick that posted the message: for "M2" at least two
            // ticks must have been seen by then.
            EXPECT_GE(nTicksSeen, static_cast<size_t>(std::stoi(s.substr(1)))) << "message before its tick";
            arrPosts.push_back(s);
        }
    }
    EXPECT_EQ(nTicksSeen, 3u);
    EXPECT_EQ(arrPosts, (std::vector<std::string>{"M1", "M2", "M3"}));
}

// WMU_A is posted last, so its arrival shows that both throwing handlers have been passed and that
// the queue survived them.
TEST_F(MDialogTest, ThrowingHandlerIsLoggedAndTheDialogGoesOn)
{
    CTestDlg dlg;
    dlg.PostMessage(WMU_THROW);
    dlg.PostMessage(WMU_THROW_INT);
    dlg.PostMessage(WMU_A, 1, 2);
    ASSERT_TRUE(WaitFor([&]() { return !dlg.arrMsgs.empty(); }));
    ASSERT_EQ(m_arrLog.size(), 2u);
    EXPECT_NE(m_arrLog[0].find("CTestDlg"), std::string::npos) << m_arrLog[0];
    // WMU_THROW is WM_USER + 2, that is 0x0400 + 2, and the log line gives the number in
    // hexadecimal.
    EXPECT_NE(m_arrLog[0].find("0x0402"), std::string::npos) << m_arrLog[0];
    EXPECT_NE(m_arrLog[0].find("boom in handler"), std::string::npos) << m_arrLog[0];
    EXPECT_NE(m_arrLog[1].find("not a std::exception"), std::string::npos) << m_arrLog[1];
    // A sent message is guarded as well: the caller gets 0 and the exception does not reach it.
    EXPECT_EQ(dlg.SendMessage(WMU_THROW), 0);
}

TEST_F(MDialogTest, ThrowingTickIsLoggedAndTheTimerKeepsTicking)
{
    CTestDlg dlg;
    dlg.SetTimer(kTimerThrows, 0);
    // Each log line comes from one throwing tick, so three lines prove that the timer went on
    // after the first two.
    ASSERT_TRUE(WaitFor([&]() { return m_arrLog.size() >= 3; }));
    dlg.KillTimer(kTimerThrows);
    EXPECT_NE(m_arrLog[0].find("timer 13"), std::string::npos) << m_arrLog[0];
    EXPECT_NE(m_arrLog[0].find("boom in tick"), std::string::npos) << m_arrLog[0];
    dlg.PostMessage(WMU_A, 9, 9);
    EXPECT_TRUE(WaitFor([&]() { return !dlg.arrMsgs.empty(); }));
}

// Runs the same dialog object through several modal runs, one for each way to end it, so it also
// shows that a finished dialog can be run again.
TEST_F(MDialogTest, DoModalReturnsTheEndDialogCode)
{
    CTestDlg dlg;
    // DoModal blocks, so the call that ends it must be queued beforehand. The timer fires once the
    // modal loop handles events.
    QTimer::singleShot(0, &dlg, [&dlg]() { dlg.EndDialog(42); });
    EXPECT_EQ(dlg.DoModal(), 42);
    EXPECT_FALSE(dlg.isVisible());

    // The OK and Cancel paths: the IDOK button, Escape / the close box.
    auto* pOk = new QPushButton("OK", &dlg);
    // CTestDlg maps no handler for IDOK, so the click has to be handled by what it inherits from
    // MDialog.
    dlg.SetCtrlId(pOk, IDOK);
    QTimer::singleShot(0, pOk, &QPushButton::click);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    QTimer::singleShot(0, &dlg, &QDialog::reject);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    QTimer::singleShot(0, &dlg, &QWidget::close);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Four runs of the same object have ended by now, and still the initialisation ran only for
    // the first.
    EXPECT_EQ(dlg.nInitCount, 1) << "OnInitDialog once";

    // Top-most on and off while the modal run goes on: the window stays, and so does the run.
    QTimer::singleShot(0, &dlg, [&dlg]() {
        dlg.SetTopMost(true);
        QTimer::singleShot(0, &dlg, [&dlg]() {
            const bool bOn = dlg.isVisible() && (dlg.windowFlags() & Qt::WindowStaysOnTopHint);
            dlg.SetTopMost(false);
            const bool bOff = dlg.isVisible() && !(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
            // Both checks are folded into the result code: 7 means the window stayed visible and
            // the flag followed each call, 8 means one of the two failed.
            dlg.EndDialog(bOn && bOff ? 7 : 8);
        });
    });
    EXPECT_EQ(dlg.DoModal(), 7);
}

TEST_F(MDialogTest, EndDialogDuringOnInitDialogReturnsAtOnce)
{
    CTestDlg dlg;
    dlg.bEndInInit = true;
    // The code given during initialisation is kept as the result. No timer is queued here to end
    // the run, so a loop that started anyway would hang the test.
    EXPECT_EQ(dlg.DoModal(), 77);
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(MDialogTest, EndDialogWithoutAModalRunOnlyHides)
{
    CTestDlg dlg;
    dlg.show();
    // The false return says that there was no modal run to end; the dialog is hidden all the same.
    EXPECT_FALSE(dlg.EndDialog(5));
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(MDialogTest, RunModalLoopOfAHiddenDialogEndsWithEndDialog)
{
    CTestDlg dlg;
    // Create runs the initialisation without showing the dialog. RunModalLoop must not repeat it,
    // so the count is still 1 after the loop.
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.nInitCount, 1);
    // The code travels from the posted WPARAM through OnEnd into EndDialog and comes back from
    // RunModalLoop.
    QTimer::singleShot(0, &dlg, [&dlg]() { dlg.PostMessage(WMU_END, 7, 0); });
    EXPECT_EQ(dlg.RunModalLoop(), 7);
    EXPECT_FALSE(dlg.bVisibleInHandler) << "the loop runs without showing the dialog";
    EXPECT_EQ(dlg.nInitCount, 1);
    EXPECT_FALSE(dlg.IsModalRunning());

    // Timers tick inside the loop; DestroyWindow ends it (no EndDialog: -1) and calls OnDestroy once.
    dlg.SetTimer(4, 0);
    QTimer::singleShot(0, &dlg, [&dlg]() {
        // Waits in a nested event loop until timer 4 has ticked, and only then destroys the dialog
        // from inside its own modal loop.
        WaitFor([&dlg]() { return !dlg.arrEvents.empty(); });
        dlg.DestroyWindow();
        // The repeated call must change nothing: OnDestroy is counted once below.
        dlg.DestroyWindow();
    });
    EXPECT_EQ(dlg.RunModalLoop(), -1);
    EXPECT_EQ(dlg.nDestroyCount, 1);
    EXPECT_FALSE(dlg.IsTimerSet(4));
}

TEST_F(MDialogTest, ControlsCarryIdsAndReportTheirNotifications)
{
    CTestDlg dlg;
    auto* pButton = new QPushButton("Go", &dlg);
    auto* pEdit = new QLineEdit(&dlg);
    auto* pCombo = new QComboBox(&dlg);
    pCombo->addItems({"a", "b", "c"});
    auto* pRanged = new QPushButton("R", &dlg);
    auto* pThrowing = new QPushButton("T", &dlg);
    // The optional third argument becomes the object name. Without it the name is made from the
    // id, so 1002 gives "IDC_1002".
    dlg.SetCtrlId(pButton, 1001, "IDC_GO");
    dlg.SetCtrlId(pEdit, 1002);
    dlg.SetCtrlId(pCombo, 1003);
    dlg.SetCtrlId(pRanged, 2003);
    // 2005 lies within the range 2000 to 2010 but has an entry of its own, so its click must reach
    // the throwing handler and not OnRange.
    dlg.SetCtrlId(pThrowing, 2005);

    EXPECT_EQ(dlg.GetDlgItem(1001), pButton);
    EXPECT_EQ(dlg.GetDlgItemAs<QLineEdit>(1002), pEdit);
    // The id exists but belongs to a push button, so asking for a line edit gives nullptr instead
    // of a wrong cast.
    EXPECT_EQ(dlg.GetDlgItemAs<QLineEdit>(1001), nullptr);
    EXPECT_EQ(dlg.GetDlgItem(4711), nullptr);
    EXPECT_EQ(MDialog::GetDlgCtrlID(pCombo), 1003);
    EXPECT_EQ(pButton->objectName(), "IDC_GO");
    EXPECT_EQ(pEdit->objectName(), "IDC_1002");
    EXPECT_EQ(dlg.findChild<QComboBox*>("IDC_1003"), pCombo);

    pButton->click();
    pEdit->setText("x");        // an edit reports program changes too
    pCombo->setCurrentIndex(2); // a combo reports only the user's choice
    emit pCombo->activated(1);
    pRanged->click();
    // Sent by hand, because the dialog is not shown here and could not get the real keyboard
    // focus.
    QFocusEvent focusIn(QEvent::FocusIn);
    QCoreApplication::sendEvent(pEdit, &focusIn);
    // Six actions give five entries, since setCurrentIndex adds none. The last one is negative
    // because it came from the focus handler.
    EXPECT_EQ(dlg.arrCommands, (std::vector<int>{1001, 1002, 1003, 2003, -1002}));

    // A control given another id reports the new one, once.
    dlg.arrCommands.clear();
    // 2004 is in the mapped range too. If the link made for 2003 were kept, one click would leave
    // two entries.
    dlg.SetCtrlId(pRanged, 2004);
    pRanged->click();
    EXPECT_EQ(dlg.arrCommands, (std::vector<int>{2004}));
    EXPECT_EQ(dlg.GetDlgItem(2003), nullptr);
    EXPECT_EQ(dlg.GetDlgItem(2004), pRanged);

    // The line edit of an editable combo reports the combo's edits and focus.
    auto* pEditCombo = new QComboBox(&dlg);
    pEditCombo->setEditable(true);
    dlg.SetCtrlId(pEditCombo, 1003);
    dlg.arrCommands.clear();
    QCoreApplication::sendEvent(pEditCombo->lineEdit(), &focusIn);
    // Emitted directly, because Qt sends textEdited only for typing and not for setText.
    emit pEditCombo->lineEdit()->textEdited("typed");
    EXPECT_EQ(dlg.arrCommands, (std::vector<int>{-1003, 1003}));

    pThrowing->click();
    ASSERT_EQ(m_arrLog.size(), 1u);
    EXPECT_NE(m_arrLog[0].find("boom in command"), std::string::npos) << m_arrLog[0];

    // The dialog must forget a deleted control, or the lookup would return a dangling pointer.
    delete pEdit;
    EXPECT_EQ(dlg.GetDlgItem(1002), nullptr);
}

TEST_F(MDialogTest, ToolTipsGoToTheControl)
{
    CTestDlg dlg;
    auto* pButton = new QPushButton("Go", &dlg);
    dlg.SetCtrlId(pButton, 1001);
    dlg.InitToolTips();
    EXPECT_TRUE(dlg.AddToolTip(1001, "Convert your Input text"));
    EXPECT_EQ(pButton->toolTip(), "Convert your Input text");
    // No control has this id, so there is nothing to put the text on and the call reports false.
    EXPECT_FALSE(dlg.AddToolTip(999, "none"));
}

// Gives each control the same start rectangle but different anchor codes, grows the dialog once
// and compares the results.
TEST_F(MDialogTest, AnchoredControlsFollowTheDialogsSize)
{
    struct Case
    {
        // In these cases 0 keeps an edge, 1 stretches, 2 moves along and 3 moves by half. With 100
        // more width, code 1 makes 100 wide into 200, code 2 moves x from 10 to 110, and code 3
        // moves it to 10 + 50 = 60.
        int nHorz, nTop, nBottom;
        QRect rcAfter; // from (10, 10, 100, 20) when the dialog grows by (100, 50)
    };
    const std::vector<Case> arrCases = {
        {1, 0, 1, QRect(10, 10, 200, 70)},  // fills
        {2, 2, 2, QRect(110, 60, 100, 20)}, // follows the bottom-right corner
        {0, 2, 2, QRect(10, 60, 100, 20)},  // follows the bottom edge
        {3, 0, 0, QRect(60, 10, 100, 20)},  // stays centred
        {0, 0, 0, QRect(10, 10, 100, 20)},  // fixed
        {7, 0, 1, QRect(10, 10, 200, 70)},  // another stretching code
    };
    CTestDlg dlg;
    dlg.resize(400, 300);
    dlg.show();
    // The expected rectangles count from 400 x 300, so this size has to be in effect before the
    // controls are anchored.
    ASSERT_TRUE(WaitFor([&]() { return dlg.size() == QSize(400, 300); }));
    std::vector<QWidget*> arrCtrls;
    for (size_t i = 0; i < arrCases.size(); ++i) {
        auto* pCtrl = new QWidget(&dlg);
        pCtrl->setGeometry(10, 10, 100, 20);
        dlg.SetCtrlId(pCtrl, 3000 + static_cast<int>(i));
        EXPECT_TRUE(
            dlg.AddControl(3000 + static_cast<int>(i), arrCases[i].nHorz, arrCases[i].nTop, arrCases[i].nBottom));
        arrCtrls.push_back(pCtrl);
    }
    EXPECT_FALSE(dlg.AddControl(4711, 1));
    dlg.resize(500, 350);
    ASSERT_TRUE(WaitFor([&]() { return arrCtrls[0]->geometry() == arrCases[0].rcAfter; }));
    for (size_t i = 0; i < arrCases.size(); ++i) {
        EXPECT_EQ(arrCtrls[i]->geometry(), arrCases[i].rcAfter) << "case " << i;
    }
    EXPECT_TRUE(dlg.DelControl(3000));
    dlg.resize(400, 300);
    // Control 1 returning to its start shows that the resize has been handled. Only then does it
    // mean something that control 0 kept its grown rectangle.
    ASSERT_TRUE(WaitFor([&]() { return arrCtrls[1]->geometry() == QRect(10, 10, 100, 20); }));
    EXPECT_EQ(arrCtrls[0]->geometry(), arrCases[0].rcAfter) << "taken off the anchoring";
}

TEST_F(MDialogTest, ThemeTopMostAndCentre)
{
    CTestDlg dlg;
    dlg.SetDarkMode(true);
    EXPECT_TRUE(dlg.GetDarkMode());
    EXPECT_EQ(dlg.palette().color(QPalette::Window), QColor(7, 7, 7));
    dlg.SetDarkMode(false);
    EXPECT_EQ(dlg.palette().color(QPalette::Window), QColor(248, 253, 255));

    dlg.resize(200, 100);
    dlg.show();
    // Changing a window flag through plain Qt hides a shown window, so the visibility is checked
    // after switching the flag on and again after switching it off.
    dlg.SetTopMost(true);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
    dlg.SetTopMost(false);
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(dlg.isVisible());

    QWidget parent;
    parent.setGeometry(100, 100, 800, 600);
    dlg.MakeFrontAndCenter(&parent);
    // The centres are whole pixels, so halving odd sizes may shift them slightly; a distance of 2
    // over both axes is allowed.
    EXPECT_LE((dlg.frameGeometry().center() - parent.frameGeometry().center()).manhattanLength(), 2);

    CTestDlg hidden;
    hidden.MakeFrontAndCenter(nullptr);
    EXPECT_FALSE(hidden.isVisible()) << "a hidden dialog stays hidden";

    // The result is the visibility before the call, not after it: true when hiding a shown dialog,
    // false when restoring a hidden one.
    EXPECT_TRUE(dlg.ShowWindow(SW_HIDE));
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.ShowWindow(SW_RESTORE));
    EXPECT_TRUE(dlg.isVisible());
}

} // namespace
