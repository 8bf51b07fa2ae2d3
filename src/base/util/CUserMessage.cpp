// The headless message box: the script of tests, the terminal form and the window layer's seam.
#include "base/util/CUserMessage.h"

#include <deque>
#include <iostream>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace {

// Process-wide state behind the static setters and every box. Each access takes the mutex, which
// is not recursive, so no code may enter another locking method while holding it. The stream
// pointers are not owned and must stay valid while installed.
struct Script
{
    std::mutex mutex;
    std::deque<int> arrAnswers;
    std::vector<std::string> arrTexts;
    std::ostream* pStream = nullptr;
    std::ostream* pOut = nullptr; // PrintOrShow's streams; nullptr: stdout and stderr
    std::ostream* pErr = nullptr;
    std::function<bool()> fnHasTerminal;
    CUserMessage::Shower fnShow;
};

// A function-local static is built on first use, and C++ makes that initialisation thread-safe.
Script& TheScript()
{
    static Script s_script;
    return s_script;
}

// The text with every line break as "\n".
std::string TerminalText(const std::string& sText)
{
    std::string s;
    s.reserve(sText.size());
    for (std::size_t i = 0; i < sText.size(); ++i) {
        // "\r\n" counts as one break and a lone '\r' as another, so "a\r\nb\rc" becomes "a\nb\nc".
        if (sText[i] == '\r') {
            s += '\n';
            if (i + 1 < sText.size() && sText[i + 1] == '\n') {
                ++i;
            }
        } else {
            s += sText[i];
        }
    }
    return s;
}

} // namespace

CUserMessage::CUserMessage(std::string sText, bool bDark, unsigned nStyle)
    : m_sText(std::move(sText)), m_bDark(bDark), m_nStyle(nStyle)
{
}

int CUserMessage::DoSmall()
{
    return Run(false);
}

int CUserMessage::DoBig()
{
    return Run(true);
}

// Chooses the stream and tests for a terminal under the lock, then releases it, because Run locks
// again. When the text is printed, no scripted answer is taken and no shower is called.
int CUserMessage::PrintOrShow(bool bBig)
{
    std::ostream* pOut = nullptr;
    bool bTerminal = false;
    {
        Script& script = TheScript();
        std::lock_guard<std::mutex> lock(script.mutex);
        const bool bError = (m_nStyle & MB_ICONMASK) == MB_ICONHAND || (m_nStyle & MB_ICONMASK) == MB_ICONEXCLAMATION;
        pOut = bError ? (script.pErr ? script.pErr : &std::cerr) : (script.pOut ? script.pOut : &std::cout);
        // One standard stream on a terminal is enough. An installed check runs with the mutex
        // held, so it must not call back into this class's locking methods.
        bTerminal = script.fnHasTerminal ? script.fnHasTerminal()
                                         : isatty(STDIN_FILENO) || isatty(STDOUT_FILENO) || isatty(STDERR_FILENO);
    }
    if (!bTerminal) {
        return Run(bBig);
    }
    std::string sText = TerminalText(m_sText);
    // Leading blank lines are dropped, and the output below ends with a line break, added only if
    // the text lacks one.
    while (!sText.empty() && sText.front() == '\n') {
        sText.erase(0, 1);
    }
    *pOut << sText << (sText.empty() || sText.back() != '\n' ? "\n" : "");
    pOut->flush();
    return 1;
}

// Yes and Retry carry IDOK as well, which lets callers test one value for every button set. An
// unrecognised set falls back to a lone OK, so the result is never empty and indexing it with
// DefaultIndex is valid.
std::vector<CUserMessage::Button> CUserMessage::ButtonsOf(unsigned nStyle)
{
    const Button ok{"OK", IDOK};
    const Button yes{"Yes", IDOK};
    const Button retry{"Retry", IDOK};
    const Button no{"No", IDNO};
    const Button cancel{"Cancel", IDCANCEL};
    switch (nStyle & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {ok, cancel};
    case MB_YESNOCANCEL:
        return {yes, no, cancel};
    case MB_YESNO:
        return {yes, no};
    case MB_RETRYCANCEL:
        return {retry, cancel};
    default:
        return {ok};
    }
}

