// The text engine: each conversion against a table of texts whose answers are plain, and the line-frequency
// report over one text and over files (masking, inner tokens, records, header mode, the All Files list,
// first matches, unreadable files, the size cap and stopping).
#include "base/text/CTextConvert.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace {

std::string Home()
{
    return std::getenv("ZUFINDER_HOME");
}

struct Case
{
    const char* pszIn;
    const char* pszOut;
};

void ExpectEach(const std::vector<Case>& arrCases, const std::function<std::string(std::string)>& fn)
{
    for (const Case& c : arrCases) {
        EXPECT_EQ(fn(c.pszIn), c.pszOut) << "input: [" << c.pszIn << "]";
    }
}

// n, the selector of a word, is the index of its first character + its length + 1.
TEST(TextConvertTest, PirateSpeak)
{
    ExpectEach(
        {
            {"the", "th' red sail"}, // n = 4
            {"The", "Th' red sail"},
            {"THE", "TH' RED SAIL"},
            {"a", "a scurvy"},             // n = 2, even
            {"x a", "x a scurvy"},         // "a" at 2: n = 4
            {"xx a", "xx a briny"},        // n = 5, odd
            {"Hi, there", "Ahoy,thre"},    // the space after the comma is lost; "there" n = 10: "er" -> "r"
            {",, hello", "ahoy"},          // leading delimiters are lost
            {"hello!", "hello!"},          // '!' is no delimiter: not the listed word
            {"sorry", "arrr"},             // n = 6
            {"he", "mast'r crannet"},      // n = 3 of 5
            {"fun", "fair'ist of ladies"}, // n = 4 of 7
            {"failing", "scup'in'"},       // unlisted: "fail", then "ing"
            {"day", "d'y"},
            {"rx", "reex"},   // n = 3, mod 3 = 0: "r" -> "ree"
            {"over", "ov'r"}, // n = 5, mod 3 = 2: "er" -> "'r"
            {"ING", "ING"},   // the unlisted rewrites are case-sensitive
            {"My drink. Your", "Me swill.Yer"},
            {"so as a", "so yar's bae scurvy"}, // " as a " after the words are done
            {"line\none", "line\none"},         // a line break belongs to its word
            {"", ""},
            {" ;.,", ""},
        },
        [](const std::string& s) {
            std::string out = "left over";
            CTextConvert::PirateSpeak(s, out);
            return out;
        });
}

TEST(TextConvertTest, ReverseAndAlternateCase)
{
    ExpectEach({{"abc\r\ndef", "fed\n\rcba"},
                {"a\xC3\xA9", "\xC3\xA9"
                              "a"},
                {"", ""}},
               [](std::string s) {
                   CTextConvert::ReverseCharacters(s, false);
                   return s;
               });
    ExpectEach({{"abc\r\ndef", "cba\nfed"},
                {"ab\ncd\n", "ba\ndc\n"},
                {"ab\rcd", "ba\ndc"},
                {"\n\nx", "\n\nx"},
                {"h\xC3\xA9!", "!\xC3\xA9h"}},
               [](std::string s) {
                   CTextConvert::ReverseCharacters(s, true);
                   return s;
               });
    ExpectEach({{"hello", "hElLo"}, {"ABCD", "AbCd"}, {"\xC3\xA9-ab", "\xC3\xA9-aB"}, {"12 x y", "12 X Y"}},
               [](std::string s) {
                   CTextConvert::MakeRandomCase(s);
                   return s;
               });
}

