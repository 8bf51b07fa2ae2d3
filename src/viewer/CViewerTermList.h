// The viewer's term lists without its window: the search's terms as the main window hands them over
// (cut at "^", doubled apostrophes undone, with the apostrophe variants), the find-box bookmarks, the
// terms of text tabs, the match mode of each term over the words of the shown file (whole word,
// substring, a trailing-star prefix, wildcard expansion), the labels of the term buttons and the ruler's
// click-to-line rule. CFileViewer owns one; the tests drive it directly.
//
// Threading: none; the UI thread.
#pragma once

#include "base/util/ZuContainers.h"

#include <string>
#include <unordered_map>

class CViewerTermList
{
public:
    // Takes the search's terms: empty terms are skipped; a term is cut before its first '^'; a term with
    // an apostrophe has each "''" made one "'" and adds, before itself, the variant with every apostrophe
    // a grave accent and the variant with the typographic right single quote. With nDiagLevel > 0 each
    // term at position i also adds "C<i>" to textTabTerms, and "Duration" ends that list.
    void SetSearchTerms(const CStringArray& arrTerms, int nDiagLevel);
    // Forgets the search's terms, the bookmarks and the text-tab terms.
    void ClearSearchTerms();
    // searchTerms followed by bookmarks.
    CStringArray AllTerms() const;

    // Fills mapModes (emptied first) with the match mode of each term. bWholeWord chooses -3 over -2 for
    // plain terms. When any term holds a wildcard, the plain terms count only when the file's words
    // (lower-case keys) hold them, a single trailing '*' marks its stem as a substring, and every other
    // wildcard term is expanded over the file's words. pWords may be null (no words known).
    template <class WordMap>
    static void BuildTermModes(const CStringArray& arrTerms, const WordMap* pWords, bool bWholeWord,
                               CMapStrToInt& mapModes);
    // Whether BuildTermModes would need the file's words: a term begins with '*' or '?', holds a '?' or
    // has a '*' before its end.
    static bool NeedsWordMap(const CStringArray& arrTerms);
    // '*' any run, '?' one character (code points), compared as they stand.
    static bool WildcardMatch(const std::string& sText, const std::string& sPattern);

    // The label of a term button: the term cut to 40 characters with "..." appended, a blank and the
    // count in brackets.
    static std::string TermButtonLabel(const std::string& sTerm, int nCount);

    // The line that a click at y on the ruler points to: trunc(nLines * (y - nTop) / nHeight), never past
    // the last line; -1 when y is outside the ruler or there is no line.
    static int RulerLineFromY(int nLines, int nY, int nTop, int nHeight);

    CStringArray searchTerms;
    CStringArray bookmarks;
    CStringArray textTabTerms;
    int bookmarkIndex = 0;
};

template <class WordMap>
void CViewerTermList::BuildTermModes(const CStringArray& arrTerms, const WordMap* pWords, bool bWholeWord,
                                     CMapStrToInt& mapModes)
{
    mapModes.clear();
    bool bWildcard = false;
    for (const auto& t : arrTerms) {
        bWildcard = bWildcard || t.find_first_of("*?") != std::string::npos;
    }
    const int nMode = bWholeWord ? -3 : -2;
    for (const auto& t : arrTerms) {
        if (t.empty()) {
            continue;
        }
        if (!bWildcard) {
            mapModes[t] = nMode;
            continue;
        }
        if (pWords != nullptr && pWords->count(t) != 0) {
            mapModes[t] = nMode;
            continue;
        }
        const auto f = t.find_first_of("*?");
        if (f == std::string::npos) {
            continue; // a plain term that is not among the file's words
        }
        if (f + 1 == t.size() && f > 0 && t.find('?') == std::string::npos) {
            mapModes[t.substr(0, f)] = -2; // a prefix: its stem as a substring
            continue;
        }
        if (pWords != nullptr) {
            for (const auto& entry : *pWords) {
                if (WildcardMatch(entry.first, t)) {
                    mapModes[entry.first] = nMode;
                }
            }
        }
    }
}
