// The viewer's term lists.
#include "viewer/CViewerTermList.h"

#include "base/text/ZuText.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <vector>

void CViewerTermList::ClearSearchTerms()
{
    searchTerms.clear();
    bookmarks.clear();
    textTabTerms.clear();
    textTabIds.clear();
    bookmarkIndex = 0;
}

void CViewerTermList::SetSearchTerms(const CStringArray& arrTerms, int nDiagLevel)
{
    // Clearing first also drops the bookmarks and sets bookmarkIndex back to 0, so a new search
    // starts with an empty find-box list.
    ClearSearchTerms();
    for (std::size_t i = 0; i < arrTerms.size(); ++i) {
        std::string t = arrTerms[i];
        if (t.empty()) {
            continue;
        }
        // A term that begins with '^' becomes empty here. It adds no search term, but its "C<i>"
        // entry is still made below.
        const auto nCaret = t.find('^');
        if (nCaret != std::string::npos) {
            t.resize(nCaret);
        }
        // "o''neil" becomes "o'neil" in sOne and is stored three times: with a grave accent, with
        // U+2019, and last as "o'neil" itself.
        if (t.find('\'') != std::string::npos) {
            std::string sOne;
            for (std::size_t a = 0; a < t.size(); ++a) {
                sOne.push_back(t[a]);
                if (t[a] == '\'' && a + 1 < t.size() && t[a + 1] == '\'') {
                    ++a;
                }
            }
            t = sOne;
            std::string sGrave;
            std::string sRight;
            for (char c : t) {
                if (c == '\'') {
                    sGrave.push_back('`');
                    sRight += "\xE2\x80\x99"; // U+2019, the typographic right single quote
                } else {
                    sGrave.push_back(c);
                    sRight.push_back(c);
                }
            }
            searchTerms.push_back(sGrave);
            searchTerms.push_back(sRight);
        }
        if (!t.empty()) {
            searchTerms.push_back(t);
        }
        if (nDiagLevel > 0) {
            // The number is the position in arrTerms with the skipped empty terms counted: "a",
            // "", "b" give C0 and C2.
            textTabTerms.push_back(fmt::format("C{}", i));
        }
    }
    if (nDiagLevel > 0 && !arrTerms.empty()) {
        textTabTerms.emplace_back("Duration");
    }
}

void CViewerTermList::SetSearchTerms(const CStringArray& arrTerms, const CMapStrToInt& mapAlias, int nDiagLevel)
{
    // Level 0 keeps the other overload from adding its "C<i>" names and "Duration"; the names come
    // from the alias map below.
    SetSearchTerms(arrTerms, 0);
    if (nDiagLevel <= 0) {
        return;
    }
    std::vector<std::pair<int, std::string>> arrNames; // (number, name)
    for (const auto& [sName, nId] : mapAlias) {
        if (!sName.empty()) {
            arrNames.emplace_back(nId, sName);
        }
    }
    std::sort(arrNames.begin(), arrNames.end());
    for (const auto& [nId, sName] : arrNames) {
        textTabTerms.push_back(sName);
        textTabIds[sName] = nId;
        textTabIds[CTermMarkup::TermKey(sName, false)] = nId;
    }
    if (!arrTerms.empty() || !arrNames.empty()) {
        textTabTerms.emplace_back("Duration");
    }
}

CStringArray CViewerTermList::AllTerms() const
{
    CStringArray all = searchTerms;
    all.insert(all.end(), bookmarks.begin(), bookmarks.end());
    return all;
}

bool CViewerTermList::NeedsWordMap(const CStringArray& arrTerms)
{
    for (const auto& t : arrTerms) {
        const auto f = t.find_first_of("*?");
        if (f == std::string::npos) {
            continue;
        }
        // "spin*" needs no words, since its stem is marked as a prefix. "*ing", "sp?n", "a*b" and
        // "a**" do.
        if (f == 0 || t.find('?') != std::string::npos || f + 1 != t.size()) {
            return true;
        }
    }
    return false;
}

bool CViewerTermList::WildcardMatch(const std::string& sText, const std::string& sPattern)
{
    // Iterative matching with one back-track point for the last '*'; '?' takes one code point.
    std::size_t t = 0;
    std::size_t p = 0;
    std::size_t nStarP = std::string::npos;
    std::size_t nStarT = 0;
    // For "a*c" over "abcc" the star first takes nothing, then "b", then "bc", each retry starting
    // one code point later, until the last 'c' ends text and pattern together.
    while (t < sText.size()) {
        if (p < sPattern.size() && sPattern[p] == '?') {
            std::size_t nLen = 1;
            zu::Utf8DecodeAt(sText, t, nLen);
            t += nLen;
            ++p;
        } else if (p < sPattern.size() && sPattern[p] == '*') {
            nStarP = p++;
            nStarT = t;
        } else if (p < sPattern.size() && sPattern[p] == sText[t]) {
            ++t;
            ++p;
        } else if (nStarP != std::string::npos) {
            p = nStarP + 1;
            std::size_t nLen = 1;
            zu::Utf8DecodeAt(sText, nStarT, nLen);
            nStarT += nLen;
            t = nStarT;
        } else {
            return false;
        }
    }
    // Stars left over at the end of the pattern match the empty rest, so "ab*" matches "ab".
    while (p < sPattern.size() && sPattern[p] == '*') {
        ++p;
    }
    return p == sPattern.size();
}

std::string CViewerTermList::TermButtonLabel(const std::string& sTerm, int nCount)
{
    std::string sLabel = sTerm;
    if (zu::CharCount(sLabel) > 40) {
        // The limit counts characters, not bytes, so a UTF-8 sequence is not cut in half; the dots
        // come on top of the 40.
        sLabel = std::string(zu::CharPrefix(sLabel, 40)) + "...";
    }
    return fmt::format("{} ({})", sLabel, nCount);
}

int CViewerTermList::RulerLineFromY(int nLines, int nY, int nTop, int nHeight)
{
    if (nLines <= 0 || nHeight <= 0 || nY < nTop || nY > nTop + nHeight) {
        return -1;
    }
    const int64_t nLine = static_cast<int64_t>(nLines) * (nY - nTop) / nHeight;
    // A click on the very bottom row would name the line after the last.
    return static_cast<int>(std::min<int64_t>(nLine, nLines - 1));
}