TEST(TextConvertTest, SortEatAndDeleteLines)
{
    ExpectEach({{"b\r\nA\r\n\r\nc", "    A\n    b\n    c\n\n"},
                {"b\nB\n  b  ", "    b\n    B\n    b\n\n"}, // equal lines all kept, in their order
                {"", "\n"}},
               [](std::string s) {
                   CTextConvert::SortLines(s);
                   return s;
               });
    const struct
    {
        int nMode;
        const char* pszToken;
        bool bAfter;
        const char* pszIn;
        const char* pszOut;
    } arrEat[] = {
        {0, "", false, "  a  \n\n b\t", "a\nb\n\n"},    // trimmed, empty lines dropped
        {1, "", false, "x\nab\n\xC3\xA9z", "b\nz\n\n"}, // the first character; a line of one is gone
        {1, "b", false, "aXbY\r\ncd", "bY\ncd\n\n"},    // from the token on; a line without it stays
        {1, "B", true, "aXbY\ncd", "aXb\ncd\n\n"},      // up to and including the token
        {1, "xb", false, "aXbY", "XbY\n\n"},            // found ignoring case
    };
    for (const auto& c : arrEat) {
        std::string s = c.pszIn;
        CTextConvert::EatLines(s, c.nMode, c.pszToken, c.bAfter);
        EXPECT_EQ(s, c.pszOut) << c.nMode << " [" << c.pszToken << "] " << c.pszIn;
    }
    std::string s = "apple\n\nbanana\nAPPLE pie ";
    CTextConvert::DeleteLines(s, "apple", false); // lines lacking the token go, empty ones with them
    EXPECT_EQ(s, "apple\nAPPLE pie \n\n");
    s = "apple\n\nbanana\nAPPLE pie ";
    CTextConvert::DeleteLines(s, "Apple", true); // lines having it go; the empty line stays
    EXPECT_EQ(s, "\nbanana\n\n");
}

std::string Frequency(std::string s, const std::string& sInnerStart = {}, const std::string& sInnerEnd = {},
                      bool bKeepInner = true, int nSkip = -1, int* pDistinct = nullptr)
{
    CTextConvert conv;
    const int n = conv.AnalyzeFrequency(s, {}, {}, {}, nSkip, sInnerStart, sInnerEnd, 3, bKeepInner);
    if (pDistinct != nullptr) {
        *pDistinct = n;
    }
    return s;
}

TEST(TextConvertTest, SingleTextFrequency)
{
    int nDistinct = -1;
    EXPECT_EQ(Frequency("b\r\na\r\nB\r\n", {}, {}, true, -1, &nDistinct), "    2-b\n    1-a\n\n");
    EXPECT_EQ(nDistinct, 2);
    EXPECT_EQ(Frequency("", {}, {}, true, -1, &nDistinct), "\n");
    EXPECT_EQ(nDistinct, 0);
    EXPECT_EQ(Frequency("y\nx\n  Y \n\n"), "    2-y\n    1-x\n\n"); // trimmed, empty lines left out
    EXPECT_EQ(Frequency("\xC3\x89"
                        "COLE\r\xC3\xA9"
                        "cole"),
              "    2-\xC3\xA9"
              "cole\n\n"); // Unicode lower case
    // Inner tokens: the part between them kept alone, or masked; nothing between them drops the line when
    // keeping and leaves it as it is when masking.
    EXPECT_EQ(Frequency("x[abc]y", "[", "]", true), "    1-abc\n\n");
    EXPECT_EQ(Frequency("x[abc]y\nx[de]y", "[", "]", false), "    2-x[*]y\n\n");
    EXPECT_EQ(Frequency("x[]y", "[", "]", true), "\n");
    EXPECT_EQ(Frequency("x[]y", "[", "]", false), "    1-x[]y\n\n");
    EXPECT_EQ(Frequency("x]y[", "[", "]", true), "\n"); // the end token must follow the start token
    // Skipped characters: only lines longer than the count lose them.
    EXPECT_EQ(Frequency("abcdefg\nabcde\n12345fg", {}, {}, true, 5), "    2-fg\n    1-abcde\n\n");

    // The size cap cuts the report at a line break and says so.
    std::string sBig;
    for (int i = 0; i < 200000; ++i) {
        sBig += "line number " + std::to_string(i) + "\n";
    }
    const std::string sCut = Frequency(sBig);
    EXPECT_LT(sCut.size(), 3u * 1024 * 1024 + 100);
    EXPECT_GT(sCut.size(), 3u * 1024 * 1024 - 100);
    EXPECT_NE(sCut.find("    1-line number 0\n"), std::string::npos);
    const std::string sNote = "\n[The report was cut at 3 MB]\n";
    EXPECT_EQ(sCut.rfind(sNote), sCut.size() - sNote.size());
}

