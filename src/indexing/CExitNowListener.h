// A progress display that also hears the broadcast bus: a command-line pass, which has no window for
// the bus to reach, stops on EXIT-NOW ("zu-finder /ExitNow") as it stops on the display's Exit. It opens
// this process's bus socket while it lives and forwards everything else to the display it wraps.
//
// Threading: the thread that runs the pass (as every progress display).
#pragma once

#include "base/index/ZuIndexProgress.h"
#include "platform/CBroadcastBus.h"

#include <string>

class CExitNowListener : public CIndexProgress
{
public:
    // pInner: the display (nullptr: none); sExitMsgName: the registered name of EXIT-NOW.
    CExitNowListener(CIndexProgress* pInner, std::string sExitMsgName);
    ~CExitNowListener() override;
    CExitNowListener(const CExitNowListener&) = delete;
    CExitNowListener& operator=(const CExitNowListener&) = delete;

    // True when the bus socket is open (else only the display can stop the pass).
    bool IsListening() const { return m_bus.IsOpen(); }
    // True once EXIT-NOW was heard.
    bool Heard();

    void Display(int nKind, const std::string& sText, bool bLatency = true) override;
    void DisplayCount(int64_t nDone, int64_t nTotal, const std::string& sText) override;
    bool IsCancelled() override;
    bool ExitNow() override;
    void Stop(int nCode, const std::string& sText, bool bKeep) override;
    void ShowCancelButton(bool bShow) override;
    void SetTopMost(bool bTopMost) override;

private:
    CIndexProgress* m_pInner;
    std::string m_sExitMsgName;
    CBroadcastBus m_bus;
    bool m_bHeard = false;
};
