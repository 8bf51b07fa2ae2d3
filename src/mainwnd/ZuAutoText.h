// The text side of auto-complete in the main window's combos: which word of a search text is being typed
// (the token at the place where the text last changed), what the word lookup asks the index for, and the
// replacement of a whole token by a chosen suggestion. No database and no widget: the lookups that these
// describe run in mainwnd/CAutoComplete.h.
//
// Positions are byte offsets into UTF-8 text. Every separator is ASCII, so a token is a run of whole
// characters and an offset inside a character still belongs to that character's token.
//
// Threading: plain functions, any thread.
#pragma once

#include <string>
#include <vector>

namespace zu::mainwnd {

// The separators of the word under the caret: the blank and "~!$%&()=+{}[]|\;<>,/:-". The full stop, '#',
// '*', '?', '_', quotes and digits are word characters here.
bool IsCaretSeparator(char ch);

// The token (maximal run of non-separators) that covers nPos: sWord := the token, result := its first
// offset. A position on a separator, below 0 or not below the text's length covers no token: sWord
// empty, result -1.
int GetWordAtCaret(const std::string& sText, std::string& sWord, int nPos);

// The first offset below the shorter length at which a and b differ (exact case): nIndex := it, result
// true. No difference within that length: false (nIndex untouched).
bool FindFirstDifference(const std::string& a, const std::string& b, int& nIndex);

// What one word lookup of the search-text combo asks for.
struct CWordLookup
{
    bool bChanged = false; // the text differs from the last one looked up
    int nStart = 0;        // offset of the word in the text; -1 when the change lies on no word
    std::string sLowered;  // the word, lower-cased ("" when nothing is looked up)
    std::string sRest;     // the text with the word cut out at nStart
    std::string sPattern;  // GLOB pattern on WordTextLower: sLowered + "*"; "" when nothing is looked up
    std::string sTable;    // word table of the word's partition ("" for the tag list)
    int nLimit = 0;        // LIMIT of the lookup
    bool bTags = false;    // the word is "#" alone: the fixed tag list, not the index

    bool Wanted() const { return bTags || !sPattern.empty(); }
};

// Plans the lookup of the word where sText differs from sLast (the last text looked up): the change
// position, the token there (or one place to either side), the query's word cleaner, a leading full stop
// dropped (the start moves with it), "**" read as '*', apostrophes left out; nAutoWordsNum rows, 50 for a
// word beginning with '#'. Equal texts plan nothing (bChanged false).
CWordLookup PlanWordLookup(const std::string& sText, const std::string& sLast, int nAutoWordsNum);

// A file-name or path text made into the lookup's lowered text: "**" read as '*', apostrophes left out,
// lower-cased. '*' and '?' stay wildcards.
std::string LookupText(const std::string& sText);

// A GLOB literal of s in which '[' is escaped ("[[]"); '*' and '?' stay wildcards.
std::string GlobKeepWildcards(const std::string& s);

// The 22 fixed "#" tags, in their table order.
const std::vector<std::string>& FixedTags();

// Sorts without regard to letter case (ties in byte order, so the order is total).
void SortNoCase(std::vector<std::string>& arr);

// The offset of the first whole token of sText equal to sWord (bounded as in ReplaceToken), npos when
// there is none or sWord is empty.
std::size_t FindToken(const std::string& sText, const std::string& sWord);

// sText with the first whole token equal to sWord (a run bounded by caret separators, double quotes or
// the text's ends) replaced by sReplacement; sWord inside a longer token is never touched. When no
// token matches, sReplacement is appended behind a blank (or becomes the text when it is empty).
std::string ReplaceToken(const std::string& sText, const std::string& sWord, const std::string& sReplacement);

} // namespace zu::mainwnd