class TextConvertFilesTest : public ::testing::Test
{
protected:
    std::string File(const std::string& sName, const std::string& sText)
    {
        const std::string sPath = Home() + "/freq/" + sName;
        EXPECT_TRUE(zu::test::WriteFile(sPath, sText));
        return sPath;
    }
    std::string Run(const CTextConvert::Options& opt, const std::vector<std::string>& arrFiles, int* pResult = nullptr)
    {
        std::string sReport = "old report";
        const int n = m_conv.AnalyzeFiles(opt, arrFiles, sReport);
        if (pResult != nullptr) {
            *pResult = n;
        }
        return sReport;
    }
    static std::string Section(const std::string& sPath, const std::string& sEntries)
    {
        return sPath + "\n\n" + CTextConvert::kColumnHeader + "\n" + sEntries + "\n";
    }
    CTextConvert m_conv;
};

const char* kRankHead = "Rank: Freq-**************************Line*************************************\n"
                        "*** All Files ***\n";
const char* kHead = "Freq-**************************Line*************************************\n"
                    "*** All Files ***\n";

TEST_F(TextConvertFilesTest, AllFilesListFirstMatchesAndUnreadableFiles)
{
    const std::string f1 = File("one.log", "alpha\nbeta\nalpha\n");
    const std::string f2 = File("two.log", "Beta\r\ngamma");
    const std::string sMissing = Home() + "/freq/missing.log";
    CTextConvert::Options opt;
    opt.nLineMode = CTextConvert::kLinesLf;
    opt.bRank = true;
    opt.bFirstMatch = true;
    int nResult = -1;
    EXPECT_EQ(Run(opt, {f1, f2, sMissing}, &nResult),
              std::string(kRankHead) + "#1: 2-alpha [First match: " + f1 + "]\n#2: 2-beta [First match: " + f1 +
                  "]\n#3: 1-gamma [First match: " + f2 + "]\n\n" + Section(f1, "    2-alpha\n    1-beta\n") +
                  Section(f2, "    1-beta\n    1-gamma\n") + sMissing + "\n    No such file or directory\n");
    EXPECT_EQ(nResult, 3); // distinct lines over all files after the last file that was read

    // Count after the line, the bare line, the minimum count; a line with a hyphen keeps its first match.
    const std::string f3 = File("three.log", "a-b (x\na-b (x\nc\n");
    opt.bRank = false;
    opt.bCountFirst = false;
    EXPECT_EQ(Run(opt, {f3}), std::string(kHead) + "a-b (x (2 times) [First match: " + f3 +
                                  "]\nc (1 times) [First match: " + f3 + "]\n\n" +
                                  Section(f3, "    a-b (x (2 times)\n    c (1 time)\n"));
    opt.bFirstMatch = false;
    opt.bShowCount = false;
    opt.nMinCount = 2;
    EXPECT_EQ(Run(opt, {f3}), std::string(kHead) + "a-b (x\n\n" + Section(f3, "    a-b (x\n"));

    EXPECT_EQ(Run(opt, {}, &nResult), "");
    EXPECT_EQ(nResult, 0);
    EXPECT_EQ(Run(opt, {Home()}), std::string(kHead) + "\n" + Home() + "\n    This is a folder, not a file\n");
}

