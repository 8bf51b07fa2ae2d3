// The term markup engine of the text control: finds every occurrence of each term of the term table in
// the shown text, gives each term its colour, counts its matches and keeps them in the match tree. The
// text control (ui/CMarkupEdit) owns one and paints what it found; the engine itself knows no window, so
// a test drives it on plain strings.
//
// Offsets: the engine holds the text in display units (UTF-16 code units), the same units in which the
// text control counts its positions, so a match's start and end select exactly the occurrence on screen.
// Case-insensitive search runs over a lower-case copy made one code point at a time with the simple
// (one-to-one) case mapping; a code point whose lower case would take another number of units stays as
// it is, so the copy has the length of the text and every offset in it is an offset in the text.
//
// Colours: a term keeps the colour that it first received for the life of the engine (termColours and
// colourCache are never emptied); terms that share an id in termIds share one colour slot.
//
// Threading: none; the owner's (UI) thread.
#pragma once

#include "base/util/ZuContainers.h"
#include "viewer/CMatchTree.h"
#include "viewer/ZuViewerTypes.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace zu::viewer {

// UTF-8 to display units: each well-formed character becomes its UTF-16 form, each ill-formed byte one
// U+FFFD (as the text control's own conversion does).
std::u16string Utf8ToDisplay(std::string_view s);
// The same in the text document's form: '\r\n' and a lone '\r' become '\n', and the two code points that
// the document takes for frame marks (U+FDD0, U+FDD1) become U+FFFD, so that every unit of the text is one
// position of the document.
std::u16string Utf8ToDisplayLines(std::string_view s);
std::string DisplayToUtf8(std::u16string_view s);
// The lower-case copy of s, of the same length: see the file comment.
std::u16string LowerDisplay(std::u16string_view s);
// True when the occurrence s[nStart, nEnd) is a whole word: the characters before and after it, when
// present, are no word characters (zu::IsWordChar).
bool IsWholeWord(std::u16string_view s, std::size_t nStart, std::size_t nEnd);
// True when a word begins at nStart (no word character before it).
bool IsWordStart(std::u16string_view s, std::size_t nStart);
// The end of the run of word characters from nPos (nPos itself when none is there).
std::size_t WordEnd(std::u16string_view s, std::size_t nPos);

} // namespace zu::viewer

class CTermMarkup
{
public:
    // Takes the text to mark (display units); the matches of the old text are freed.
    void SetText(std::u16string sText);
    void SetTextUtf8(std::string_view sText) { SetText(zu::viewer::Utf8ToDisplay(sText)); }
    const std::u16string& Text() const { return m_sText; }

    // Rebuilds matches and matchCounts from termModes: with bMatchCase over the text as it is, else over
    // its lower-case copy with the terms lower-cased. Returns the start of the first accepted occurrence of
    // a substring-mode term (terms in case-insensitive order), or -1 when there is none.
    int FindOccurrences(bool bMatchCase);
    // The colour of a term (giving it one on first use).
    COLORREF GetTermColor(const std::string& sTerm);
    // The colour of a colour slot (the palette, then computed colours).
    COLORREF GetSlotColor(unsigned nSlot);
    // The key under which matchCounts and termColours hold a term: lower-cased unless bMatchCase.
    static std::string TermKey(const std::string& sTerm, bool bMatchCase);

    // The term table (owned by the caller's logic, read here).
    CMapStrToInt termModes; // term -> match mode (kModeWholeWord, kModeWordPrefix, anything else a substring)
    CMapStrToInt termIds;   // term -> term id; terms with one id share a colour
    CMapIntToInt idSlots;   // term id -> colour slot, remembered on first use
    bool lastMatchCase = false;
    bool matchCase = false;
    bool wholeWord = false;
    bool darkMode = false;
    std::string findText;

    std::unordered_map<int, COLORREF> colourCache;         // colour slot -> colour, never emptied
    std::unordered_map<std::string, int> matchCounts;      // term (as searched) -> occurrences
    std::unordered_map<std::string, COLORREF> termColours; // term (as searched) -> colour, never emptied
    std::vector<unsigned> colourSlots;                     // the slot sequence of the last rebuild
    CMatchTree matches;

private:
    const std::u16string& Lower();

    std::u16string m_sText;
    std::u16string m_sLower; // made on first use after SetText
    bool m_bLowerMade = false;
};
