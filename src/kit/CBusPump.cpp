// The broadcast bus pump.
#include "kit/CBusPump.h"

#include "kit/MDialog.h"

#include <QApplication>
#include <QSocketNotifier>

// Carries messages from the bus socket to the dialogs of this process. Open ties a notifier to the
// socket, the notifier calls Pump, and Pump hands each message to PostToTopLevels. Without an
// application object there is no notifier, and the caller has to run Pump itself.
CBusPump::CBusPump() = default;

CBusPump::~CBusPump()
{
    Close();
}

bool CBusPump::Open(const std::string& sRole)
{
    if (m_bus.IsOpen()) {
        return true;
    }
    if (!m_bus.Open(sRole)) {
        return false;
    }
    if (QCoreApplication::instance()) {
        m_pNotifier = std::make_unique<QSocketNotifier>(m_bus.Fd(), QSocketNotifier::Read);
        QObject::connect(m_pNotifier.get(), &QSocketNotifier::activated, m_pNotifier.get(), [this]() { Pump(); });
    }
    return true;
}

void CBusPump::Close()
{
    // The notifier goes first, so that it does not watch a descriptor the bus has already closed.
    m_pNotifier.reset();
    m_bus.Close();
}

int CBusPump::Pump()
{
    if (!m_bus.IsOpen()) {
        return 0;
    }
    const std::vector<CBroadcastBus::Message> arrMsgs = m_bus.Receive();
    for (const CBroadcastBus::Message& msg : arrMsgs) {
        // A message without a number gets one from its name; if that is 0 too, it is counted but
        // not posted.
        const unsigned nMsg = msg.nMsg != 0 ? msg.nMsg : CBroadcastBus::RegisterMessage(msg.sName);
        if (nMsg != 0) {
            PostToTopLevels(nMsg, msg.wParam, msg.lParam);
        }
    }
    return static_cast<int>(arrMsgs.size());
}

int CBusPump::PostToTopLevels(unsigned nMsg, WPARAM wParam, LPARAM lParam)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return 0; // no widgets, so no dialogs
    }
    int nPosted = 0;
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        if (auto* pDlg = qobject_cast<MDialog*>(pWidget)) {
            MDialog::PostMessage(pDlg, nMsg, wParam, lParam);
            ++nPosted;
        }
    }
    return nPosted;
}