TEST_F(TextConvertFilesTest, MaskingRecordsHeadersAndBreakTags)
{
    CTextConvert::Options opt;
    opt.nLineMode = CTextConvert::kLinesLf;
    opt.bMaskDigits = true;
    opt.nMaskRight = 3;
    const std::string fDigits = File("digits.log", "id 42 at 7\nid 9 at 1000\nabcdef\nab\n");
    // Digit runs become one "*"; the right mask turns the last three characters into "x", never the first.
    EXPECT_EQ(Run(opt, {fDigits}), std::string(kHead) + "2-id * axxx\n1-abcxxx\n1-ax\n\n" +
                                       Section(fDigits, "    2-id * axxx\n    1-abcxxx\n    1-ax\n"));

    CTextConvert::Options rec;
    rec.nLineMode = CTextConvert::kRecords;
    rec.sRecordStart = "<R>";
    rec.sRecordEnd = "</R>";
    const std::string fRec = File("rec.xml", "junk <R>A\n1</R> mid <R>a\r\n1</R><R>b</R> tail <R>never closed");
    // A record spans lines (their breaks removed); a start token without an end token ends the scan.
    EXPECT_EQ(Run(rec, {fRec}),
              std::string(kHead) + "2-<r>a1</r>\n1-<r>b</r>\n\n" + Section(fRec, "2-<r>a1</r>\n\n1-<r>b</r>\n\n"));

    CTextConvert::Options head;
    head.bHeaderOnly = true;
    head.sContaining = "END";
    const std::string fHead = File("head.txt", "Head 1\nEND rest\nEND");
    const std::string fNoMarker = File("plain.txt", "no marker here");
    // Only the head up to and including the first marker counts, and no file gets a section of its own.
    EXPECT_EQ(Run(head, {fHead, fNoMarker}), std::string(kHead) + "1-head 1end\n\n");

    CTextConvert::Options br;
    br.nLineMode = CTextConvert::kLinesBr;
    br.sContaining = "a";
    const std::string fBr = File("page.html", "a<br>b<br> a <br>ba");
    EXPECT_EQ(Run(br, {fBr}), std::string(kHead) + "2-a\n1-ba\n\n" + Section(fBr, "    2-a\n    1-ba\n"));
}

TEST_F(TextConvertFilesTest, ProgressStopAndSizeCap)
{
    std::string sText;
    for (int i = 0; i < 5000; ++i) {
        sText += "entry " + std::to_string(i % 700) + "\n";
    }
    const std::string f1 = File("big1.log", sText);
    const std::string f2 = File("big2.log", sText);
    int64_t nNow = 0;
    m_conv.m_fnNowMs = [&nNow] { return nNow += 30; };
    std::vector<std::string> arrTexts;
    std::vector<double> arrPercents;
    std::string sReport;
    CTextConvert::Options opt;
    m_conv.AnalyzeFiles(opt, {f1, f2}, sReport, {}, [&](const std::string& s, double d) {
        arrTexts.push_back(s);
        arrPercents.push_back(d);
    });
    ASSERT_GT(arrTexts.size(), 4u);
    EXPECT_EQ(arrTexts.front(), "File 1");
    EXPECT_NE(std::find(arrTexts.begin(), arrTexts.end(), "File 2"), arrTexts.end());
    EXPECT_EQ(arrTexts[1].rfind("File 1: ", 0), 0u) << arrTexts[1];
    EXPECT_TRUE(std::is_sorted(arrPercents.begin(), arrPercents.end()));
    EXPECT_LE(arrPercents.back(), 100.0);
    EXPECT_NE(sReport.find("16-entry 0\n"), std::string::npos); // 5000 lines of 700 kinds: 8 of "entry 0" in each

    // Stopped before the first file, or from inside the progress report of the second.
    std::stop_source stopBefore;
    stopBefore.request_stop();
    EXPECT_EQ(m_conv.AnalyzeFiles(opt, {f1}, sReport, stopBefore.get_token()), 0);
    EXPECT_EQ(sReport, "Analysis canceled.");
    std::stop_source stopInside;
    sReport.clear();
    EXPECT_EQ(m_conv.AnalyzeFiles(opt, {f1, f2}, sReport, stopInside.get_token(),
                                  [&](const std::string& s, double) {
                                      if (s == "File 2") {
                                          stopInside.request_stop();
                                      }
                                  }),
              0);
    EXPECT_EQ(sReport, "Analysis canceled.");

    // The per-file part is cut at the cap; the All Files list is whole.
    std::string sWide;
    for (int i = 0; i < 40000; ++i) {
        sWide += "a rather long line that differs only by its number " + std::to_string(i) + "\n";
    }
    const std::string fWide = File("wide.log", sWide);
    opt.nSizeCap = 1;
    m_conv.AnalyzeFiles(opt, {fWide}, sReport);
    EXPECT_NE(sReport.find("1-a rather long line that differs only by its number 39999\n"), std::string::npos);
    EXPECT_NE(sReport.find("\n[The report was cut at 1 MB]\n"), std::string::npos);
    EXPECT_LT(sReport.size(), 2u * 2400000);
}

} // namespace
