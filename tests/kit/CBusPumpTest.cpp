// CBusPump: a registered message broadcast through the bus reaches every top-level MDialog of the process,
// hidden ones included, as a posted message with its wParam and lParam; embedded dialogs and other
// widgets are not top-level dialogs and get nothing.
#include "kit/CBusPump.h"
#include "kit/MDialog.h"
#include "platform/CBroadcastBus.h"

#include "KitTestUtil.h"

#include <gtest/gtest.h>

#include <vector>

using zu::test::WaitFor;

namespace {

const char* const kBusMsgName = "26.0ZUFINDER-KIT-BUS-TEST";
constexpr unsigned WMU_SENTINEL = WM_USER + 50;

class CBusDlg : public MDialog
{
public:
    using MDialog::MDialog;
    std::vector<std::pair<WPARAM, LPARAM>> arrGot;
    bool bSentinel = false;

    LRESULT OnBusMsg(WPARAM w, LPARAM l)
    {
        arrGot.emplace_back(w, l);
        return 0;
    }
    LRESULT OnSentinel(WPARAM, LPARAM)
    {
        bSentinel = true;
        return 0;
    }

protected:
    void BuildMessageMap(MMessageMap& map) override
    {
        MDialog::BuildMessageMap(map);
        map.Registered(kBusMsgName, &CBusDlg::OnBusMsg).Message(WMU_SENTINEL, &CBusDlg::OnSentinel);
    }
};

TEST(CBusPump, BroadcastReachesEveryTopLevelDialogAsAPostedMessage)
{
    CBusPump pump;
    ASSERT_TRUE(pump.Open());
    ASSERT_TRUE(pump.IsOpen());

    CBusDlg visible;
    visible.show();
    CBusDlg hidden; // the AutoIndexer's window is hidden and still hears the bus
    auto* pEmbedded = new CBusDlg(&visible);
    pEmbedded->setWindowFlags(Qt::Widget);

    ASSERT_GE(CBroadcastBus::Broadcast(kBusMsgName, 5, -9), 1);
    ASSERT_TRUE(WaitFor([&]() { return !visible.arrGot.empty() && !hidden.arrGot.empty(); }));
    EXPECT_EQ(visible.arrGot, (std::vector<std::pair<WPARAM, LPARAM>>{{5, -9}}));
    EXPECT_EQ(hidden.arrGot, visible.arrGot);

    // Anything posted to the embedded dialog by the pump would have arrived before this sentinel.
    pEmbedded->PostMessage(WMU_SENTINEL);
    ASSERT_TRUE(WaitFor([&]() { return pEmbedded->bSentinel; }));
    EXPECT_TRUE(pEmbedded->arrGot.empty());

    // Two broadcasts from one sender keep their order.
    CBroadcastBus::Broadcast(kBusMsgName, 1, 0);
    CBroadcastBus::Broadcast(kBusMsgName, 2, 0);
    ASSERT_TRUE(WaitFor([&]() { return visible.arrGot.size() == 3; }));
    EXPECT_EQ(visible.arrGot[1].first, 1);
    EXPECT_EQ(visible.arrGot[2].first, 2);

    pump.Close();
    EXPECT_FALSE(pump.IsOpen());
}

TEST(CBusPump, PostToTopLevelsCountsOnlyTopLevelDialogs)
{
    CBusDlg dlg1, dlg2;
    QWidget plain;
    auto* pEmbedded = new CBusDlg(&dlg1);
    pEmbedded->setWindowFlags(Qt::Widget);
    const unsigned nMsg = CBroadcastBus::RegisterMessage(kBusMsgName);
    EXPECT_EQ(CBusPump::PostToTopLevels(nMsg, 3, 4), 2);
    ASSERT_TRUE(WaitFor([&]() { return dlg1.arrGot.size() == 1 && dlg2.arrGot.size() == 1; }));
    EXPECT_EQ(dlg2.arrGot[0], (std::pair<WPARAM, LPARAM>{3, 4}));
}

} // namespace
