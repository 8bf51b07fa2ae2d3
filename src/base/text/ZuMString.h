// The sound-alike coder of the word rules: Double Metaphone keys, written by the indexer for every new
// word (table FtsMeta) and computed by the query compiler for a word the index does not hold, so that
// "Words Not Found" can offer indexed words that sound the same. Both sides call this one coder.
//
// Threading: pure functions.
#pragma once

#include <string>
#include <string_view>

class ZuMString
{
public:
    // The length of a key as the published coder gives it.
    static constexpr std::size_t kKeyLength = 4;

    // The primary and the alternate Double Metaphone key of sWord (UTF-8, any letter case). Letters
    // outside A-Z count as nothing, except Ç (read as S) and Ñ (read as N). sAlternate is "" when the
    // word has no other pronunciation than the primary one; both are "" for a word without letters.
    // bFullLength keeps the keys whole; otherwise they are cut at kKeyLength characters.
    static void DoubleMetaphone(std::string_view sWord, std::string& sPrimary, std::string& sAlternate,
                                bool bFullLength);
};
