// The command-line pass's ear on the broadcast bus.
#include "indexing/CExitNowListener.h"

#include <strings.h>

// Wraps a progress display: display calls are passed on when one is set, and both stop questions
// also ask the bus. The bus is open from constructor to destructor. Messages are read only when
// IsCancelled(), ExitNow() or Heard() is called, so a pass must keep polling to notice the
// message.
CExitNowListener::CExitNowListener(CIndexProgress* pInner, std::string sExitMsgName)
    : m_pInner(pInner), m_sExitMsgName(std::move(sExitMsgName))
{
    m_bus.Open();
}

CExitNowListener::~CExitNowListener()
{
    m_bus.Close();
}

bool CExitNowListener::Heard()
{
    // Once heard, the answer stays true and the bus is not read again.
    if (!m_bHeard && m_bus.IsOpen()) {
        for (const CBroadcastBus::Message& msg : m_bus.Receive()) {
            // Registered names compare without regard to ASCII case.
            if (strcasecmp(msg.sName.c_str(), m_sExitMsgName.c_str()) == 0) {
                m_bHeard = true;
            }
        }
    }
    return m_bHeard;
}

void CExitNowListener::Display(int nKind, const std::string& sText, bool bLatency)
{
    if (m_pInner != nullptr) {
        m_pInner->Display(nKind, sText, bLatency);
    }
}

void CExitNowListener::DisplayCount(int64_t nDone, int64_t nTotal, const std::string& sText)
{
    if (m_pInner != nullptr) {
        m_pInner->DisplayCount(nDone, nTotal, sText);
    }
}

bool CExitNowListener::IsCancelled()
{
    // The display is asked first and in its own statement, so a true Heard() cannot short-circuit
    // past it.
    const bool bInner = m_pInner != nullptr && m_pInner->IsCancelled();
    return Heard() || bInner;
}

bool CExitNowListener::ExitNow()
{
    const bool bInner = m_pInner != nullptr && m_pInner->ExitNow();
    return Heard() || bInner;
}

void CExitNowListener::Stop(int nCode, const std::string& sText, bool bKeep)
{
    if (m_pInner != nullptr) {
        m_pInner->Stop(nCode, sText, bKeep);
    }
}

void CExitNowListener::ShowCancelButton(bool bShow)
{
    if (m_pInner != nullptr) {
        m_pInner->ShowCancelButton(bShow);
    }
}

void CExitNowListener::SetTopMost(bool bTopMost)
{
    if (m_pInner != nullptr) {
        m_pInner->SetTopMost(bTopMost);
    }
}
