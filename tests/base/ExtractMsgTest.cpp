// Tests of the compound file reader (COleMsgReader) and the Msg loader (1010). The .msg files are built
// here by a small compound file writer (version 3, 512-byte sectors, mini stream for small streams), then
// damaged in the ways that matter: FAT loops, sectors outside the file or the table, directory loops,
// truncation, a damaged header.
#include "base/extract/COleMsgReader.h"
#include "base/extract/ZuExtract.h"

#include "support/CfbWriter.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using zu::test::CCfbWriter;
using zu::test::PutLe;
using zu::test::Utf16;

// Builds the value of a property stream: 32 header bytes left zero, then one 16-byte record per
// pair with the tag at 0, a fixed 6 at 4 and the value at 8. Numbers that fit in eight bytes, such
// as the date and the code page, sit in the record itself; the strings in these tests get streams
// of their own.
std::string Props(const std::vector<std::pair<uint32_t, uint64_t>>& arrProps)
{
    std::string s(32, '\0');
    for (const auto& [nTag, nValue] : arrProps) {
        std::string sEntry(16, '\0');
        PutLe(sEntry, 0, nTag, 4);
        PutLe(sEntry, 4, 6, 4);
        PutLe(sEntry, 8, nValue, 8);
        s += sEntry;
    }
    return s;
}

// FILETIME counts 100 ns ticks from 1601, so the Unix seconds are first moved by the 11644473600
// seconds between 1601 and 1970, then multiplied by ten million. The unsigned suffixes keep the
// product in 64 bits.
constexpr uint64_t kFileTime20240131 = (1706704440ULL + 11644473600ULL) * 10000000ULL; // 2024-01-31 12:34 UTC

struct CMessage
{
    CCfbWriter writer;
    // Directory index that AddStream returned, not a sector number; the damage test turns it into
    // a start sector with Start() and a byte position with EntryOffset().
    int nBody = -1;
    int nAttach = -1;
    std::string sBody;
};

// A message with Unicode strings, a body long enough for regular sectors, and one attachment.
void BuildMessage(CMessage& m)
{
    CCfbWriter& w = m.writer;
    // The order of these calls matters to other tests: the root is entry 0, so this stream is
    // entry 1 and the subject entry 2, which DamagedCompoundFiles uses as a bare number. ReaderApi
    // also expects nine children of the root.
    w.AddStream(0, "__properties_version1.0", Props({{0x00390040, kFileTime20240131}, {0x3FFD0003, 1252}}));
    w.AddStream(0, "__substg1.0_0037001F", Utf16("Quarterly numbers"));
    w.AddStream(0, "__substg1.0_0C1A001F", Utf16("Ann Smith"));
    // Deliberately not an SMTP address: the expected From line must take the address from the 5D01
    // stream instead.
    w.AddStream(0, "__substg1.0_0C1F001F", Utf16("/O=EXAMPLE/OU=ANN"));
    w.AddStream(0, "__substg1.0_5D01001F", Utf16("ann@example.com"));
    w.AddStream(0, "__substg1.0_0E04001F", Utf16("Bob Jones"));
    w.AddStream(0, "__substg1.0_0E03001F", Utf16("Carol"));
    // About 8890 characters, so some 17780 bytes in UTF-16. That is above the 4096-byte limit of
    // the mini stream and gives a chain of about 35 sectors, long enough to patch its second and
    // third links.
    for (int i = 0; i < 300; ++i) {
        m.sBody += "Line " + std::to_string(i) + " of the revenue body\r\n";
    }
    m.nBody = w.AddStream(0, "__substg1.0_1000001F", Utf16(m.sBody));
    m.nAttach = w.AddStorage(0, "__attach_version1.0_#00000000");
    w.AddStream(m.nAttach, "__substg1.0_3707001F", Utf16("report.pdf"));
    w.AddStream(m.nAttach, "__substg1.0_37010102", "%PDF-1.4 attachment bytes");
}

std::string Home()
{
    // The variable must be set before a test gets here, since a std::string cannot be built from
    // the null that getenv returns for an unset name.
    return std::getenv("ZUFINDER_HOME");
}

