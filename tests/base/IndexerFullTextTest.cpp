// The indexer's word dictionary (CFullTextIo), its file-type table (CFullTextTypes) and its word counting
// (CFullTextIndexer::Tokenize, which must count exactly the words of the shared word rules).
#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/index/CFullTextIndexer.h"
#include "base/index/CFullTextIo.h"
#include "base/index/CFullTextTypes.h"
#include "base/text/ZuText.h"
#include "platform/ZuPaths.h"
#include "support/TempHome.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

TEST(IndexerFullTextTest, TypeTagsNameFileTypesOnly)
{
    // One tag and what GetTypeId must do with it: nId is the id expected afterwards, or the preset
    // -7 where the token names no type.
    struct Case
    {
        const char* pszToken;
        bool bType;
        int nId;
    };
    const Case arrCases[] = {
        {"#Pdf", true, 1000},
        {"#pdf", true, 1000},
        {"#PDF", true, 1000},
        {"#None", true, 0},
        {"#Media", true, 500},
        {"#iFilter", true, 700},
        {"#Docx", true, 800},
        {"#Archive", true, 801},
        {"#OpenOffice", true, 802},
        {"#ApplePages", true, 803},
        {"#OutlookMsg", true, 1010},
        {"#XmlMinify", true, 1021},
        // The fixed tags filter on Uri's columns, not on the indexer id.
        {"#Logs", false, -7},
        {"#NoData", false, -7},
        {"#TextAscii", false, -7},
        {"#TextUnicode", false, -7},
        {"#include", false, -7},
        {"pdf", false, -7},
        {"", false, -7},
    };
    for (const Case& c : arrCases) {
        // No listed type has the id -7, so finding it afterwards proves that a refused token
        // leaves the output alone. 0 would not do as the preset, because #None really yields 0.
        int nId = -7;
        EXPECT_EQ(CFullTextTypes::GetTypeId(c.pszToken, nId), c.bType) << c.pszToken;
        EXPECT_EQ(nId, c.nId) << c.pszToken;
    }
}

TEST(IndexerFullTextTest, TheKnownTypesAndTagWords)
{
    const auto& arr = CFullTextTypes::KnownTypes();
    // Each extension must sort strictly after the one before it in strcmp's byte order, which
    // rules out duplicates as well as misplaced entries. A new type has to be inserted at its
    // sorted place.
    for (std::size_t i = 1; i < arr.size(); ++i) {
        EXPECT_LT(std::strcmp(arr[i - 1].pszExt, arr[i].pszExt), 0) << arr[i].pszExt;
    }
    // The patch chain needs these in a new database.
    for (const char* psz : {".cs", ".png", ".tlb", ".cfg", ".txt", ".pdf"}) {
        EXPECT_NE(CFullTextTypes::FindKnownType(psz), nullptr) << psz;
    }
    EXPECT_EQ(CFullTextTypes::FindKnownType(".pdf")->nFtsAppID, CFullTextTypes::kPdf);
    EXPECT_EQ(CFullTextTypes::FindKnownType(".nope"), nullptr);
    const auto& tags = CFullTextTypes::TagWords();
    // An ASSERT, because the checks below index into the list and must not run on a shorter one.
    ASSERT_EQ(tags.size(), 22u);
    EXPECT_EQ(tags.front(), "#Logs");
    EXPECT_EQ(tags[11], "#TextUnicode");
    EXPECT_EQ(tags.back(), "#XmlMinify");
    EXPECT_EQ(CFullTextTypes::EncodingTag(3), "#TextUnicode16l");
    EXPECT_EQ(CFullTextTypes::EncodingTag(9), "");
    std::string s1, s2, s3;
    // 1000 is the id that #Pdf resolves to; 7 is deliberately not a valid encoding.
    EXPECT_TRUE(CFullTextTypes::GetTypeDesc(s1, s2, s3, 1000, 7));
    EXPECT_EQ(s1, "PDF: General");
    EXPECT_EQ(s2, "None"); // encodings outside 0..5 count as 0
}

TEST(IndexerFullTextTest, TableNamesFollowTheWordPartition)
{
    // The one number serves both table names below: "apple" and "apricot" share a partition, and
    // "Apple" must land in the same one in spite of its capital. A word starting with a wildcard,
    // or a partition number without a table, gives an empty name.
    const int nPart = zu::WordPartition("apple");
    ASSERT_GE(nPart, 0);
    EXPECT_EQ(CFullTextIo::FtsWord_GetTableName("Apple"), fmt::format("FtsWord_{}", nPart));
    EXPECT_EQ(CFullTextIo::FtsWordCount_GetTableName("apricot"), fmt::format("fwc{}", nPart));
    EXPECT_EQ(CFullTextIo::FtsWord_GetTableName("*ple"), "");
    EXPECT_EQ(CFullTextIo::FtsWordCount_TableName(998), "");
}

