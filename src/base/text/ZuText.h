// The text rules that the indexer and the query compiler share, so that both sides agree on every word:
// lower-casing, reversal and counting by code point, the word cleaner (separators, minimum length, the
// long-word key, apostrophes) and the word partition. All texts are UTF-8; a byte that is not part of a
// well-formed UTF-8 sequence counts as one character of its own and is passed through unchanged.
// Every function here is pure and thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zu {

// Decodes one UTF-8 character at p (n bytes available). Returns its length (1..4) and sets c; 0 when the
// bytes are not a well-formed character (overlong, surrogate, above U+10FFFF, bad continuation); -1 when
// they are the valid start of a character that n cuts off. The one decoder of the program: every other
// reading of UTF-8 goes through it.
int DecodeUtf8Char(const unsigned char* p, std::size_t n, char32_t& c);

// Decodes the character at s[nPos] (nPos < s.size()) and stores its length in bytes in nLen (at least 1).
// A byte that does not start a well-formed UTF-8 sequence decodes to 0xDC00 + the byte (a lone surrogate,
// never the value of well-formed text), so ill-formed names keep their bytes through every word rule.
char32_t Utf8DecodeAt(std::string_view s, std::size_t nPos, std::size_t& nLen);

// Number of word partitions (FtsWord_N, fwcN, and the keys of FtsMeta with Part N, for N = 0 .. kPartitionCount - 1).
inline constexpr int kPartitionCount = 998;
// Words shorter than this many characters are not words.
inline constexpr std::size_t kMinWordChars = 2;
// A word of more characters than this is stored and looked up by its first kLongWordChars - 1 characters
// followed by '#' (kLongWordChars characters in all); the query verifies the full word in the files.
inline constexpr std::size_t kLongWordChars = 30;
// The characters that separate the tokens of a search text (besides the double quote and the hyphen,
// which the query compiler handles itself).
inline constexpr std::string_view kQuerySeparators = " ~!$%&()=+{}[]|\\;<>,/:";

// Lower-case form of s: the Unicode lower-case mapping of the root locale (no language-specific rules),
// so "ÉCOLE" gives "école" and "STRASSE" gives "strasse". ASCII-only texts take a fast path. The result
// of a second call on the result is the result itself.
std::string LowerText(std::string_view s);
// Upper-case form of s, by the same rules: "straße" gives "STRASSE". Either takes the result's memory alone.
std::string UpperText(std::string_view s);

// s with its characters (code points, not bytes) in reverse order: "aé.txt" gives "txt.éa". Reversing
// twice gives s back. A combining mark ends up before its base letter, as a code-point reversal must.
std::string ReverseText(std::string_view s);
// The same on s itself (or on its nLen bytes from nPos, which hold whole characters), taking no memory.
void ReverseTextInPlace(std::string& s, std::size_t nPos = 0, std::size_t nLen = std::string::npos);

// Number of characters (code points) of s.
std::size_t CharCount(std::string_view s);

// The first nChars characters of s (all of s when it is shorter), never cutting a character in two.
std::string_view CharPrefix(std::string_view s, std::size_t nChars);

// True for the characters of kQuerySeparators.
bool IsQuerySeparator(char32_t c);

// True where the indexer breaks a text into tokens: every query separator, white space and control
// characters, the double quote, the hyphen (the query always splits "e-mail"), and the wildcards '*'
// and '?' (which a search reads as wildcards, never as part of a word).
bool IsIndexBreak(char32_t c);

// True for the apostrophes that words lose when stored: U+0027, U+2018, U+2019 and U+02BC.
bool IsApostrophe(char32_t c);

// s without any apostrophe ("don't" gives "dont").
std::string RemoveApostrophes(std::string_view s);

// A pasted text made plain: every line end ("\r\n" or a lone '\r') becomes '\n', and the control
// characters other than '\n' and '\t' and the Unicode non-characters are dropped; every other
// character, and a byte that is not well-formed UTF-8, is kept as it was.
std::string CleanPastedText(std::string_view s);

// Word characters: letters, combining marks and digits of any script, '_' and '#' (so "c#", "#logs" and
// "__init__" are words), and any byte that is not well-formed UTF-8.
bool IsWordChar(char32_t c);

enum class WordMode
{
    Index, // a token of a file's text: apostrophes are removed
    Query  // a token of a search text: '*' and '?' count as word characters, a leading run of '-' (the
           // omit mark) is kept, apostrophes stay (the compiler retries without them)
};

// The word cleaner. Trims characters that are not word characters from both ends of sToken (so the
// periods of "end." and ".net" go, while "3.14" and "v1.2" keep their inner periods), applies the mode
// above, and returns the cleaned token in its own letter case. Returns an empty text when the token is
// rejected: fewer than kMinWordChars characters left, or no word character at all. The token is expected
// to hold no break character of its mode (see IsIndexBreak, IsQuerySeparator).
std::string CleanWord(std::string_view sToken, WordMode eMode);

// The stored and looked-up key of a lower-cased, cleaned word: the word itself, or for a word of more
// than kLongWordChars characters its first kLongWordChars - 1 characters followed by '#'.
std::string WordKey(std::string_view sLower);

// The key under which the index stores a cleaned word: WordKey(RemoveApostrophes(LowerText(sWord))).
// The query compiler's retry without apostrophes looks exactly this key up.
std::string IndexWordKey(std::string_view sWord);

// One word that the indexer stores for a text.
struct IndexWord
{
    std::string sCase; // the word as met (cleaned, apostrophes removed, long words cut like the key)
    std::string sKey;  // IndexWordKey of the word: the value of WordTextLower
};

// Breaks sText into the words that the indexer stores, in text order, appended to arrWords (one entry per
// occurrence; the caller counts uses). Every token between break characters is cleaned in Index mode;
// a token that keeps inner non-word characters ("file.txt", "user@host.org") is stored whole and also
// as each of its word-character runs that is long enough ("file", "txt"), so both forms are found.
void BreakIndexWords(std::string_view sText, std::vector<IndexWord>& arrWords);

// The word partition of a word or pattern: 0 .. kPartitionCount - 1, or -1 for none. It depends only on
// the first two characters of LowerText(s), read up to the first '*', '?' or '[' (so "Apple", "ap" and
// "ap*" share one partition, "a*" has the partition of "a", and "*ing", "" and "?x" have none). The value
// never changes between versions: the index stores words under it.
int WordPartition(std::string_view s);

} // namespace zu
