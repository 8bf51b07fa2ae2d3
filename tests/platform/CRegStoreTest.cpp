// The registry store: typed values that survive reopening, key paths compared without regard to case and
// kept as written, enumeration and deletion, transactions, writers in two processes at once, and a
// damaged store file replaced by a fresh one while the bad file is kept.
#include "platform/CRegStore.h"

#include "PlatformChild.h"
#include "platform/ZuPaths.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <unistd.h>

using zu::test::CChildren;

namespace {

// The backslashes are doubled only in the source: the path has four parts. Later tests reach the
// same key in other letter cases, and enumeration must give back the spelling used here.
const std::string kSettings = "SOFTWARE\\VelbroSoft\\Zu-Finder\\App Settings";

class CRegStoreTest : public ::testing::Test
{
protected:
    // A failed assertion in SetUp makes gtest skip the test body, so no test runs against a store
    // that did not open.
    void SetUp() override { ASSERT_TRUE(m_store.Open(Path()).Ok()) << m_store.OpenStatus().sMessage; }
    static std::string Path() { return zu::ConfigFolder() + "registry.db"; }

    CRegStore m_store;
};

// Names come in the order in which the store gives them, which some tests compare. The result of
// EnumValues is dropped, so an empty list does not tell a key without values from a failed call.
std::vector<std::string> ValueNames(CRegStore& store, const std::string& sKey)
{
    std::vector<CRegStore::Value> arr;
    store.EnumValues(sKey, arr);
    std::vector<std::string> arrNames;
    for (const auto& v : arr) {
        arrNames.push_back(v.sName);
    }
    return arrNames;
}

} // namespace

TEST_F(CRegStoreTest, ValuesKeepTypeAndDataAcrossReopening)
{
    struct Case
    {
        std::string sName;
        uint32_t nType;
        // The raw bytes GetValue must give back; for a REG_DWORD these are the four bytes of the
        // number.
        std::string sData;
    };
    // The explicit lengths matter: from a bare literal, std::string would stop at the first NUL,
    // and both "Zero" and "Blob" would become empty.
    const Case arrCases[] = {
        {"", CRegStore::REG_SZ, "the default value"},
        {"Empty", CRegStore::REG_SZ, ""},
        {"Long", CRegStore::REG_SZ, std::string(300, 'L')}, // longer than the wrapper's first 32-byte read
        {"Utf8", CRegStore::REG_SZ, "/home/ann/My Docs/Ärger \"quoted\""},
        {"Zero", CRegStore::REG_DWORD, std::string("\0\0\0\0", 4)},
        {"Max", CRegStore::REG_DWORD, std::string("\xFF\xFF\xFF\xFF", 4)},
        {"Blob", CRegStore::REG_BINARY, std::string("\0\x01\xFE\0z", 5)},
    };
    for (const Case& c : arrCases) {
        CRegStore::Status st;
        if (c.nType == CRegStore::REG_SZ) {
            st = m_store.SetString(kSettings, c.sName, c.sData);
        } else if (c.nType == CRegStore::REG_DWORD) {
            // The number is picked by name and has to agree with the bytes in sData: FF FF FF FF
            // for "Max", four zero bytes otherwise. A further REG_DWORD case would be written as 0
            // unless it is added here.
            st = m_store.SetDword(kSettings, c.sName, c.sName == "Max" ? 0xFFFFFFFFu : 0u);
        } else {
            st = m_store.SetBinary(kSettings, c.sName, c.sData);
        }
        ASSERT_TRUE(st.Ok()) << st.sMessage;
    }
    // Closing and opening again makes the reads below depend on what reached the file.
    m_store.Close();
    ASSERT_TRUE(m_store.Open(Path()).Ok());
    for (const Case& c : arrCases) {
        CRegStore::Value v;
        ASSERT_TRUE(m_store.GetValue(kSettings, c.sName, v)) << c.sName;
        EXPECT_EQ(v.nType, c.nType) << c.sName;
        EXPECT_EQ(v.sData, c.sData) << c.sName;
    }
    uint32_t n = 0;
    EXPECT_TRUE(m_store.GetDword(kSettings, "Max", n));
    EXPECT_EQ(n, 0xFFFFFFFFu);
    std::string s;
    EXPECT_TRUE(m_store.GetString(kSettings, "Utf8", s));
    EXPECT_EQ(s, "/home/ann/My Docs/Ärger \"quoted\"");

    // Rewriting a value with another type replaces it in place.
    ASSERT_TRUE(m_store.SetDword(kSettings, "Utf8", 5).Ok());
    CRegStore::Value v;
    ASSERT_TRUE(m_store.GetValue(kSettings, "Utf8", v));
    EXPECT_EQ(v.nType, CRegStore::REG_DWORD);
    // Still seven values: the number took the place of the string "Utf8" instead of standing
    // beside it. The value with the empty name counts as one of the seven.
    EXPECT_EQ(ValueNames(m_store, kSettings).size(), std::size(arrCases));
}

