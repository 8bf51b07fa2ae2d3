// A message box as the headless code asks for one: a text, a button set and an icon (ZuBoxStyle.h),
// shown small (DoSmall) or as a larger box whose text scrolls (DoBig). Every button set answers 1 for its
// first, affirmative button (OK, Yes, Retry), so callers test for 1; the other buttons answer IDCANCEL
// and IDNO.
//
// The headless code never shows a window itself: the window layer installs a shower (SetShower) that
// puts the box on the screen, as the progress displays reach the indexer through CIndexProgress. Without
// a shower the box prints its text to stderr and answers its default button, as a box without a display
// does. Tests script the answers: SetNextAnswer queues answers, and while any are queued each box (this
// one and the window kit's) takes the next one without showing and records the text it would have shown.
//
// Threading: any thread; the script and the seams are thread-safe. The shower decides whether it can show
// a window on the calling thread.
#pragma once

#include "base/util/ZuBoxStyle.h"

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

class CUserMessage
{
public:
    // sText is UTF-8 ("\r\n" and "\n" both break lines).
    CUserMessage(std::string sText, bool bDark, unsigned nStyle = MB_OK);

    // The window title; "Zu-Finder" unless set.
    void SetTitle(const std::string& sTitle) { m_sTitle = sTitle; }

    // Show the box and return the answer: 1 for the first button, IDCANCEL or IDNO for the others.
    int DoSmall();
    int DoBig();
    // A message of a command-line run that needs no answer (the help, a request handed over): printed
    // when the process has a terminal (stdout; stderr for the stop and exclamation icons), with no box;
    // without a terminal it is shown as DoSmall or DoBig (bBig) shows it. Returns 1 when printed.
    int PrintOrShow(bool bBig);

    const std::string& Text() const { return m_sText; }
    const std::string& Title() const { return m_sTitle; }
    bool IsDark() const { return m_bDark; }
    unsigned Style() const { return m_nStyle; }

    // One button of a style's set: its label as the terminal form names it and the box's answer.
    struct Button
    {
        const char* pszLabel;
        int nValue;
    };
    // The buttons of a style's set, first (affirmative) button first.
    static std::vector<Button> ButtonsOf(unsigned nStyle);
    // The index of the default button among nButtons (the first when the style names none there).
    static std::size_t DefaultIndex(unsigned nStyle, std::size_t nButtons);
    // The answer without a display: the default button's value.
    int DefaultAnswer() const;

    // The terminal form: "Title: text" and the default answer's label on the terminal stream, then that
    // answer.
    int ShowOnTerminal() const;
    // The next scripted answer into nAnswer, recording the box's text; false when none is queued.
    bool TakeScripted(int& nAnswer) const;

    // ---- Seams ---------------------------------------------------------------------------------------

    // Shows a box and returns its answer; bBig for DoBig. An empty one restores the terminal form.
    using Shower = std::function<int(const CUserMessage& box, bool bBig)>;
    static void SetShower(Shower fnShow);
    // Where the terminal form writes; nullptr restores stderr.
    static void SetTerminalStream(std::ostream* pStream);
    // Whether the process has a terminal for PrintOrShow (default: stdin, stdout or stderr is one), and
    // where its printed messages go (nullptr restores stdout and stderr). Tests set both.
    static void SetTerminalCheck(std::function<bool()> fnHasTerminal);
    static void SetPrintStreams(std::ostream* pOut, std::ostream* pErr);

    // Queues the answer of a coming box.
    static void SetNextAnswer(int nAnswer);
    // Drops queued answers and recorded texts.
    static void ClearScript();
    static int PendingAnswers();
    // The texts of the boxes that took a scripted answer, oldest first.
    static std::vector<std::string> ScriptedTexts();

private:
    int Run(bool bBig);

    std::string m_sText;
    std::string m_sTitle = "Zu-Finder";
    bool m_bDark;
    unsigned m_nStyle;
};
