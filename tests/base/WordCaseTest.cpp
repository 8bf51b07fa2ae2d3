// The stored case forms of word rows and the SQL function that reads them.
#include "base/db/sqlite/ZuWordCase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace {

std::string Hex(const std::string& s)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string sHex;
    for (const char c : s) {
        sHex += kDigits[static_cast<unsigned char>(c) >> 4];
        sHex += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return sHex;
}

// zu_word_case(key, stored) on a fresh connection, with the stored value given as an SQL literal.
std::string WordCaseSql(const std::string& sKey, const std::string& sStoredLiteral)
{
    sqlite3* pDb = nullptr;
    std::string sOut = "(failed)";
    if (sqlite3_open(":memory:", &pDb) == SQLITE_OK) {
        sqlite3_stmt* p = nullptr;
        const std::string sSql = "SELECT zu_word_case(?1," + sStoredLiteral + ")";
        if (sqlite3_prepare_v2(pDb, sSql.c_str(), -1, &p, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(p, 1, sKey.data(), static_cast<int>(sKey.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(p) == SQLITE_ROW) {
                const auto* psz = reinterpret_cast<const char*>(sqlite3_column_text(p, 0));
                sOut = psz == nullptr ? "(null)" : psz;
            }
        }
        sqlite3_finalize(p);
    }
    sqlite3_close(pDb);
    return sOut;
}

} // namespace

TEST(WordCaseTest, StoresTheShortestFormThatGivesTheWordBack)
{
    const std::string sLong = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz";
    std::string sLongUpperLate = sLong;
    sLongUpperLate[70] = 'S'; // past the bytes a mask can mark
    std::string sLongUpperEarly = sLong;
    sLongUpperEarly[63] = 'L';
    const struct
    {
        std::string sWord;
        std::string sKey;
        bool bMask;
        const char* pszHex; // the stored bytes
    } cases[] = {
        {"", "okapi", false, ""},
        {"zebra", "zebra", false, ""},
        {"Zebra", "zebra", true, "01"},
        {"README", "readme", true, "3F"},
        {"getValue", "getvalue", true, "08"},
        {"#Logs", "#logs", true, "02"},
        {"C++Builder", "c++builder", true, "09"},
        {"Ärger", "ärger", false, "C38472676572"}, // a letter beyond ASCII: the text
        {"ÄrgeR", "ärger", false, "C38472676552"},
        {"o'Neil", "oneil", false, "6F274E65696C"}, // not the key's letters: the text
        {sLongUpperEarly, sLong, true, "80808080808080808001"},
        {sLongUpperLate, sLong, false, ""},
    };
    for (const auto& c : cases) {
        const zu::StoredWordCase stored = zu::StoreWordCase(c.sWord, c.sKey);
        EXPECT_EQ(stored.bMask, c.bMask) << c.sWord;
        if (c.sWord != sLongUpperLate) {
            EXPECT_EQ(Hex(stored.sValue), c.pszHex) << c.sWord;
        } else {
            EXPECT_EQ(stored.sValue, c.sWord);
        }
        std::string sBack = "(unset)";
        if (stored.bMask) {
            ASSERT_TRUE(zu::ApplyCaseMask(c.sKey, stored.sValue, sBack)) << c.sWord;
            EXPECT_EQ(sBack, c.sWord);
        }
        // What the readers' function gives for the row as stored.
        const std::string sLiteral = stored.bMask ? "X'" + Hex(stored.sValue) + "'" : "'" + stored.sValue + "'";
        if (stored.sValue.find('\'') == std::string::npos) {
            EXPECT_EQ(WordCaseSql(c.sKey, sLiteral), c.sWord.empty() ? c.sKey : c.sWord) << c.sWord;
        }
    }
}

// A damaged row shows its key: never a read past the mask or the key, never a changed byte that is no letter.
TEST(WordCaseTest, ADamagedMaskGivesTheKey)
{
    const struct
    {
        const char* pszMaskHex;
        const char* pszWhy;
    } cases[] = {
        {"", "empty"},
        {"00", "no letter marked"},
        {"80", "a varint that runs past the end"},
        {"0100", "a byte after the varint"},
        {"20", "past the key's end"},
        {"04", "a byte that is no letter ('-')"},
        {"FFFFFFFFFFFFFFFFFFFF01", "a varint of more than 64 bits"},
    };
    for (const auto& c : cases) {
        std::string sMask;
        for (const char* p = c.pszMaskHex; p[0] != 0 && p[1] != 0; p += 2) {
            sMask += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
        }
        std::string sWord = "(unset)";
        EXPECT_FALSE(zu::ApplyCaseMask("ab-de", sMask, sWord)) << c.pszWhy;
        EXPECT_EQ(sWord, "(unset)") << c.pszWhy;
        EXPECT_EQ(WordCaseSql("ab-de", std::string("X'") + c.pszMaskHex + "'"), "ab-de") << c.pszWhy;
    }
    // The other forms a row may hold: nothing, the key (an older index), the word as text.
    EXPECT_EQ(WordCaseSql("ab-de", "NULL"), "ab-de");
    EXPECT_EQ(WordCaseSql("ab-de", "''"), "ab-de");
    EXPECT_EQ(WordCaseSql("ab-de", "'ab-de'"), "ab-de");
    EXPECT_EQ(WordCaseSql("ab-de", "'Ab-De'"), "Ab-De");
}