TEST_F(CRegStoreTest, MissingValuesAndTypeLeniency)
{
    // Three and four bytes lie on either side of what GetDword accepts, since a number takes
    // exactly four.
    ASSERT_TRUE(m_store.SetString(kSettings, "Three", "abc").Ok());
    ASSERT_TRUE(m_store.SetBinary(kSettings, "Four", "abcd").Ok());
    // Filled beforehand to show that a failed GetString empties its output. GetDword does the
    // opposite and leaves n as it was, so a caller can preset a default only for numbers.
    std::string s = "untouched";
    CRegStore::Status st;
    EXPECT_FALSE(m_store.GetString(kSettings, "Missing", s, &st));
    EXPECT_EQ(s, "");
    EXPECT_TRUE(st.IsNotFound());
    EXPECT_EQ(st.nSysCode, SQLITE_NOTFOUND);
    // A missing key is reported just like a missing value, so callers need only one check for
    // both.
    EXPECT_FALSE(m_store.GetString("No\\Such\\Key", "Three", s, &st));
    EXPECT_TRUE(st.IsNotFound());
    EXPECT_EQ(st.nSysCode, SQLITE_NOTFOUND);

    uint32_t n = 77;
    EXPECT_FALSE(m_store.GetDword(kSettings, "Missing", n));
    EXPECT_FALSE(m_store.GetDword(kSettings, "Three", n)); // 3 bytes are no number
    EXPECT_EQ(n, 77u);
    // The first byte is the lowest: 'a' 'b' 'c' 'd' are 61 62 63 64, read as 0x64636261.
    EXPECT_TRUE(m_store.GetDword(kSettings, "Four", n)); // types are not compared: 4 bytes are
    EXPECT_EQ(n, 0x64636261u);
    ASSERT_TRUE(m_store.SetDword(kSettings, "Num", 0x41424344u).Ok());
    // The same rule the other way round: 0x41424344 is stored as 44 43 42 41, which reads as
    // "DCBA".
    EXPECT_TRUE(m_store.GetString(kSettings, "Num", s));
    EXPECT_EQ(s, "DCBA");
}

TEST_F(CRegStoreTest, KeyPathsIgnoreCaseAndKeepTheirSpelling)
{
    bool bCreated = false;
    ASSERT_TRUE(m_store.CreateKey(kSettings, &bCreated).Ok());
    EXPECT_TRUE(bCreated);
    // Creating a key that exists succeeds too; only bCreated tells the two apart. It is still true
    // from the first call, so the check below also shows that it gets written.
    ASSERT_TRUE(m_store.CreateKey("software\\VELBROSOFT\\zu-finder\\APP SETTINGS", &bCreated).Ok());
    EXPECT_FALSE(bCreated);
    EXPECT_TRUE(m_store.KeyExists("\\Software\\VelbroSoft\\\\Zu-Finder\\App Settings\\")); // empty parts ignored
    // One letter short of the real name: a part must match as a whole, not as a beginning.
    EXPECT_FALSE(m_store.KeyExists("Software\\VelbroSoft\\Zu-Finder\\App Setting"));

    ASSERT_TRUE(m_store.SetDword(kSettings, "DarkTheme", 1).Ok());
    ASSERT_TRUE(m_store.SetDword("SOFTWARE\\velbrosoft\\ZU-FINDER\\app settings", "DARKTHEME", 0).Ok());
    // Starts at 9, so that a failed read, the old 1 and the new 0 can be told apart.
    uint32_t n = 9;
    EXPECT_TRUE(m_store.GetDword(kSettings, "darktheme", n));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(ValueNames(m_store, kSettings), std::vector<std::string>{"DarkTheme"}); // first spelling kept

    std::vector<std::string> arr;
    ASSERT_TRUE(m_store.EnumSubKeys("SOFTWARE", arr));
    EXPECT_EQ(arr, std::vector<std::string>{"VelbroSoft"});
    // The empty path stands for the root, whose sub keys are the first parts of all paths.
    ASSERT_TRUE(m_store.EnumSubKeys("", arr));
    EXPECT_EQ(arr, std::vector<std::string>{"SOFTWARE"});
}