TEST(IndexerFullTextTest, WordsAreRegisteredOnceWithIdsFromOneSequence)
{
    CIndexSchema::Register();
    struct BuilderGone
    {
        // Being a destructor, this also runs when a failed ASSERT leaves the test early. The
        // database is declared after it and so is destroyed before the builder is removed.
        ~BuilderGone() { MLiteDb::SetSchemaBuilder(nullptr); } // later tests of this process open plain files
    } builderGone;
    MLiteDb db;
    db.PreOpen(zu::DataFolder(), false, "zu-finder");
    ASSERT_TRUE(db.Open(true));
    CFullTextIo writer;
    ASSERT_TRUE(writer.Init4(CFullTextIo::kAllocWriter, &db, nullptr));
    const int nPart = zu::WordPartition("#logs");
    const int64_t nId = writer.Auto_WordText4("#Logs", "#logs", nPart);
    ASSERT_GT(nId, 0);
    EXPECT_EQ(writer.Auto_WordText4("#Logs", "#logs", nPart), nId); // registered once
    // A different word, registered under its own partition, still gets a higher id: the sequence
    // is shared by the word tables, not kept for each.
    const int64_t nId2 = writer.Auto_WordText4("Zebra", "zebra", zu::WordPartition("zebra"));
    EXPECT_GT(nId2, nId);
    // NewId draws from the same sequence without registering a word, so this is the highest id
    // given out when the sequence is saved.
    const int64_t nNext = writer.NewId();
    EXPECT_GT(nNext, nId2);
    ASSERT_TRUE(writer.SaveIdSequence());
    int64_t nSaved = 0;
    // The saved value is the last id handed out, not the next free one.
    db.QueryOneInt64("SELECT IdValue FROM MaxID WHERE TableName='uri'", nSaved);
    EXPECT_EQ(nSaved, nNext);

    CFullTextIo reader;
    // Opened on the same database for queries: it must find what the writer registered, and it
    // gets -1 or an empty string for whatever is not there.
    ASSERT_TRUE(reader.Init4(CFullTextIo::kAllocQuery, &db, nullptr));
    EXPECT_EQ(reader.FtsWord_GetWordID4("#logs", nPart), nId);
    EXPECT_EQ(reader.FtsWord_GetWordID4("#Logs", nPart), -1); // looked up by the stored key, exactly
    EXPECT_EQ(reader.FtsWord_GetWordID4("#logs", -1), -1);
    const int nZebra = zu::WordPartition("zebra");
    EXPECT_EQ(reader.FtsWord_GetWordText(nId2, nZebra), "zebra");
    EXPECT_EQ(reader.FtsWord_GetWordText(123456789, nZebra), "");
    // nId2 is a valid id, but its row is in zebra's table; asked for in the partition of "#logs"
    // it is not found. An id therefore has to travel together with its partition.
    EXPECT_EQ(reader.FtsWord_GetWordText(nId2, nPart), ""); // read in the table it is named with
    EXPECT_EQ(reader.FtsWord_GetWordText(nId2, -1), "");
    EXPECT_EQ(reader.Auto_WordText4("x", "xx", zu::WordPartition("xx")), -1); // the query side only reads
    // The word as first met is stored only where it is not the key, as the mask of its upper-case letters; the
    // readers' expression gives the word back.
    const int64_t nId3 = writer.Auto_WordText4("quagga", "quagga", zu::WordPartition("quagga"));
    // An empty first-met spelling is accepted and counts as equal to the key, so okapi is stored
    // and shown just like quagga.
    const int64_t nId4 = writer.Auto_WordText4("", "okapi", zu::WordPartition("okapi"));
    // pszStored is the column's SQL type, a blank and its bytes in hex. Bit 0 of the mask is the
    // first character: "Zebra" has its capital there and gives 01, while "#Logs" has it at the
    // second character, bit 1, and gives 02. Where there is no capital the column holds an empty
    // text, whose hex is empty, hence "text " with its trailing blank.
    const struct
    {
        int64_t nId;
        const char* pszKey;
        const char* pszStored;
        const char* pszShown;
    } arrCases[] = {{nId, "#logs", "blob 02", "#Logs"},
                    {nId2, "zebra", "blob 01", "Zebra"},
                    {nId3, "quagga", "text ", "quagga"},
                    {nId4, "okapi", "text ", "okapi"}};
    for (const auto& c : arrCases) {
        MLiteStmtPtr p = db.StmtGetPtr(
            fmt::format("SELECT typeof(WordTextCase)||' '||hex(WordTextCase),{} FROM FtsWord_{} WHERE WordID={}",
                        CFullTextIo::WordCaseSql(), zu::WordPartition(c.pszKey), c.nId));
        ASSERT_TRUE(p && p->Step_Row()) << c.pszShown;
        EXPECT_EQ(p->GetColumn_Text(0), c.pszStored);
        EXPECT_EQ(p->GetColumn_Text(1), c.pszShown);
    }
    // A new writer continues the sequence above every id handed out.
    CFullTextIo writer2;
    writer2.Init4(CFullTextIo::kAllocWriter, &db, nullptr);
    EXPECT_GT(writer2.NewId(), nNext);
}

