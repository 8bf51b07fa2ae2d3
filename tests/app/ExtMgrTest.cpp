// Tests of the extension id cache and of the patcher's Extension writers.
#include "DbTestSupport.h"

#include "app/CDbPatch.h"
#include "app/CExtMgr.h"
#include "base/text/ZuText.h"

#include <gtest/gtest.h>

namespace {

using namespace zu::test;

// Extension texts are matched in lower case and an unknown one becomes a new row. The three
// spellings of .txt must give one id, and .Wsdl, asked for twice in different case, must add one
// row and no more.
TEST(ExtMgr, LooksUpLowerCasedAndInsertsOnce)
{
    auto pDb = OpenTestDb();
    ASSERT_TRUE(pDb);
    CExtMgr mgr(pDb.get());
    const int nTxt = mgr.GetExtID(".txt");
    EXPECT_GT(nTxt, 0);
    EXPECT_TRUE(mgr.IsLoaded());
    EXPECT_EQ(mgr.GetExtID(".TXT"), nTxt);
    EXPECT_EQ(mgr.GetExtID(".Txt"), nTxt);

    // Counted after the .txt lookups, so the difference of one below belongs to .Wsdl alone; a
    // second insert for .wsdl would make it two.
    const int nRows = QueryInt(*pDb, "SELECT COUNT(*) FROM Extension");
    const int nNew = mgr.GetExtID(".Wsdl");
    EXPECT_GT(nNew, 0);
    EXPECT_EQ(mgr.GetExtID(".wsdl"), nNew);
    EXPECT_EQ(QueryInt(*pDb, "SELECT COUNT(*) FROM Extension"), nRows + 1);
    // In SQL a NULL in any joined column would make the whole text NULL, so this match also shows
    // that a new row has real zeros in its three number columns.
    EXPECT_EQ(QueryText(*pDb, "SELECT ExtText||'|'||FtsAppID||'|'||NoSearch||'|'||FtsMaxSizeKb FROM Extension "
                              "WHERE ExtID=" +
                                  std::to_string(nNew)),
              ".wsdl|0|0|0");
    EXPECT_EQ(pDb->Get_ExtID(".WSDL"), nNew);

    // A row another connection added after the cache was read is found, not inserted twice.
    ASSERT_TRUE(pDb->Exec_NoRowCt("INSERT INTO Extension(ExtText) VALUES('.later')"));
    const int nLater = pDb->Get_ExtID(".later");
    EXPECT_EQ(mgr.GetExtID(".later"), nLater);
}

// The result is -1 without a database, for an empty text and for an insert that the database
// refuses; in the last case the manager also reports through its error box.
TEST(ExtMgr, FailuresGiveMinusOne)
{
    EXPECT_EQ(CExtMgr(nullptr).GetExtID(".txt"), -1);

    auto pDb = OpenTestDb();
    ASSERT_TRUE(pDb);
    CExtMgr mgr(pDb.get());
    EXPECT_EQ(mgr.GetExtID(""), -1);
    std::string sBox;
    mgr.SetErrorBox([&](const std::string& sText) { sBox = sText; });
    // The trigger aborts each insert into Extension while reads still work, so the lookup misses
    // and the insert after it fails.
    ASSERT_TRUE(pDb->Exec_NoRowCt("CREATE TRIGGER NoNewExt BEFORE INSERT ON Extension "
                                  "BEGIN SELECT RAISE(ABORT,'refused'); END;"));
    EXPECT_EQ(mgr.GetExtID(".refused"), -1);
    EXPECT_EQ(sBox, "CExtMgr::GetExtID Error");
    ASSERT_TRUE(pDb->Exec_NoRowCt("DROP TRIGGER NoNewExt"));
    EXPECT_GT(mgr.GetExtID(".refused"), 0); // nothing was cached for the failure
}

// The cases share one database and run in order, so a row left by one case is the starting state
// of a later one with the same text.
TEST(ExtWriters, InsertUpdateAndMark)
{
    auto pDb = OpenTestDb();
    ASSERT_TRUE(pDb);
    CDbPatch patch(nullptr, pDb.get());
    // Has to run before the first query of row(), which reads IsFtsExt; a new test database lacks
    // that column.
    patch.ApplyPatches(15); // the columns IsFtsExt and IsCustomized
    auto row = [&](const char* pszExt) {
        return QueryText(*pDb, std::string("SELECT FtsAppID||'|'||FtsMaxSizeKb||'|'||IsFtsExt FROM Extension "
                                           "WHERE ExtText='") +
                                   pszExt + "'");
    };
    struct Case
    {
        const char* pszOp; // "io" InsertOrUpdateExt, "add" AddExt, "text" UpdateExtByText
        const char* pszExt;
        int nFtsAppID;
        int nSize;
        const char* pszRow; // expected row afterwards ("" = no row)
    };
    // For example .n1 goes from 100 with size -1 to 500 with -1, and then to 500 with 12. In the
    // same way .n2 is added as 801 with mark 1, and the last case changes its id and size but not
    // the mark.
    const Case cases[] = {
        {"io", ".n1", 100, -1, "100|-1|0"},                                   // -1 is stored as given
        {"text", ".n1", 500, -1, "500|-1|0"},                                 // by text with -1 keeps the size
        {"text", ".n1", 500, 12, "500|12|0"},  {"text", ".none", 100, 1, ""}, // never inserts
        {"add", ".n2", 801, 0, "801|0|1"},                                    // archive names: text-type
        {"add", ".n3", 804, 0, "804|0|0"},                                    // 7z, RTF and Msg are not
        {"add", ".n4", 805, 0, "805|0|0"},     {"add", ".n5", 1010, 0, "1010|0|0"},
        {"add", ".N6", 1021, 64, "1021|64|1"}, // stored lower-cased
        {"io", ".n2", 500, 9, "500|9|1"},      // an update keeps the text-indexed mark
    };
    for (const Case& c : cases) {
        const std::string sOp = c.pszOp;
        bool bOk = false;
        if (sOp == "io") {
            bOk = patch.InsertOrUpdateExt(c.pszExt, c.nFtsAppID, c.nSize);
        } else if (sOp == "add") {
            bOk = patch.AddExt(c.pszExt, c.nFtsAppID, c.nSize);
        } else {
            bOk = patch.UpdateExtByText(c.pszExt, c.nFtsAppID, c.nSize);
        }
        // The .none case must succeed too: an update by text that matches no row is no failure.
        EXPECT_TRUE(bOk) << sOp << " " << c.pszExt;
        // Looked up in lower case because the comparison in SQL is exact: .N6 is found as .n6, and
        // the count after the loop shows that no row has the upper-case text.
        EXPECT_EQ(row(zu::LowerText(c.pszExt).c_str()), c.pszRow) << sOp << " " << c.pszExt;
    }
    EXPECT_EQ(QueryInt(*pDb, "SELECT COUNT(*) FROM Extension WHERE ExtText='.N6'"), 0);
}

// The result is 2 both here and for a patcher without a database, so it does not tell whether the
// set was filled; the test looks into the set itself.
TEST(ExtWriters, GetExtsFtiBuildsTheDefaultSet)
{
    auto pDb = OpenTestDb();
    ASSERT_TRUE(pDb);
    CDbPatch patch(nullptr, pDb.get());
    patch.ApplyPatches(15);
    CMapIntToInt setExts;
    setExts[-5] = 1; // emptied first
    EXPECT_EQ(patch.GetExts_fti(setExts), 2);
    ASSERT_NE(patch.GetExtMgr(), nullptr);
    EXPECT_EQ(setExts.count(-5), 0u);
    EXPECT_EQ(setExts.count(pDb->Get_ExtID(".pdf")), 1u);
    EXPECT_EQ(setExts.count(pDb->Get_ExtID(".txt")), 1u);
    EXPECT_EQ(setExts.count(pDb->Get_ExtID(".exe")), 0u);
    // An excluded extension must have a valid id and still be absent from the set. The id is
    // checked first, because a failed lookup would also be absent and would prove nothing.
    for (const char* pszExt : CDbPatch::DefaultExclusions()) {
        const int nExtID = pDb->Get_ExtID(pszExt);
        EXPECT_GT(nExtID, 0) << pszExt; // inserted when missing
        EXPECT_EQ(setExts.count(nExtID), 0u) << pszExt;
    }
    EXPECT_EQ(CDbPatch::DefaultExclusions().size(), 33u);

    CMapIntToInt setNone;
    EXPECT_EQ(CDbPatch(nullptr, nullptr).GetExts_fti(setNone), 2);
    EXPECT_TRUE(setNone.empty());
}

} // namespace