// Each call overwrites the same file. Extraction must return true even for damaged input: damage
// is reported through bNoData and sMessage, so callers check those and not a return code.
zu::CExtractResult ExtractBytes(const std::string& sBytes, int nId = 1010)
{
    std::string sPath = Home() + "/mail.msg";
    EXPECT_TRUE(zu::test::WriteFile(sPath, sBytes));
    zu::CExtractResult res;
    EXPECT_TRUE(zu::ExtractText(nId, sPath, 0, res)) << res.sMessage;
    EXPECT_FALSE(res.bNoOpen);
    return res;
}

TEST(ExtractMsg, HeaderLinesAndBody)
{
    CMessage m;
    BuildMessage(m);
    std::string sFile = m.writer.Build();
    zu::CExtractResult res = ExtractBytes(sFile);
    std::string sExpectedBody;
    for (int i = 0; i < 300; ++i) {
        sExpectedBody += "Line " + std::to_string(i) + " of the revenue body\n";
    }
    // The extracted body has LF for CRLF and no newline at its very end.
    sExpectedBody.pop_back();
    EXPECT_EQ(res.sText, "Subject: Quarterly numbers\nFrom: Ann Smith <ann@example.com>\nTo: Bob Jones\nCc: Carol\n"
                         "Date: 2024-01-31 12:34 UTC\nAttachments: report.pdf\n\n" +
                             sExpectedBody);
    EXPECT_TRUE(res.sMessage.empty()) << res.sMessage;
    EXPECT_FALSE(res.bNoData);

    // By content: an OLE file with message streams is a message; one without is read for its strings.
    EXPECT_EQ(ExtractBytes(sFile, 700).sText, res.sText);
    CCfbWriter plain;
    plain.AddStream(0, "WordDocument", "Legacy document words " + std::string(100, '\x01'));
    zu::CExtractResult other = ExtractBytes(plain.Build(), 700);
    EXPECT_NE(other.sText.find("Legacy document words"), std::string::npos);
    zu::CExtractResult notMsg = ExtractBytes(plain.Build(), 1010);
    EXPECT_TRUE(notMsg.bNoData);
    EXPECT_FALSE(notMsg.sMessage.empty());
}

TEST(ExtractMsg, EightBitStringsUseTheMessageCodePage)
{
    CCfbWriter w;
    w.AddStream(0, "__properties_version1.0", Props({{0x3FFD0003, 1251}}));
    // The length of 7 is explicit because the text ends in a NUL that the pointer constructor
    // would drop. The six letters before it are Cyrillic in code page 1251 and come out as twelve
    // UTF-8 bytes, without the NUL.
    w.AddStream(0, "__substg1.0_0037001E", std::string("\xCF\xF0\xE8\xE2\xE5\xF2\0", 7));
    w.AddStream(0, "__substg1.0_1000001E", "Body in 8 bits");
    zu::CExtractResult res = ExtractBytes(w.Build());
    EXPECT_EQ(res.sText, "Subject: \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n\nBody in 8 bits");
}