TEST(IndexerFullTextTest, TokenizeCountsExactlyTheSharedWordRules)
{
    // A long text, so that it is broken in several slices, with words at every slice boundary.
    std::string sText;
    // Mixes the forms in which a slice cut could change a count: an apostrophe, a hyphen, a dot
    // inside a name and a letter of two bytes in UTF-8. The numbers repeat with periods 97 and 13,
    // so neighbouring pieces differ, and every fifth piece ends in a line break instead of a
    // second blank.
    for (int i = 0; i < 40000; ++i) {
        sText += fmt::format("Word{} don't e-mail file{}.txt ÉCOLE {}", i % 97, i % 13, i % 5 == 0 ? "\n" : " ");
    }
    sText += std::string(70000, 'x'); // one token longer than a slice, without any blank
    std::vector<zu::IndexWord> arr;
    // The expected counts come from breaking the whole text in one call, with one entry for each
    // occurrence, so they are added up by key here.
    zu::BreakIndexWords(sText, arr);
    std::map<std::string, int> mapExpected;
    for (const auto& w : arr) {
        ++mapExpected[w.sKey];
    }
    CFullTextIndexer::WordMap map;
    CFullTextIndexer::Tokenize(sText, map);
    std::map<std::string, int> mapGot;
    for (const auto& [sKey, e] : map) {
        mapGot[sKey] = e.nCount;
    }
    // Comparing whole maps catches a word that is missing or cut in two as well as a wrong count.
    EXPECT_EQ(mapGot, mapExpected);
}

TEST(IndexerFullTextTest, TheViewersLoadGivesTextWordsAndItsFirstPart)
{
    const std::string sFile = std::string(getenv("ZUFINDER_HOME")) + "/view.txt";
    ASSERT_TRUE(zu::test::WriteFile(sFile, "Alpha beta alpha\nGamma"));
    CFullTextIndexer indexer;
    CFullTextIndexer::WordMap map;
    std::string sText;
    std::string sMessage;
    int nEncoding = -1;
    // One call fills the text, the encoding and the word counts. The map is optional: with
    // nullptr, as further down, only the text is loaded.
    ASSERT_TRUE(indexer.LoadAndTokenize(CFullTextTypes::kText, sFile, &map, sText, sMessage, nEncoding));
    EXPECT_EQ(sText, "Alpha beta alpha\nGamma");
    EXPECT_EQ(nEncoding, CFullTextTypes::kEncAscii);
    EXPECT_EQ(map["alpha"].nCount, 2);
    // The key is lower-case, while sCase keeps the spelling met first: "Alpha" comes before
    // "alpha" in the file.
    EXPECT_EQ(map["alpha"].sCase, "Alpha");
    // The first-load cap gives the first part.
    indexer.SetInitialLoadMaxSize(5);
    // The cap of 5 cuts "Alpha beta alpha" after its first word. It stays set on this indexer for
    // the calls that follow.
    ASSERT_TRUE(indexer.LoadAndTokenize(CFullTextTypes::kText, sFile, nullptr, sText, sMessage, nEncoding));
    EXPECT_EQ(sText, "Alpha");
    EXPECT_FALSE(
        indexer.LoadAndTokenize(CFullTextTypes::kText, sFile + ".missing", nullptr, sText, sMessage, nEncoding));
    EXPECT_FALSE(sMessage.empty());
    CFullTextIndexer::WordMap map2;
    // Here the text is passed in, not read from a file. Both occurrences of "two" start at or
    // after offset 4 and are still counted, so the cap of 5 set above does not shorten a text
    // given this way.
    EXPECT_TRUE(indexer.FileTokenize(1, CFullTextTypes::kText, map2, false, "one two two", 1));
    EXPECT_EQ(map2["two"].nCount, 2);
    // Only the direction is checked, that a larger file gives a larger estimate, so the formula
    // can be tuned without touching this test.
    EXPECT_GT(CFullTextIndexer::EstimateUniqueWordsInFile(1000000, CFullTextTypes::kText),
              CFullTextIndexer::EstimateUniqueWordsInFile(1000, CFullTextTypes::kText));
}

TEST(IndexerFullTextTest, FileExtensions)
{
    struct Case
    {
        const char* pszName;
        const char* pszExt;
    };
    // Only the part after the last dot counts, and it is returned in lower case with its dot. A
    // dot at the start or the end of the name makes no extension, nor does a part with a blank in
    // it or one as long as the 21 letters here. The last case has an accented letter before the
    // dot, which must not disturb the result.
    const Case arrCases[] = {
        {"a.TXT", ".txt"}, {"archive.tar.gz", ".gz"},       {".bashrc", ""},    {"noext", ""}, {"trailing.", ""},
        {"x.a b", ""},     {"x.verylongextensionname", ""}, {"Été.PDF", ".pdf"}};
    for (const Case& c : arrCases) {
        EXPECT_EQ(CFullTextIndexer::GetFileExt(c.pszName), c.pszExt) << c.pszName;
    }
}

} // namespace