TEST_F(CRegStoreTest, EnumeratesAndDeletesValuesAndSubtrees)
{
    const std::string sBase = "SOFTWARE\\VelbroSoft\\Zu-Finder";
    // SetString makes missing keys on the way, so the last path also creates "Columns". "App" is
    // the beginning of "App Settings", which the deletion below must not confuse.
    for (const char* pKey : {"App Settings", "App", "beta", "Alpha", "App Settings\\Columns\\Main"}) {
        ASSERT_TRUE(m_store.SetString(sBase + "\\" + pKey, "Name", pKey).Ok());
    }
    for (const char* pName : {"Zeta", "alpha", "Mid"}) {
        ASSERT_TRUE(m_store.SetDword(sBase + "\\App", pName, 1).Ok());
    }
    std::vector<std::string> arr;
    ASSERT_TRUE(m_store.EnumSubKeys(sBase, arr));
    // Sub keys come sorted, not in the order of their creation, and only the direct ones:
    // "Columns" and "Main" are absent, and "App Settings" shows once although two of the paths run
    // through it.
    EXPECT_EQ(arr, (std::vector<std::string>{"Alpha", "App", "App Settings", "beta"}));
    // Values, unlike sub keys, keep the order in which they were first set: "Name" from the first
    // loop, then the three of the second.
    EXPECT_EQ(ValueNames(m_store, sBase + "\\App"), (std::vector<std::string>{"Name", "Zeta", "alpha", "Mid"}));
    // arr still holds four names here, so the check after it shows that a failed enumeration
    // clears the list.
    EXPECT_FALSE(m_store.EnumSubKeys(sBase + "\\Missing", arr));
    EXPECT_TRUE(arr.empty());

    EXPECT_TRUE(m_store.DeleteValue(sBase + "\\App", "ZETA").Ok());
    // Asking again with the original spelling proves that "ZETA" removed this very value.
    EXPECT_TRUE(m_store.DeleteValue(sBase + "\\App", "Zeta").IsNotFound());
    EXPECT_EQ(ValueNames(m_store, sBase + "\\App"), (std::vector<std::string>{"Name", "alpha", "Mid"}));

    // Deletes the key with all that lies below it, again through another letter case.
    ASSERT_TRUE(m_store.DeleteKey(sBase + "\\app settings").Ok());
    EXPECT_FALSE(m_store.KeyExists(sBase + "\\App Settings"));
    EXPECT_FALSE(m_store.KeyExists(sBase + "\\App Settings\\Columns\\Main"));
    EXPECT_TRUE(m_store.KeyExists(sBase + "\\App")); // a sibling with the same beginning stays
    EXPECT_TRUE(m_store.DeleteKey(sBase + "\\App Settings").IsNotFound());
    // A key of the same name made afresh holds nothing of the deleted one.
    ASSERT_TRUE(m_store.CreateKey(sBase + "\\App Settings\\Columns").Ok());
    ASSERT_TRUE(m_store.EnumSubKeys(sBase + "\\App Settings\\Columns", arr));
    EXPECT_TRUE(arr.empty());
    // "App Settings" came back only as the parent of "Columns"; its old value "Name" must not come
    // back with it.
    EXPECT_TRUE(ValueNames(m_store, sBase + "\\App Settings").empty());

    EXPECT_FALSE(m_store.DeleteKey("").Ok()); // the root stays
    ASSERT_TRUE(m_store.DeleteKey("SOFTWARE").Ok());
    ASSERT_TRUE(m_store.EnumSubKeys("", arr));
    EXPECT_TRUE(arr.empty());
}