TEST(ExtractMsg, HtmlAndRtfBodies)
{
    CCfbWriter html;
    html.AddStream(0, "__substg1.0_0037001F", Utf16("Html mail"));
    html.AddStream(0, "__substg1.0_10130102", "<html><body><p>Hello <b>from</b> html</p></body></html>");
    EXPECT_EQ(ExtractBytes(html.Build()).sText, "Subject: Html mail\n\nHello from html");

    // Compressed RTF: a dictionary reference to "{\rtf1" (offset 0, length 6), then literals.
    std::string sLiteral = " Compressed RTF body\\par end}";
    // Control byte 0x01 is read from its lowest bit: the first token is a reference, the next
    // seven are literals. The reference 0x0004 has offset 0 in its upper 12 bits and length minus
    // 2 in its lower 4, hence 4 + 2 = 6 characters.
    std::string sPacked = std::string("\x01\x00\x04", 3);
    size_t i = 0;
    sPacked += sLiteral.substr(0, 7);
    // A zero control byte announces eight literals. The 22 characters left after the first seven
    // go out as groups of 8, 8 and 6, so the input ends inside the last group.
    for (i = 7; i < sLiteral.size(); i += 8) {
        sPacked.push_back('\0');
        sPacked += sLiteral.substr(i, 8);
    }
    std::string sRtf(16, '\0');
    // The first size counts everything after itself: the 12 remaining header bytes plus the packed
    // data. The second is the unpacked size, 6 from the dictionary plus 29 literals.
    PutLe(sRtf, 0, 12 + sPacked.size(), 4);
    PutLe(sRtf, 4, 6 + sLiteral.size(), 4);
    sRtf.replace(8, 4, "LZFu");
    sRtf += sPacked;
    CCfbWriter rtf;
    rtf.AddStream(0, "__substg1.0_0037001F", Utf16("Rtf mail"));
    rtf.AddStream(0, "__substg1.0_10090102", sRtf);
    // The space after \rtf1 only ends the control word, so it is absent from the text, while \par
    // becomes the newline.
    EXPECT_EQ(ExtractBytes(rtf.Build()).sText, "Subject: Rtf mail\n\nCompressed RTF body\nend");

    std::string sOut, sError;
    EXPECT_TRUE(COleMsgReader::DecompressRtf(sRtf, 1000, sOut, sError));
    EXPECT_EQ(sOut, "{\\rtf1" + sLiteral);
    std::string sStored = std::string(16, '\0') + "{\\rtf1 stored}";
    PutLe(sStored, 4, 14, 4);
    sStored.replace(8, 4, "MELA");
    EXPECT_TRUE(COleMsgReader::DecompressRtf(sStored, 1000, sOut, sError));
    EXPECT_EQ(sOut, "{\\rtf1 stored}");
    EXPECT_FALSE(COleMsgReader::DecompressRtf("short", 1000, sOut, sError));
    // A reference that runs past the data, and an output bound far below the declared size.
    std::string sCut = sRtf.substr(0, 18);
    EXPECT_FALSE(COleMsgReader::DecompressRtf(sCut, 1000, sOut, sError));
    // Reaching the caller's limit is no error: the output is cut to four characters and the call
    // succeeds.
    EXPECT_TRUE(COleMsgReader::DecompressRtf(sRtf, 4, sOut, sError));
    EXPECT_EQ(sOut, "{\\rt");
}

TEST(ExtractMsg, DamagedCompoundFiles)
{
    CMessage m;
    BuildMessage(m);
    const std::string sGood = m.writer.Build();
    const uint32_t nBody = m.writer.Start(m.nBody);
    const size_t nBodyEntry = m.writer.EntryOffset(static_cast<size_t>(m.nBody));
    const size_t nSubjectEntry = m.writer.EntryOffset(2);

    struct CCase
    {
        const char* pszName;
        std::string sBytes;
        bool bExpectSubject; // the header lines still come out
    };
    std::vector<CCase> arrCases;
    // Works on a copy of the sound file, so each case carries just its own damage.
    auto patched = [&](size_t nOffset, uint64_t nValue, int nBytes) {
        std::string s = sGood;
        PutLe(s, nOffset, nValue, nBytes);
        return s;
    };
    arrCases.push_back({"FAT loop in the body chain", patched(CCfbWriter::FatOffset(nBody + 2), nBody, 4), true});
    arrCases.push_back(
        {"FAT entry far outside the table", patched(CCfbWriter::FatOffset(nBody + 1), 0x00FFFFFF, 4), true});
    // 120 is still a valid index in a FAT sector of 128 entries, so this tests the check against
    // the file size and not the one against the table.
    arrCases.push_back(
        {"FAT entry beyond the end of the file", patched(CCfbWriter::FatOffset(nBody + 1), 120, 4), true});
    arrCases.push_back({"body start outside the table", patched(nBodyEntry + 116, 0x7FFFFFF0, 4), true});
    // Offsets in a 128-byte directory entry: 72 is the right sibling, 76 the child, 116 the start
    // sector and 120 the size. Here the subject itself is lost, so no subject line is expected.
    arrCases.push_back({"mini stream start outside the mini FAT", patched(nSubjectEntry + 116, 5000, 4), false});
    arrCases.push_back({"stream size far above the data", patched(nBodyEntry + 120, 0xFFFFFFF0, 4), true});
    arrCases.push_back({"directory sibling loop", patched(nSubjectEntry + 72, 2, 4), true});
    arrCases.push_back({"child link back to the root", patched(nSubjectEntry + 76, 0, 4), true});
    // A 512-byte sector holds four directory entries, so the first one already contains the
    // subject, and it must survive the loop.
    arrCases.push_back({"directory chain loops on itself", patched(CCfbWriter::FatOffset(1), 1, 4), true});
    arrCases.push_back({"huge FAT sector count", patched(0x2C, 0xFFFFFFFF, 4), true});
    arrCases.push_back({"truncated to a third", sGood.substr(0, sGood.size() / 3), false});
    arrCases.push_back({"header only", sGood.substr(0, 512), false});
    arrCases.push_back({"bad sector shift", patched(0x1E, 20, 2), false});
    {
        // More FAT sectors than the header holds, with a DIFAT chain that loops.
        std::string s = patched(0x2C, 200, 4) + std::string(200 * 512, '\0');
        PutLe(s, 0x44, 1, 4);
        PutLe(s, CCfbWriter::SectorOffset(1) + 508, 1, 4);
        arrCases.push_back({"DIFAT loop", s, false});
    }
    for (const CCase& c : arrCases) {
        SCOPED_TRACE(c.pszName);
        zu::CExtractResult res = ExtractBytes(c.sBytes);
        // Either some text came out or bNoData says there is none; an empty result without the
        // flag is a failure.
        EXPECT_TRUE(res.bNoData || !res.sText.empty());
        if (c.bExpectSubject) {
            EXPECT_EQ(res.sText.rfind("Subject: Quarterly numbers\n", 0), 0u) << res.sText.substr(0, 200);
            EXPECT_FALSE(res.sMessage.empty());
        }
        if (res.bNoData) {
            EXPECT_FALSE(res.sMessage.empty());
        }
    }
}