std::size_t CUserMessage::DefaultIndex(unsigned nStyle, std::size_t nButtons)
{
    // The style holds the default's zero-based index from bit 8 up. An index of 2 with only two
    // buttons falls back to 0, the first button.
    const std::size_t nIndex = (nStyle & MB_DEFMASK) >> 8;
    return nIndex < nButtons ? nIndex : 0;
}

int CUserMessage::DefaultAnswer() const
{
    const std::vector<Button> arrButtons = ButtonsOf(m_nStyle);
    return arrButtons[DefaultIndex(m_nStyle, arrButtons.size())].nValue;
}

int CUserMessage::ShowOnTerminal() const
{
    const std::vector<Button> arrButtons = ButtonsOf(m_nStyle);
    const Button& def = arrButtons[DefaultIndex(m_nStyle, arrButtons.size())];
    Script& script = TheScript();
    // The lock is held through the writing, so boxes answered here from several threads do not mix
    // their lines and the stream cannot be replaced midway.
    std::lock_guard<std::mutex> lock(script.mutex);
    std::ostream& out = script.pStream ? *script.pStream : std::cerr;
    out << m_sTitle << ": " << TerminalText(m_sText) << "\n"
        << "  [no display: answered " << def.pszLabel << "]\n";
    out.flush();
    return def.nValue;
}

// Taking the answer and recording the text happen under one lock, so texts stay in the order in
// which answers were used. nAnswer is unchanged when the queue is empty.
bool CUserMessage::TakeScripted(int& nAnswer) const
{
    Script& script = TheScript();
    std::lock_guard<std::mutex> lock(script.mutex);
    if (script.arrAnswers.empty()) {
        return false;
    }
    nAnswer = script.arrAnswers.front();
    script.arrAnswers.pop_front();
    script.arrTexts.push_back(m_sText);
    return true;
}

// Tries the sources in a fixed order: a queued answer, then the installed shower, then the
// terminal form. A queued answer thus wins even when a shower is set.
int CUserMessage::Run(bool bBig)
{
    int nAnswer = 0;
    if (TakeScripted(nAnswer)) {
        return nAnswer;
    }
    // The shower is copied out and called without the lock. It may block for long or open another
    // box, which would deadlock if the mutex were still held.
    Shower fnShow;
    {
        Script& script = TheScript();
        std::lock_guard<std::mutex> lock(script.mutex);
        fnShow = script.fnShow;
    }
    return fnShow ? fnShow(*this, bBig) : ShowOnTerminal();
}

// Affects later boxes only; one already being shown runs on its own copy of the earlier shower.
void CUserMessage::SetShower(Shower fnShow)
{
    Script& script = TheScript();
    std::lock_guard<std::mutex> lock(script.mutex);
    script.fnShow = std::move(fnShow);
}

void CUserMessage::SetTerminalStream(std::ostream* pStream)
{
    Script& script = TheScript();
    std::lock_guard<std::mutex> lock(script.mutex);
    script.pStream = pStream;
}

void CUserMessage::SetTerminalCheck(std::function<bool()> fnHasTerminal)
{
    Script& script = TheScript();
    std::lock_guard<std::mutex> lock(script.mutex);
    script.fnHasTerminal = std::move(fnHasTerminal);
}

void CUserMessage::SetPrintStreams(std::ostream* pOut, std::ostream* pErr)
{
    Script& script = TheScript();
    std::lock_guard<std::mutex> lock(script.mutex);
    script.pOut = pOut;
    script.pErr = pErr;
}

void CUserMessage::SetNextAnswer(int nAnswer)
{
    Script& script = TheScript();
    std::lock_guard<std::mutex> lock(script.mutex);
    script.arrAnswers.push_back(nAnswer);
}

// Resets only the queue and the recorded texts; the shower, the streams and the terminal check
// stay installed.
void CUserMessage::ClearScript()
{
    Script& script = TheScript();
    std::lock_guard<std::mutex> lock(script.mutex);
    script.arrAnswers.clear();
    script.arrTexts.clear();
}

int CUserMessage::PendingAnswers()
{
    Script& script = TheScript();
    std::lock_guard<std::mutex> lock(script.mutex);
    return static_cast<int>(script.arrAnswers.size());
}

// Returns a copy made under the lock, so the caller can read it while other boxes go on recording.
std::vector<std::string> CUserMessage::ScriptedTexts()
{
    Script& script = TheScript();
    std::lock_guard<std::mutex> lock(script.mutex);
    return script.arrTexts;
}