TEST_F(CRegStoreTest, TransactionsCommitOrRollBackAsAWhole)
{
    ASSERT_TRUE(m_store.SetDword(kSettings, "N", 1).Ok());
    // The callback's result decides: false undoes both writes and makes the returned status a
    // failure, so N is 1 again and "Added" does not exist.
    CRegStore::Status st = m_store.RunInTransaction([](CRegStore& s) {
        s.SetDword(kSettings, "N", 2);
        s.SetString(kSettings, "Added", "x");
        return false;
    });
    EXPECT_FALSE(st.Ok());
    uint32_t n = 0;
    EXPECT_TRUE(m_store.GetDword(kSettings, "N", n));
    EXPECT_EQ(n, 1u);
    std::string s;
    EXPECT_FALSE(m_store.GetString(kSettings, "Added", s));

    st = m_store.RunInTransaction([](CRegStore& store) {
        store.DeleteValue(kSettings, "NotThere"); // a missing value does not spoil the transaction
        // The outer callback returns true only if its own write and the nested transaction both
        // succeed. A transaction may thus be started inside another on the same store, and both
        // writes are there once the outer one has ended.
        return store.SetDword(kSettings, "N", 3).Ok() &&
               store.RunInTransaction([](CRegStore& inner) { return inner.SetString(kSettings, "Added", "y").Ok(); })
                   .Ok();
    });
    EXPECT_TRUE(st.Ok()) << st.sMessage;
    EXPECT_TRUE(m_store.GetDword(kSettings, "N", n));
    EXPECT_EQ(n, 3u);
    EXPECT_TRUE(m_store.GetString(kSettings, "Added", s));
    EXPECT_EQ(s, "y");
}

TEST(CRegStore, TheDefaultStoreFollowsTheConfigFolder)
{
    std::shared_ptr<CRegStore> p = CRegStore::Default();
    ASSERT_TRUE(p->IsOpen());
    EXPECT_EQ(p->Path(), zu::ConfigFolder() + "registry.db");
    // While the config folder stays the same, each call hands out the same object.
    EXPECT_EQ(CRegStore::Default(), p);
    ASSERT_TRUE(p->SetString("K", "V", "here").Ok());

    setenv("ZUFINDER_HOME", zu::test::HomeFile("elsewhere").c_str(), 1); // TempHome restores it
    // The folder is looked up on each call, so the change takes effect at once. p keeps the first
    // store alive, so the new one cannot by chance have the same address.
    std::shared_ptr<CRegStore> pOther = CRegStore::Default();
    EXPECT_NE(pOther, p);
    EXPECT_EQ(pOther->Path(), zu::ConfigFolder() + "registry.db");
    EXPECT_FALSE(pOther->KeyExists("K"));
}

TEST(CRegStore, TwoWriterProcessesLoseNothing)
{
    CChildren children;
    // Both start before either is waited for, so that their writes can overlap. The ids keep the
    // value names apart ("va_0", "vb_0"), while the counter is shared by both.
    CSpawn& a = children.Start("RegWrite", {{"ZU_CHILD_ID", "a"}});
    CSpawn& b = children.Start("RegWrite", {{"ZU_CHILD_ID", "b"}});
    int nExitA = -1, nExitB = -1;
    ASSERT_TRUE(a.Wait(60000, &nExitA));
    ASSERT_TRUE(b.Wait(60000, &nExitB));
    EXPECT_EQ(nExitA, 0) << zu::test::ReadFile(zu::test::HomeFile("child-0.log"));
    EXPECT_EQ(nExitB, 0) << zu::test::ReadFile(zu::test::HomeFile("child-1.log"));

    CRegStore store;
    ASSERT_TRUE(store.Open().Ok());
    std::vector<CRegStore::Value> arr;
    ASSERT_TRUE(store.EnumValues("Test\\Writers", arr));
    // 200 values from each of the two writers.
    EXPECT_EQ(arr.size(), 400u);
    for (const char* pId : {"a", "b"}) {
        // Samples six values of each writer: 0, 37, 74, 111, 148 and 185.
        for (uint32_t i = 0; i < 200; i += 37) {
            uint32_t n = 0;
            EXPECT_TRUE(store.GetDword("Test\\Writers", std::string("v") + pId + "_" + std::to_string(i), n));
            EXPECT_EQ(n, i);
        }
    }
    // If both writers read 10 and both wrote 11, one increment would be lost and the sum would
    // stay below 400.
    uint32_t nCounter = 0;
    EXPECT_TRUE(store.GetDword("Test\\Counter", "N", nCounter));
    EXPECT_EQ(nCounter, 400u); // every read-modify-write counted once
}

