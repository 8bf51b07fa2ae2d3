// The Update button's states.
#include "mainwnd/CUpdateButtonState.h"

namespace zu::mainwnd {

// Works out how the Update button looks as polls, timer ticks and theme changes come in, and keeps
// the result in one look that the window reads back. Update starts a blink when the button goes
// from hidden to shown, BlinkTick flips the colours while it counts down, and SetSteady supplies
// the colours that stay afterwards.
void CUpdateButtonState::SetSteady(bool bDark)
{
    m_look.bFrame = bDark;
    m_look.crText = 0xFFFFFF;
    m_look.crFace = bDark ? kSteadyDark : kSteadyLight;
}

bool CUpdateButtonState::Update(bool bOffered, bool bMini, bool bDark)
{
    const bool bShow = bOffered && !bMini;
    m_look.bVisible = bShow;
    if (!bShow) {
        m_bUpdateShown = false;
        m_nUpdateBlinks = 0;
        return false;
    }
    // Later polls must not restart the blink; they refresh the steady colours only once it has run
    // out.
    if (m_bUpdateShown) {
        if (m_nUpdateBlinks <= 0) {
            SetSteady(bDark);
        }
        return false;
    }
    m_bUpdateShown = true;
    m_nUpdateBlinks = kBlinkTicks;
    m_bUpdateBlinkOn = !bDark;
    m_look.bFrame = m_bUpdateBlinkOn;
    m_look.crFace = bDark ? kBlinkOff : kBlinkOn;
    return true;
}

bool CUpdateButtonState::BlinkTick(bool bDark)
{
    if (!m_look.bVisible) {
        m_nUpdateBlinks = 0;
        return false;
    }
    // From 5, four ticks flip the colours and ask for another; the fifth reaches 0 and goes
    // steady.
    if (--m_nUpdateBlinks <= 0) {
        StopBlink(true, bDark);
        return false;
    }
    m_bUpdateBlinkOn = !m_bUpdateBlinkOn;
    m_look.bFrame = m_bUpdateBlinkOn;
    m_look.crFace = m_bUpdateBlinkOn ? kBlinkOn : kBlinkOff;
    return true;
}

void CUpdateButtonState::StopBlink(bool bRestore, bool bDark)
{
    m_nUpdateBlinks = 0;
    if (bRestore) {
        SetSteady(bDark);
    }
}

void CUpdateButtonState::Hide()
{
    m_nUpdateBlinks = 0;
    m_bUpdateShown = false;
    m_look.bVisible = false;
}

void CUpdateButtonState::ApplyTheme(bool bDark)
{
    if (m_look.bVisible && m_nUpdateBlinks <= 0) {
        SetSteady(bDark);
    } else {
        m_look.bFrame = bDark;
        m_look.crFace = bDark ? kBlinkOn : kBlinkOff;
    }
}

} // namespace zu::mainwnd
