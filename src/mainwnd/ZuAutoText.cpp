// The text side of auto-complete: the word under the caret, the word lookup's plan, token replacement.
#include "mainwnd/ZuAutoText.h"

#include "base/index/CFullTextIo.h"
#include "base/text/ZuText.h"
#include "query/ZuSqlClauses.h"

#include <algorithm>
#include <cstring>

namespace zu::mainwnd {

namespace {

// Finds which word the user has just edited by comparing the new text with the previous one, and
// turns it into a plan for a word lookup: pattern, table, limit, and the text without that word.
// PlanWordLookup drives this through FindFirstDifference and GetWordAtCaret. The token functions
// do the reverse step, putting a chosen word back into the text. They hold no state apart from the
// constant tag list.
constexpr int kTagWordLimit = 50;

std::string CollapseDoubleStars(std::string s)
{
    std::size_t nPos = 0;
    // The position stays put after an erase, so longer runs shrink fully: "a***b" becomes "a**b",
    // then "a*b".
    while ((nPos = s.find("**", nPos)) != std::string::npos) {
        s.erase(nPos, 1);
    }
    return s;
}

// Both ends of the text count as boundaries, and so does a double quote, which is not a caret
// separator.
bool IsTokenBoundary(const std::string& s, std::size_t nPos)
{
    return nPos >= s.size() || IsCaretSeparator(s[nPos]) || s[nPos] == '"';
}

} // namespace

bool IsCaretSeparator(char ch)
{
    // strchr also matches the terminating zero, so '\0' has to be ruled out first.
    return ch != '\0' && std::strchr(" ~!$%&()=+{}[]|\\;<>,/:-", ch) != nullptr;
}

int GetWordAtCaret(const std::string& sText, std::string& sWord, int nPos)
{
    sWord.clear();
    if (nPos < 0 || static_cast<std::size_t>(nPos) >= sText.size()) {
        return -1;
    }
    const std::size_t nAt = static_cast<std::size_t>(nPos);
    if (IsCaretSeparator(sText[nAt])) {
        return -1;
    }
    // In "foo bar" with position 5 the start walks back to 4 and the end runs on to 7, giving
    // "bar" and 4.
    std::size_t nBegin = nAt;
    while (nBegin > 0 && !IsCaretSeparator(sText[nBegin - 1])) {
        --nBegin;
    }
    std::size_t nEnd = nAt;
    while (nEnd < sText.size() && !IsCaretSeparator(sText[nEnd])) {
        ++nEnd;
    }
    sWord = sText.substr(nBegin, nEnd - nBegin);
    return static_cast<int>(nBegin);
}

// Compares only the common length. When one text is a prefix of the other it returns false and
// leaves nIndex alone, so the caller has to compare the sizes itself.
bool FindFirstDifference(const std::string& a, const std::string& b, int& nIndex)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) {
            nIndex = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

CWordLookup PlanWordLookup(const std::string& sText, const std::string& sLast, int nAutoWordsNum)
{
    CWordLookup plan;
    int nPos = 0;
    if (!FindFirstDifference(sText, sLast, nPos)) {
        if (sText.size() == sLast.size()) {
            return plan; // nothing changed
        }
        // One text continues the other, so the edit was at the end: "rep" grown to "repo" gives 3,
        // the last character. An emptied text gives -1, which finds no word.
        nPos = static_cast<int>(sText.size()) - 1;
    }
    plan.bChanged = true;

    std::string sRaw;
    int nStart = GetWordAtCaret(sText, sRaw, nPos);
    // The change may sit on a separator. After "foo" becomes "foo " position 3 is a space, and the
    // character before it still leads to "foo".
    if (nStart < 0) {
        nStart = GetWordAtCaret(sText, sRaw, nPos - 1);
    }
    if (nStart < 0) {
        nStart = GetWordAtCaret(sText, sRaw, nPos + 1);
    }
    plan.nStart = nStart;
    if (nStart < 0) {
        return plan;
    }

    // "#" alone is too short for the cleaner but names the tag list.
    std::string sWord = sRaw == "#" ? sRaw : zu::CleanWord(sRaw, zu::WordMode::Query);
    if (!sWord.empty() && sWord[0] == '.') {
        sWord.erase(0, 1);
    }
    if (sWord.empty()) {
        return plan;
    }
    if (sWord != sRaw) {
        // Cleaning may have dropped leading characters, so the start moves to where the kept part
        // begins: if ".cpp" at 4 is reduced to "cpp", the start becomes 5.
        const std::size_t nOffset = sRaw.find(sWord[0]);
        if (nOffset != std::string::npos) {
            plan.nStart = nStart + static_cast<int>(nOffset);
        }
    }
    plan.sRest = sText;
    // Done before stars and apostrophes are removed below, since those steps shorten the word and
    // would leave part of it in the rest. The minimum keeps the count within the text.
    plan.sRest.erase(static_cast<std::size_t>(plan.nStart), std::min(sWord.size(), sText.size() - plan.nStart));

    sWord = zu::RemoveApostrophes(CollapseDoubleStars(sWord));
    if (sWord.empty()) {
        return plan;
    }
    plan.sLowered = zu::LowerText(sWord);
    plan.nLimit = sWord[0] == '#' ? kTagWordLimit : nAutoWordsNum;
    plan.sPattern = plan.sLowered + "*";
    // A lone "#" asks for the tags themselves, so it gets neither a pattern nor a table.
    if (plan.sPattern == "#*") {
        plan.bTags = true;
        plan.sPattern.clear();
    } else {
        plan.sTable = CFullTextIo::FtsWord_GetTableName(plan.sLowered);
    }
    return plan;
}

// Applies the same steps in the same order as PlanWordLookup does to its word, so both yield the
// same form.
std::string LookupText(const std::string& sText)
{
    return zu::LowerText(zu::RemoveApostrophes(CollapseDoubleStars(sText)));
}

std::string GlobKeepWildcards(const std::string& s)
{
    return GlobEscapeBrackets(s); // the search's own escape, so that the lookup matches what a search finds
}

const std::vector<std::string>& FixedTags()
{
    static const std::vector<std::string> s_arr = {"#Archive",        "#Docx",
                                                   "#iFilter",        "#Media",
                                                   "#None",           "#OpenOffice",
                                                   "#ApplePages",     "#Pdf",
                                                   "#OutlookMsg",     "#XmlMinify",
                                                   "#TextAscii",      "#TextAsciiBinary",
                                                   "#TextUnicode",    "#TextUnicode16l",
                                                   "#TextUnicode16b", "#TextUnicode8",
                                                   "#NoData",         "#NoOpen",
                                                   "#TooBig",         "#PathTooLong",
                                                   "#HighAscii",      "#Logs"};
    return s_arr;
}

void SortNoCase(std::vector<std::string>& arr)
{
    // Each key is computed once, not at every comparison. Texts with equal keys are ordered by
    // their original spelling, so the result does not depend on the input order.
    std::vector<std::pair<std::string, std::string>> arrKeyed;
    arrKeyed.reserve(arr.size());
    for (std::string& s : arr) {
        std::string sKey = zu::LowerText(s);
        arrKeyed.emplace_back(std::move(sKey), std::move(s));
    }
    std::sort(arrKeyed.begin(), arrKeyed.end());
    arr.clear();
    for (auto& [sKey, s] : arrKeyed) {
        arr.push_back(std::move(s));
    }
}

std::size_t FindToken(const std::string& sText, const std::string& sWord)
{
    if (sWord.empty()) {
        return std::string::npos;
    }
    // A hit inside a longer word is skipped by moving on one character. Looking for "car" in "cart
    // car", the hit at 0 is followed by "t" and fails; the one at 5 has a space before it and the
    // end after it.
    for (std::size_t nPos = 0; (nPos = sText.find(sWord, nPos)) != std::string::npos; ++nPos) {
        const bool bBefore = nPos == 0 || IsTokenBoundary(sText, nPos - 1);
        if (bBefore && IsTokenBoundary(sText, nPos + sWord.size())) {
            return nPos;
        }
    }
    return std::string::npos;
}

std::string ReplaceToken(const std::string& sText, const std::string& sWord, const std::string& sReplacement)
{
    // Only the first whole-word match is replaced: "cart car" with "car" to "dog" gives "cart
    // dog". Without a match, or with an empty sWord, the replacement is appended after a space.
    if (const std::size_t nPos = FindToken(sText, sWord); nPos != std::string::npos) {
        return sText.substr(0, nPos) + sReplacement + sText.substr(nPos + sWord.size());
    }
    if (sText.empty()) {
        return sReplacement;
    }
    return sText + " " + sReplacement;
}

} // namespace zu::mainwnd