TEST(CRegStore, ADamagedFileIsKeptAsideAndReplacedByAFreshStore)
{
    const std::string sPath = zu::ConfigFolder() + "registry.db";
    // A real store, cut in half, is the other kind of damage besides plain garbage.
    std::string sTruncated;
    {
        CRegStore store;
        ASSERT_TRUE(store.Open(sPath).Ok());
        // 300 values of 200 bytes make some 60000 bytes, spread over seven keys.
        for (int i = 0; i < 300; ++i) {
            ASSERT_TRUE(
                store.SetString("Key" + std::to_string(i % 7), "V" + std::to_string(i), std::string(200, 'v')).Ok());
        }
        // Closed first, so that ReadFile gets the file as a finished store leaves it.
        store.Close();
        std::string sWhole = zu::test::ReadFile(sPath);
        // Half of more than 8192 bytes is more than 4096, so the truncated copy still holds the
        // whole 100-byte SQLite header that the third case cuts out.
        ASSERT_GT(sWhole.size(), 8192u);
        sTruncated = sWhole.substr(0, sWhole.size() / 2);
    }
    struct Case
    {
        const char* pWhat;
        std::string sBytes;
    };
    const Case arrCases[] = {
        {"garbage", std::string(5000, '\x5A')},
        {"truncated", sTruncated},
        {"header only", sTruncated.substr(0, 100)},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.pWhat);
        std::error_code ec;
        // Clears what the previous round left, such as the files set aside and the fresh store;
        // the first round clears the store built above.
        for (const auto& entry : std::filesystem::directory_iterator(zu::ConfigFolder(), ec)) {
            std::filesystem::remove(entry.path(), ec);
        }
        ASSERT_TRUE(zu::test::WriteFile(sPath, c.sBytes));
        // This is the name SQLite uses for the write-ahead log of registry.db. Left in place, it
        // would lie beside the fresh store, so it has to move along with the damaged file.
        ASSERT_TRUE(zu::test::WriteFile(sPath + "-wal", "stale journal"));

        CRegStore store;
        testing::internal::CaptureStderr();
        CRegStore::Status st = store.Open(sPath);
        // Capturing ends before the first assertion: an ASSERT that returned earlier would leave
        // stderr captured, and gtest allows only one capture at a time.
        std::string sErr = testing::internal::GetCapturedStderr();

        ASSERT_TRUE(st.Ok()) << st.sMessage;
        std::string sAside = store.RecoveredFrom();
        ASSERT_FALSE(sAside.empty());
        // rfind from position 0 can match only at the very start, so this tests the prefix and
        // leaves the rest of the name open.
        EXPECT_EQ(sAside.rfind(sPath + ".corrupt-", 0), 0u) << sAside;
        EXPECT_EQ(zu::test::ReadFile(sAside), c.sBytes);
        EXPECT_EQ(zu::test::ReadFile(sAside + "-wal"), "stale journal"); // kept with its file, not replayed
        EXPECT_NE(sErr.find("could not be read"), std::string::npos) << sErr;
        EXPECT_NE(sErr.find(sAside), std::string::npos) << sErr;
        // Open succeeded, yet its status still carries a message, so a caller can tell the user
        // where the old file went.
        EXPECT_NE(store.OpenStatus().sMessage.find(sAside), std::string::npos);

        std::vector<std::string> arr;
        ASSERT_TRUE(store.EnumSubKeys("", arr));
        EXPECT_TRUE(arr.empty());
        ASSERT_TRUE(store.SetDword(kSettings, "Fresh", 1).Ok());
        store.Close();
        // A second object opens the same path, to show that the replacement is an ordinary store
        // and is not set aside in its turn.
        CRegStore again;
        ASSERT_TRUE(again.Open(sPath).Ok());
        EXPECT_TRUE(again.RecoveredFrom().empty()); // the fresh store is sound
        EXPECT_TRUE(again.KeyExists(kSettings));
    }
}

TEST(CRegStore, AFileThatCannotBeOpenedIsAnErrorNotARecovery)
{
    std::string sPath = zu::test::HomeFile("a-folder.db");
    ASSERT_TRUE(zu::EnsureFolder(sPath)); // a folder where the store file should be
    CRegStore store;
    testing::internal::CaptureStderr();
    CRegStore::Status st = store.Open(sPath);
    std::string sErr = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(st.Ok());
    EXPECT_NE(sErr.find(sPath), std::string::npos) << sErr;
    EXPECT_FALSE(store.IsOpen());
    EXPECT_TRUE(store.RecoveredFrom().empty());
    EXPECT_TRUE(std::filesystem::is_directory(sPath)); // nothing was moved
    // Without an open store a write is refused with a status, and a read returns false and leaves
    // n alone.
    EXPECT_EQ(store.SetDword("K", "V", 1).nCode, zu::Status::kInvalidArgument);
    uint32_t n = 5;
    EXPECT_FALSE(store.GetDword("K", "V", n));
    EXPECT_EQ(n, 5u);
}
