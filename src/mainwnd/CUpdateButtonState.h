// The look of the title bar's Update button over time: hidden, shown and blinking (five one-second
// ticks), shown and steady. The window reads the update state, tells this object whether an update is
// offered, and applies the look it answers; the blink timer is armed exactly when a call answers true.
// Hidden to shown always starts a blink; shown to hidden stops it.
//
// Threading: the UI thread.
#pragma once

#include <cstdint>

namespace zu::mainwnd {

// Colours as 0xRRGGBB.
struct CUpdateButtonLook
{
    bool bVisible = false;
    bool bFrame = false; // the menu frame (outline)
    uint32_t crText = 0xFFFFFF;
    uint32_t crFace = 0;
};

class CUpdateButtonState
{
public:
    static constexpr int kBlinkTicks = 5;
    static constexpr uint32_t kSteadyDark = 0xA07A29;
    static constexpr uint32_t kSteadyLight = 0xCC6900;
    static constexpr uint32_t kBlinkOn = 0x2D2724;
    static constexpr uint32_t kBlinkOff = 0xE4E1DC;

    // A poll's answer: bOffered as the state file says, bMini the window's mini mode. Returns whether the
    // blink timer is to be armed now (a blink starts); the timer is to be killed when the button hides.
    bool Update(bool bOffered, bool bMini, bool bDark);
    // A tick of the blink timer. Returns whether to arm the timer again.
    bool BlinkTick(bool bDark);
    // Ends a blink; with bRestore the steady colours come back.
    void StopBlink(bool bRestore, bool bDark);
    // The user applies the update: the button hides and no blink runs.
    void Hide();
    // The colours after a theme change (the window's ApplyTheme).
    void ApplyTheme(bool bDark);

    const CUpdateButtonLook& Look() const { return m_look; }
    bool IsShown() const { return m_bUpdateShown; }
    bool IsBlinking() const { return m_nUpdateBlinks > 0; }

private:
    void SetSteady(bool bDark);

    CUpdateButtonLook m_look;
    int m_nUpdateBlinks = 0; // remaining blink ticks; 0 when not blinking
    bool m_bUpdateBlinkOn = false;
    bool m_bUpdateShown = false;
};

} // namespace zu::mainwnd
