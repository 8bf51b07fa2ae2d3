// The kit's message box: a text, a button set and an icon, shown small (DoSmall) or as a larger box whose
// text scrolls (DoBig, for long texts such as the command-line help). Every button set answers 1 for its
// first, affirmative button (OK, Yes, Retry), so callers test for 1; the other buttons answer IDCANCEL (2)
// and IDNO (7). Escape and the close box answer Cancel where the set has one, No for Yes/No, OK for OK.
//
// Without a display (no QApplication, or the "offscreen" platform, where nobody could click, or a call
// from a thread other than the UI thread) the box prints its text to stderr and answers its default
// button. Tests script the answers: SetNextAnswer
// queues answers, and while any are queued each box takes the next one without showing and records the
// text it would have shown. The script and the terminal form are those of the headless CUserMessage
// (base/util), whose boxes this kit shows once the window layer installs it as their shower.
//
// Threading: any thread; only the UI thread shows a window. The script functions are thread-safe.
#pragma once

#include "base/util/CUserMessage.h"
#include "kit/MWinMsg.h"

#include <iosfwd>
#include <string>
#include <vector>

class QWidget;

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
    // The same box without a window: the script, the default answer and the terminal form.
    CUserMessage Headless() const;
    int Run(bool bBig);
    int RunWindow(bool bBig);

    std::string m_sText;
    std::string m_sTitle = "Zu-Finder";
    bool m_bDark;
    unsigned m_nStyle;
    QWidget* m_pParent;
};
