// The stored case form of a word row, and the SQL function that reads it.
#include "base/db/sqlite/ZuWordCase.h"

#include "base/db/sqlite/ZuSqliteBytes.h"
#include "base/util/ZuVarint.h"

#include <sqlite3.h>

#include <cstdint>

namespace zu {

namespace {

// Turns a word and its lower-cased key into the short form a row stores, and back again inside
// SQL. StoreWordCase and ApplyCaseMask are inverse steps sharing the bit order and the 64-byte
// reach of the mask, so a change to one needs the same change in the other. The SQL function tells
// the forms apart by the stored value's type: a blob is a mask, text is the word itself.
constexpr std::size_t kMaskBytes = 64; // the bytes of a key that a mask can mark

bool IsLowerAscii(char c)
{
    return c >= 'a' && c <= 'z';
}

} // namespace

StoredWordCase StoreWordCase(std::string_view sWord, std::string_view sKey)
{
    StoredWordCase stored;
    if (sWord.empty() || sWord == sKey) {
        return stored;
    }
    uint64_t nMask = 0;
    bool bAscii = sWord.size() == sKey.size();
    for (std::size_t i = 0; bAscii && i < sWord.size(); ++i) {
        if (sWord[i] == sKey[i]) {
            continue;
        }
        bAscii = i < kMaskBytes && IsLowerAscii(sKey[i]) && sWord[i] == sKey[i] - 'a' + 'A';
        // Bit i marks byte i: "getValue" over "getvalue" differs at byte 3 and gives 8. The modulo
        // keeps the shift below 64 when i is past the reach; bAscii is false by then, so that mask
        // is dropped.
        nMask |= uint64_t(1) << (i % kMaskBytes);
    }
    if (bAscii) {
        PutVarint(stored.sValue, nMask);
        stored.bMask = true;
    } else {
        stored.sValue = sWord;
    }
    return stored;
}

bool ApplyCaseMask(std::string_view sKey, std::string_view sMask, std::string& sWord)
{
    std::size_t nPos = 0;
    uint64_t nMask = 0;
    // Bytes left after the varint count as damage, and so does 0: a word equal to its key is
    // stored as "", not as an empty mask.
    if (!GetVarint(sMask, nPos, nMask) || nPos != sMask.size() || nMask == 0) {
        return false;
    }
    std::string s(sKey);
    for (std::size_t i = 0; i < kMaskBytes; ++i) {
        if ((nMask >> i & 1) == 0) {
            continue;
        }
        if (i >= s.size() || !IsLowerAscii(s[i])) {
            return false;
        }
        s[i] = static_cast<char>(s[i] - 'a' + 'A');
    }
    sWord = std::move(s);
    return true;
}

} // namespace zu

namespace {

std::string_view ValueText(sqlite3_value* p)
{
    // The text is asked for first: that call may convert the value, and the byte count must belong
    // to the converted form.
    const auto* psz = reinterpret_cast<const char*>(sqlite3_value_text(p));
    return psz == nullptr ? std::string_view()
                          : std::string_view(psz, static_cast<std::size_t>(sqlite3_value_bytes(p)));
}

// zu_word_case(key, stored): the word as first met; the key where nothing is stored or the mask is damaged.
void WordCase(sqlite3_context* pCtx, int /*nArgs*/, sqlite3_value** ppArgs)
{
    sqlite3_value* pKey = ppArgs[0];
    sqlite3_value* pStored = ppArgs[1];
    if (sqlite3_value_type(pStored) == SQLITE_BLOB) {
        std::string sWord;
        if (zu::ApplyCaseMask(ValueText(pKey), zu::ValueBytes(pStored), sWord)) {
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since sWord ends with this block.
            sqlite3_result_text(pCtx, sWord.data(), static_cast<int>(sWord.size()), SQLITE_TRANSIENT);
            return;
        }
        sqlite3_result_value(pCtx, pKey);
        return;
    }
    if (sqlite3_value_type(pStored) == SQLITE_NULL || ValueText(pStored).empty()) {
        sqlite3_result_value(pCtx, pKey);
        return;
    }
    sqlite3_result_value(pCtx, pStored);
}

int Init(sqlite3* pDb, char** /*pzErr*/, const sqlite3_api_routines* /*pApi*/)
{
    return sqlite3_create_function_v2(pDb, "zu_word_case", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                      nullptr, &WordCase, nullptr, nullptr, nullptr);
}

} // namespace

extern "C" int zu_word_case_register()
{
    return sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Init));
}
