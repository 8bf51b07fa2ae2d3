// The text cache on its own: an entry is found only for the file's present state, a damaged entry or cache
// file is a miss (and the file is made anew), and the choice of texts worth keeping.
#include "base/index/CFullTextTypes.h"
#include "base/index/CTextCache.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <sys/time.h>

namespace {

// ZUFINDER_HOME must be set before a test calls this, since a std::string cannot be made from a
// null pointer.
std::string Home()
{
    return std::string(std::getenv("ZUFINDER_HOME")) + "/";
}

// Two hundred numbered lines with the same word: repetitive enough to shrink when packed, and long
// enough for WorthKeeping, which turns down a very short text.
std::string LongText(const std::string& sWord)
{
    std::string s;
    for (int i = 0; i < 200; ++i) {
        s += sWord + " " + std::to_string(i) + "\n";
    }
    return s;
}

// Sets the file's modification time to nSec seconds after the epoch.
void SetMTime(const std::string& sPath, long nSec)
{
    // utimes takes the access time first and the modification time second; both get the same whole
    // second.
    struct timeval tv[2] = {{nSec, 0}, {nSec, 0}};
    ASSERT_EQ(::utimes(sPath.c_str(), tv), 0);
}

// Returns -1 when the file cannot be opened or has no TextCache table, which keeps that apart from
// an empty table's 0. Opening read-only also keeps the count from creating a missing file.
int64_t Rows(const std::string& sFile)
{
    sqlite3* pDb = nullptr;
    int64_t n = -1;
    if (sqlite3_open_v2(sFile.c_str(), &pDb, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* p = nullptr;
        if (sqlite3_prepare_v2(pDb, "SELECT count(*) FROM TextCache", -1, &p, nullptr) == SQLITE_OK &&
            sqlite3_step(p) == SQLITE_ROW) {
            n = sqlite3_column_int64(p, 0);
        }
        sqlite3_finalize(p);
    }
    // Also called after a failed open, because sqlite3_open_v2 usually hands out a handle even
    // then and it has to be released.
    sqlite3_close(pDb);
    return n;
}

// Unpack is given the length the text must have and fails on any difference, even when the body
// itself is intact. Lengths are in bytes, and the umlaut and the sharp s take two each.
TEST(TextCache, PackAndUnpackKeepTheTextAndCatchDamage)
{
    const std::string sText = LongText("grüße");
    std::string sBody;
    ASSERT_TRUE(CTextCache::Pack(sText, sBody));
    EXPECT_LT(sBody.size(), sText.size());
    std::string sBack;
    ASSERT_TRUE(CTextCache::Unpack(sBody, static_cast<int64_t>(sText.size()), sBack));
    EXPECT_EQ(sBack, sText);
    EXPECT_FALSE(CTextCache::Unpack(sBody, static_cast<int64_t>(sText.size()) + 1, sBack)) << "wrong length";
    std::string sFlipped = sBody;
    // XOR with a value other than 0 always changes the byte, so the body is certain to differ.
    sFlipped[sFlipped.size() / 2] ^= 0x55;
    EXPECT_FALSE(CTextCache::Unpack(sFlipped, static_cast<int64_t>(sText.size()), sBack)) << "checksum";
    EXPECT_FALSE(CTextCache::Unpack(sBody.substr(0, sBody.size() - 3), static_cast<int64_t>(sText.size()), sBack));
    EXPECT_FALSE(CTextCache::Unpack("not zstd", 8, sBack));
}

// Follows one document through a rewrite. The key is taken from the file itself, and an entry is
// found only when all parts of the key agree.
TEST(TextCache, FindsAnEntryOnlyForTheFilesPresentState)
{
    const std::string sFile = CTextCache::FileFor(Home());
    const std::string sDoc = Home() + "doc.pdf";
    ASSERT_TRUE(zu::test::WriteFile(sDoc, "first content"));
    // Times set by hand make the two states differ whatever the resolution of the file system's
    // clock.
    SetMTime(sDoc, 1000000);
    CTextCache::CKey key;
    ASSERT_TRUE(CTextCache::CKey::Of(sDoc, CFullTextTypes::kPdf, key));
    const std::string sText = LongText("kept");
    CTextCache cache(sFile);
    std::string sOut;
    EXPECT_FALSE(cache.Find(key, sOut)) << "empty cache";
    ASSERT_TRUE(cache.Store(7, key, sText, 0));
    // Starts at a value that was not stored, so the 0 checked below must have been written by
    // Find.
    int nEnc = -1;
    ASSERT_TRUE(cache.Find(key, sOut, &nEnc));
    EXPECT_EQ(sOut, sText);
    EXPECT_EQ(nEnc, 0);

    // Each part of the state, changed, makes the entry stale.
    struct Case
    {
        const char* pszWhat;
        void (*fnChange)(CTextCache::CKey&);
    };
    const Case arrCases[] = {
        {"path", [](CTextCache::CKey& k) { k.sPath += "x"; }},
        {"size", [](CTextCache::CKey& k) { ++k.nSize; }},
        {"time", [](CTextCache::CKey& k) { k.nMTimeNs += 1; }},
        {"inode", [](CTextCache::CKey& k) { ++k.nIno; }},
        {"loader", [](CTextCache::CKey& k) { k.nLoader = CFullTextTypes::kDocx; }},
    };
    // Each row changes one part of a fresh copy, so a part left out of the comparison would show
    // up as a hit under its own name.
    for (const Case& c : arrCases) {
        CTextCache::CKey changed = key;
        c.fnChange(changed);
        EXPECT_FALSE(cache.Find(changed, sOut)) << c.pszWhat;
    }
    // The file rewritten (same size, another time): its present state has no entry.
    ASSERT_TRUE(zu::test::WriteFile(sDoc, "other content"));
    // Both contents are 13 bytes long, so the size cannot tell the two states apart and the time
    // has to.
    SetMTime(sDoc, 2000000);
    CTextCache::CKey now;
    ASSERT_TRUE(CTextCache::CKey::Of(sDoc, CFullTextTypes::kPdf, now));
    EXPECT_FALSE(cache.Find(now, sOut));
    // A second entry under a new FileID for the new state; both are found by their own state.
    ASSERT_TRUE(cache.Store(9, now, LongText("newer"), 0));
    ASSERT_TRUE(cache.Find(now, sOut));
    EXPECT_EQ(sOut, LongText("newer"));
    ASSERT_TRUE(cache.Find(key, sOut));
    EXPECT_EQ(sOut, sText);
    // Three calls of Find succeeded, one before the rewrite and two after the second Store. The
    // misses in between are not counted.
    EXPECT_EQ(cache.m_nHits.load(), 3);
}

TEST(TextCache, ADamagedEntryIsAMissAndIsDropped)
{
    const std::string sFile = CTextCache::FileFor(Home());
    // The key is filled in by hand and nothing here creates a.pdf, so Store and Find work from the
    // key alone.
    CTextCache::CKey key{Home() + "a.pdf", 10, 20, 30, CFullTextTypes::kPdf};
    {
        CTextCache cache(sFile);
        ASSERT_TRUE(cache.Store(5, key, LongText("body"), 0));
    }
    sqlite3* pDb = nullptr;
    ASSERT_EQ(sqlite3_open(sFile.c_str(), &pDb), SQLITE_OK);
    // The row stays and its key still matches; only the end of the body is missing. The damage can
    // therefore be noticed only when the text is unpacked.
    ASSERT_EQ(sqlite3_exec(pDb, "UPDATE TextCache SET Body=substr(Body,1,length(Body)-4)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(pDb);
    CTextCache cache(sFile);
    std::string sOut;
    // The miss must leave no partial text in sOut, and it must delete the row, so that the same
    // damage is not met again.
    EXPECT_FALSE(cache.Find(key, sOut));
    EXPECT_TRUE(sOut.empty());
    EXPECT_EQ(Rows(sFile), 0);
}

// For each kind of damage the cache is filled, closed, spoiled and opened again. The first look-up
// is a miss without an error, and the next Store must work.
TEST(TextCache, ADamagedOrForeignCacheFileIsMadeAnew)
{
    const std::string sFile = CTextCache::FileFor(Home());
    CTextCache::CKey key{Home() + "a.pdf", 10, 20, 30, CFullTextTypes::kPdf};
    struct Case
    {
        const char* pszWhat;
        void (*fnSpoil)(const std::string&);
    };
    const Case arrCases[] = {
        {"not an SQLite file", [](const std::string& s) { zu::test::WriteFile(s, std::string(8192, 'x')); }},
        {"another schema version",
         [](const std::string& s) {
             sqlite3* p = nullptr;
             sqlite3_open(s.c_str(), &p);
             sqlite3_exec(p, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
             sqlite3_close(p);
         }},
        {"missing", [](const std::string& s) { std::remove(s.c_str()); }},
    };
    for (const Case& c : arrCases) {
        {
            CTextCache cache(sFile);
            ASSERT_TRUE(cache.Store(5, key, LongText("body"), 0)) << c.pszWhat;
        }
        c.fnSpoil(sFile);
        std::string sOut;
        // Made only after the file was spoiled, so this object has no connection to the earlier,
        // good file.
        CTextCache cache(sFile);
        EXPECT_FALSE(cache.Find(key, sOut)) << c.pszWhat;
        // Made anew: it takes entries again.
        EXPECT_TRUE(cache.Store(6, key, LongText("again"), 0)) << c.pszWhat;
        EXPECT_TRUE(cache.Find(key, sOut)) << c.pszWhat;
        // One row, the entry just stored under 6. The entry stored under 5 did not survive, which
        // shows that the file was replaced and not repaired.
        EXPECT_EQ(Rows(sFile), 1) << c.pszWhat;
        EXPECT_TRUE(CTextCache::Prepare(sFile)) << c.pszWhat;
    }
}

// The decision rests on the loader, the time taken, the length of the text and whether the text is
// whole. A partial or given-up text is refused even for a loader whose texts are otherwise kept.
TEST(TextCache, WhichTextsAreWorthKeeping)
{
    const std::string sText = LongText("w");
    struct Case
    {
        int nLoader;
        int64_t nUs;
        bool bPartial;
        bool bGaveUp;
        bool bKeep;
    };
    // For the id 4321 the time decides: 100 is too little, and kDearUs itself is already enough.
    // For plain text, XML and the IFilter loader even 1000000 does not help.
    const Case arrCases[] = {
        {CFullTextTypes::kPdf, 0, false, false, true},
        {CFullTextTypes::kDocx, 0, false, false, true},
        {CFullTextTypes::kOutlookMsg, 0, false, false, true},
        {CFullTextTypes::kRtf, 0, false, false, true},
        {CFullTextTypes::kPdf, 0, true, false, false},    // cut: not the whole text
        {CFullTextTypes::kPdf, 0, false, true, false},    // gave up
        {CFullTextTypes::kHtml, 100, false, false, true}, // parsed: dearer than its entry
        {CFullTextTypes::kXmlMinify, 100, false, false, true},
        {4321, 100, false, false, false}, // another id: when it was slow to extract
        {4321, CTextCache::kDearUs, false, false, true},
        {CFullTextTypes::kText, 1000000, false, false, false}, // plain text is read again faster
        {CFullTextTypes::kXml, 1000000, false, false, false},
        {CFullTextTypes::kIFilter, 1000000, false, false, false}, // read by content, as the pass alone reads it
    };
    for (const Case& c : arrCases) {
        EXPECT_EQ(CTextCache::WorthKeeping(c.nLoader, c.nUs, sText, c.bPartial, c.bGaveUp), c.bKeep) << c.nLoader;
    }
    // The same loader and time as in the first row, which is kept; only the length differs, so a
    // small text is refused for its size.
    EXPECT_FALSE(CTextCache::WorthKeeping(CFullTextTypes::kPdf, 0, "short", false, false));
}

} // namespace
