// The viewer's term lists without its window: the search's terms as the main window hands them over
// (cut at "^", doubled apostrophes undone, with the apostrophe variants), the find-box bookmarks, the
// terms of text tabs, the match mode of each term over the words of the shown file (whole word,
// substring, a trailing-star prefix, wildcard expansion), the labels of the term buttons and the ruler's
// click-to-line rule. CFileViewer owns one; the tests drive it directly.
//
// Threading: none; the UI thread.
#pragma once

#include "base/util/ZuContainers.h"
#include "viewer/CTermMarkup.h"
#include "viewer/ZuViewerTypes.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

class CViewerTermList
{
public:
    // Takes the search's terms: empty terms are skipped; a term is cut before its first '^'; a term with
    // an apostrophe has each "''" made one "'" and adds, before itself, the variant with every apostrophe
    // a grave accent and the variant with the typographic right single quote. With nDiagLevel > 0 each
    // term at position i also adds "C<i>" to textTabTerms, and "Duration" ends that list.
    void SetSearchTerms(const CStringArray& arrTerms, int nDiagLevel);
    // The same for a search run that hands over its alias map (alias "C<n>" and joined table name, both
    // -> n; mainwnd/CSearchRun.h): with nDiagLevel > 0 the text-tab terms are the map's names, those that
    // the run's statement really used, in the order of their numbers (then by name), and "Duration"
    // ends them (as above, none for a run without terms or names); textTabIds gives the names of one
    // number one colour.
    void SetSearchTerms(const CStringArray& arrTerms, const CMapStrToInt& mapAlias, int nDiagLevel);
    // Forgets the search's terms, the bookmarks and the text-tab terms with their numbers.
    void ClearSearchTerms();
    // searchTerms followed by bookmarks.
    CStringArray AllTerms() const;

    // Fills mapModes (emptied first) with the match mode of each term. A plain term marks whole words
    // (-3) when bWholeWord is set or it is one of *pWordTerms (the search's terms: a search finds words,
    // so "der" is never marked inside "under"), else substrings (-2). When any term holds a wildcard and
    // the file's words (lower-case keys) are known, the plain terms count only when the file holds them;
    // a single trailing '*' marks the words that begin with its stem (kModeWordPrefix on the stem), and
    // every other wildcard term is expanded over the file's words, each marked as a whole word. pWords
    // and pWordTerms may be null (no words known; no search terms).
    template <class WordMap>
    static void BuildTermModes(const CStringArray& arrTerms, const WordMap* pWords, bool bWholeWord,
                               CMapStrToInt& mapModes, const CStringArray* pWordTerms = nullptr);
    // Whether BuildTermModes would need the file's words: a term begins with '*' or '?', holds a '?' or
    // has a '*' before its end.
    static bool NeedsWordMap(const CStringArray& arrTerms);
    // '*' any run, '?' one character (code points), compared as they stand.
    static bool WildcardMatch(const std::string& sText, const std::string& sPattern);

    // The keys of the term table (as the markup counts them: lower-cased unless bMatchCase) that a
    // button's term stands for: the term itself; the stem of a trailing-star term; the expanded words of
    // any other wildcard term. The button's count is the sum of their marks.
    template <class ModeMap>
    static std::vector<std::string> MarkKeys(const std::string& sTerm, const ModeMap& mapModes, bool bMatchCase);

    // The label of a term button: the term cut to 40 characters with "..." appended, a blank and the
    // count in brackets.
    static std::string TermButtonLabel(const std::string& sTerm, int nCount);

    // The line that a click at y on the ruler points to: trunc(nLines * (y - nTop) / nHeight), never past
    // the last line; -1 when y is outside the ruler or there is no line.
    static int RulerLineFromY(int nLines, int nY, int nTop, int nHeight);

    CStringArray searchTerms;
    CStringArray bookmarks;
    CStringArray textTabTerms;
    // Text-tab term -> its number in the run's alias map, under the term as given and as the markup keys it
    // without regard to case (CTermMarkup::termIds); empty without an alias map.
    CMapStrToInt textTabIds;
    int bookmarkIndex = 0;
};

template <class WordMap>
void CViewerTermList::BuildTermModes(const CStringArray& arrTerms, const WordMap* pWords, bool bWholeWord,
                                     CMapStrToInt& mapModes, const CStringArray* pWordTerms)
{
    mapModes.clear();
    bool bWildcard = false;
    for (const auto& t : arrTerms) {
        bWildcard = bWildcard || t.find_first_of("*?") != std::string::npos;
    }
    const auto modeOf = [&](const std::string& t) {
        const bool bWord = bWholeWord || (pWordTerms != nullptr &&
                                          std::find(pWordTerms->begin(), pWordTerms->end(), t) != pWordTerms->end());
        return bWord ? zu::viewer::kModeWholeWord : zu::viewer::kModeSubstring;
    };
    for (const auto& t : arrTerms) {
        if (t.empty()) {
            continue;
        }
        if (!bWildcard) {
            mapModes[t] = modeOf(t);
            continue;
        }
        if (pWords == nullptr ? t.find_first_of("*?") == std::string::npos : pWords->count(t) != 0) {
            mapModes[t] = modeOf(t);
            continue;
        }
        const auto f = t.find_first_of("*?");
        if (f == std::string::npos) {
            continue; // a plain term that is not among the file's words
        }
        if (f + 1 == t.size() && f > 0 && t.find('?') == std::string::npos) {
            mapModes[t.substr(0, f)] = zu::viewer::kModeWordPrefix; // the words that begin with its stem
            continue;
        }
        if (pWords != nullptr) {
            for (const auto& entry : *pWords) {
                if (WildcardMatch(entry.first, t)) {
                    mapModes[entry.first] = zu::viewer::kModeWholeWord;
                }
            }
        }
    }
}

template <class ModeMap>
std::vector<std::string> CViewerTermList::MarkKeys(const std::string& sTerm, const ModeMap& mapModes, bool bMatchCase)
{
    const std::string sKey = CTermMarkup::TermKey(sTerm, bMatchCase);
    const auto f = sKey.find_first_of("*?");
    if (f == std::string::npos) {
        return {sKey};
    }
    if (f + 1 == sKey.size() && f > 0 && sKey.find('?') == std::string::npos) {
        return {sKey.substr(0, f)};
    }
    std::vector<std::string> arrKeys;
    for (const auto& entry : mapModes) {
        std::string sWord = CTermMarkup::TermKey(entry.first, bMatchCase);
        if (WildcardMatch(sWord, sKey)) {
            arrKeys.push_back(std::move(sWord));
        }
    }
    std::sort(arrKeys.begin(), arrKeys.end());
    return arrKeys;
}
