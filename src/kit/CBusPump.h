// The per-process pump of the broadcast bus: it opens this process's CBroadcastBus socket, watches it
// with a QSocketNotifier and posts every registered message it reads, with its wParam and lParam, to
// every top-level MDialog of the process (hidden ones included), as a broadcast to the desktop's
// top-level windows reaches them. Each dialog's message map decides whether it knows the message.
//
// Threading: UI thread only; create it after the QApplication.
#pragma once

#include "kit/MWinMsg.h"
#include "platform/CBroadcastBus.h"

#include <memory>
#include <string>

class QSocketNotifier;

class CBusPump
{
public:
    CBusPump();
    ~CBusPump();
    CBusPump(const CBusPump&) = delete;
    CBusPump& operator=(const CBusPump&) = delete;

    // Opens the bus (sRole as CBroadcastBus::Open takes it) and starts watching it. False when the bus
    // cannot be opened (CBroadcastBus has logged why); true when it already was open.
    bool Open(const std::string& sRole = "");
    void Close();
    bool IsOpen() const { return m_bus.IsOpen(); }

    // Reads every waiting message and posts it to the top-level dialogs; returns the number of messages
    // read. The socket notifier calls it; a caller without an event loop may too.
    int Pump();

    // Posts one message to every top-level MDialog; returns the number of dialogs it was posted to.
    static int PostToTopLevels(unsigned nMsg, WPARAM wParam, LPARAM lParam);

private:
    CBroadcastBus m_bus;
    std::unique_ptr<QSocketNotifier> m_pNotifier;
};
