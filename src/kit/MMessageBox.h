// The kit's message box: a text, a button set and an icon, shown small (DoSmall) or as a larger box whose
// text scrolls (DoBig, for long texts such as the command-line help). Every button set answers 1 for its
// first, affirmative button (OK, Yes, Retry), so callers test for 1; the other buttons answer IDCANCEL (2)
// and IDNO (7). Escape and the close box answer Cancel where the set has one, No for Yes/No, OK for OK.
//
// Without a display (no QApplication, or the "offscreen" platform, where nobody could click, or a call
// from a thread other than the UI thread) the box prints its text to stderr and answers its default
// button. Tests script the answers: SetNextAnswer
// queues answers, and while any are queued each box takes the next one without showing and records the
// text it would have shown.
//
// Threading: any thread; only the UI thread shows a window. The script functions are thread-safe.
#pragma once

#include "kit/MWinMsg.h"

#include <iosfwd>
#include <string>
#include <vector>

class QWidget;

// Button sets (the low four bits of the style).
inline constexpr unsigned MB_OK = 0x0000;
inline constexpr unsigned MB_OKCANCEL = 0x0001;
inline constexpr unsigned MB_YESNOCANCEL = 0x0003;
inline constexpr unsigned MB_YESNO = 0x0004;
inline constexpr unsigned MB_RETRYCANCEL = 0x0005;
inline constexpr unsigned MB_TYPEMASK = 0x000F; // a set not listed above shows OK alone
// Icons.
inline constexpr unsigned MB_ICONHAND = 0x0010;
inline constexpr unsigned MB_ICONERROR = MB_ICONHAND;
inline constexpr unsigned MB_ICONSTOP = MB_ICONHAND;
inline constexpr unsigned MB_ICONQUESTION = 0x0020;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x0030;
inline constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr unsigned MB_ICONASTERISK = 0x0040;
inline constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr unsigned MB_ICONMASK = 0x00F0;
// The default button (Enter, and the answer without a display); one past the set's last means the first.
inline constexpr unsigned MB_DEFBUTTON1 = 0x0000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x0100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x0200;
inline constexpr unsigned MB_DEFMASK = 0x0F00;
// Modality: both keep the box above other windows.
inline constexpr unsigned MB_SYSTEMMODAL = 0x1000;
inline constexpr unsigned MB_TOPMOST = 0x40000;

class MMessageBox
{
public:
    // sText is UTF-8 ("\r\n" and "\n" both break lines). pParent may be null.
    MMessageBox(const std::string& sText, bool bDark, unsigned nStyle = MB_OK, QWidget* pParent = nullptr);

    // The window title; "Zu-Finder" unless set.
    void SetTitle(const std::string& sTitle) { m_sTitle = sTitle; }

    // Show the box and return the answer: 1 for the first button, IDCANCEL or IDNO for the others.
    int DoSmall();
    int DoBig();

    // The answer without a display: the default button's value.
    int DefaultAnswer() const;

    // ---- Seams ---------------------------------------------------------------------------------------

    enum class EDisplay
    {
        Auto,    // a window when a QApplication exists and the platform is not "offscreen"
        Window,  // always a window (tests of the window form; needs a QApplication)
        Terminal // never a window
    };
    static void SetDisplay(EDisplay nDisplay);
    // Where the terminal form writes; nullptr restores stderr.
    static void SetTerminalStream(std::ostream* pStream);

    // Queues the answer of a coming box.
    static void SetNextAnswer(int nAnswer);
    // Drops queued answers and recorded texts.
    static void ClearScript();
    static int PendingAnswers();
    // The texts of the boxes that took a scripted answer, oldest first.
    static std::vector<std::string> ScriptedTexts();

private:
    int Run(bool bBig);
    int RunWindow(bool bBig);
    int RunTerminal();

    std::string m_sText;
    std::string m_sTitle = "Zu-Finder";
    bool m_bDark;
    unsigned m_nStyle;
    QWidget* m_pParent;
};
