// How a word row keeps the word as first met (WordTextCase) beside its key (WordTextLower, the word
// lower-cased):
//   - "" where the two are the same (six words in ten on real files);
//   - where they differ only in ASCII letters within the key's first 64 bytes (every other word on real
//     files: "README", "Makefile", "getValue"), a blob that holds, as one varint, the mask of the key's
//     bytes that are upper case in the word: one to three bytes where the text took fifteen;
//   - otherwise the text itself (an index written before stores every word so, and reads the same).
// The SQL function zu_word_case(WordTextLower, WordTextCase), on every connection of the process, gives
// the word as first met from a row; CFullTextIo::WordCaseSql names it.
//
// Threading: pure functions.
#pragma once

#include <string>
#include <string_view>

namespace zu {

struct StoredWordCase
{
    std::string sValue; // "", the mask's varint bytes, or the word itself
    bool bMask = false; // sValue is a mask, stored as a blob
};

// What a row of the key sKey stores for the word met as sWord ("" for an empty sWord).
StoredWordCase StoreWordCase(std::string_view sWord, std::string_view sKey);

// The word as first met from its key and a stored mask. False, with sWord left as it was, for a mask that is
// no varint, is 0, or marks a byte of the key that is not a lower-case ASCII letter (a damaged row).
bool ApplyCaseMask(std::string_view sKey, std::string_view sMask, std::string& sWord);

} // namespace zu

// Registers zu_word_case for every connection opened from now on (sqlite3_auto_extension); called once by
// the library's own start-up (ZuSqliteVfs.cpp). An SQLite result code.
extern "C" int zu_word_case_register();