TEST(ExtractMsg, ReaderApi)
{
    CMessage m;
    BuildMessage(m);
    std::string sFile = m.writer.Build();
    COleMsgReader reader;
    std::string sError;
    ASSERT_TRUE(reader.Open(sFile, sError)) << sError;
    EXPECT_TRUE(reader.HasMessageStreams());
    std::vector<uint32_t> arrChildren = reader.Children(0);
    ASSERT_EQ(arrChildren.size(), 9u);
    EXPECT_EQ(reader.Entry(arrChildren[0])->sName, "__properties_version1.0");
    // The name is stored in lower case, so this also proves that lookup ignores case.
    uint32_t nAttach = reader.FindChild(0, "__ATTACH_VERSION1.0_#00000000");
    ASSERT_NE(nAttach, COleMsgReader::kNoStream);
    uint32_t nData = reader.FindChild(nAttach, "__substg1.0_37010102");
    std::string sData;
    ASSERT_TRUE(reader.ReadStream(nData, 1000, sData, sError));
    EXPECT_EQ(sData, "%PDF-1.4 attachment bytes");
    ASSERT_TRUE(reader.ReadStream(nData, 4, sData, sError));
    EXPECT_EQ(sData, "%PDF");
    EXPECT_FALSE(reader.ReadStream(nAttach, 10, sData, sError)); // a storage is no stream
    EXPECT_EQ(reader.Entry(100000), nullptr);

    // Padded beyond the 512 bytes of a header, so that the wrong signature and not the length is
    // the reason to refuse it.
    EXPECT_FALSE(reader.Open("not a compound file at all, but long enough? no." + std::string(600, 'x'), sError));
    EXPECT_FALSE(sError.empty());
}

} // namespace

namespace {

// Seeded mutations of a sound message: every one must end with a well-formed result, never a crash.
TEST(ExtractMsg, MutatedFilesNeverCrash)
{
    CMessage m;
    BuildMessage(m);
    const std::string sSeed = m.writer.Build();
    const char* pszRounds = std::getenv("ZU_EXTRACT_FUZZ_ROUNDS");
    const int nRounds = pszRounds ? std::atoi(pszRounds) : 300;
    // The fixed seed makes every run repeat the same mutations, and the round number printed on
    // failure identifies the input.
    std::mt19937 rng(1010);
    for (int r = 0; r < nRounds; ++r) {
        std::string s = sSeed;
        // Damage the structures more often than the data: the header, the FAT and the directory come first.
        size_t nSpan = (r % 2) ? 4096 : s.size();
        for (int k = 0, n = 1 + static_cast<int>(rng() % 6); k < n; ++k) {
            s[rng() % nSpan] = static_cast<char>(rng());
        }
        if (r % 7 == 0) {
            // The new size runs from 0 to one less than the old, so an empty buffer is possible
            // too.
            s.resize(rng() % s.size());
        }
        zu::CExtractResult res;
        // Every fifth round uses id 700, so recognition by content meets damaged input as well.
        zu::ExtractTextFromBuffer(r % 5 ? 1010 : 700, s, "m.msg", zu::CExtractOptions(), res);
        ASSERT_TRUE(res.bNoData || !res.sText.empty()) << r;
    }
}

} // namespace
