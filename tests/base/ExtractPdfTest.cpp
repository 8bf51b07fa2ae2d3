// Tests of the PDF loader (1000) on small PDFs written here by hand (a correct cross-reference table, or a
// broken one), a PDF without a text layer, a password-locked PDF and damaged data; the Pages preview PDF;
// extraction from many threads at once, which must give every thread the single-threaded result; and the
// loader in its child process: the same results, a page that inflates without end given up at the time or
// memory limit with the pages before it kept, and a cancel that stops the child.
#include "base/extract/ZuExtract.h"

#include "support/HostileFiles.h"
#include "support/TempHome.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using zu::CExtractResult;

// ZUFINDER_HOME must be set before a test calls this, since a std::string cannot be built from the
// null pointer that getenv returns for a missing variable.
std::string Home()
{
    return std::getenv("ZUFINDER_HOME");
}

// /Length counts the data alone, without the line break before endstream: "0 0 m 100 100 l S"
// gives 17. The dictionary names no filter, so the data goes in uncompressed.
std::string Stream(const std::string& sData)
{
    return "<< /Length " + std::to_string(sData.size()) + " >>\nstream\n" + sData + "\nendstream";
}

// A PDF of the objects (numbered from 1, object 1 the catalog). bBreakXref writes wrong offsets into the
// cross-reference table and startxref, which a reader has to rebuild by scanning.
std::string BuildPdf(const std::vector<std::string>& arrObjects, const std::string& sTrailerExtra = "",
                     bool bBreakXref = false)
{
    // The version line takes 9 bytes and the comment line of high bytes 6, so object 1 starts at
    // offset 15.
    std::string s = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> arrOffsets;
    for (size_t i = 0; i < arrObjects.size(); ++i) {
        // Taken before the object is appended, so that the offset points at its "N 0 obj" line.
        // The number comes from the place in the vector: callers must add objects in the order
        // that their references assume.
        arrOffsets.push_back(s.size());
        s += std::to_string(i + 1) + " 0 obj\n" + arrObjects[i] + "\nendobj\n";
    }
    size_t nXref = s.size();
    // Entry 0 is the head of the free list that the format asks for, so the table has one entry
    // more than there are objects. /Size in the trailer counts it too.
    s += "xref\n0 " + std::to_string(arrObjects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t nOffset : arrOffsets) {
        char sz[32];
        // An entry must be exactly 20 bytes, line end included, because readers find entry n by
        // multiplication. Object 1 gives "0000000015 00000 n "; broken, it gives 22, which lies
        // past the start of the object.
        std::snprintf(sz, sizeof(sz), "%010zu 00000 n \n", bBreakXref ? nOffset + 7 : nOffset);
        s += sz;
    }
    // The broken startxref points 3 bytes too far, at the "f" of "xref", so no table begins where
    // the file says. sTrailerExtra lands inside the trailer dictionary, where /Encrypt and /ID
    // belong.
    s += "trailer\n<< /Size " + std::to_string(arrObjects.size() + 1) + " /Root 1 0 R " + sTrailerExtra +
         " >>\nstartxref\n" + std::to_string(bBreakXref ? nXref + 3 : nXref) + "\n%%EOF\n";
    return s;
}

// Catalog, page tree, font, then a page and its content stream for each content.
std::vector<std::string> PageObjects(const std::vector<std::string>& arrContents)
{
    std::string sKids;
    for (size_t k = 0; k < arrContents.size(); ++k) {
        // Objects 1 to 3 are fixed, so page k is object 4 + 2k and its content 5 + 2k. Two
        // contents give pages 4 and 6 with contents 5 and 7. The loop below must append in this
        // same order.
        sKids += std::to_string(4 + 2 * k) + " 0 R ";
    }
    std::vector<std::string> arr = {"<< /Type /Catalog /Pages 2 0 R >>",
                                    "<< /Type /Pages /Kids [" + sKids + "] /Count " +
                                        std::to_string(arrContents.size()) + " >>",
                                    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    for (size_t k = 0; k < arrContents.size(); ++k) {
        arr.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                      "/Contents " +
                      std::to_string(5 + 2 * k) + " 0 R >>");
        arr.push_back(Stream(arrContents[k]));
    }
    return arr;
}

// The text goes into a PDF literal string as it is, so sText must not hold a backslash or an
// unpaired parenthesis. It is drawn at 72,700, inside the 612 by 792 page.
std::string TextContent(const std::string& sText)
{
    return "BT /F1 24 Tf 72 700 Td (" + sText + ") Tj ET";
}

std::string TextPdf()
{
    return BuildPdf(PageObjects({TextContent("Hello PDF World"), TextContent("Second page text")}));
}

// EXPECT rather than ASSERT, because ASSERT returns without a value and so works only in void
// functions. After a failed write the test goes on with the path.
std::string MakeFile(const std::string& sName, const std::string& sBytes)
{
    std::string sPath = Home() + "/" + sName;
    EXPECT_TRUE(zu::test::WriteFile(sPath, sBytes));
    return sPath;
}

// Use this where the file can be opened: a false return from ExtractText fails the test and prints
// the message. A document without text still counts as a success here.
CExtractResult Extract(int nId, const std::string& sPath)
{
    CExtractResult res;
    EXPECT_TRUE(zu::ExtractText(nId, sPath, 0, res)) << res.sMessage;
    return res;
}

// Returns false if a step failed, yet frees the entries and the archive in that case too.
bool WriteZip(const std::string& sPath, const std::vector<std::pair<std::string, std::string>>& arrMembers)
{
    archive* a = archive_write_new();
    bool bOk =
        archive_write_set_format_zip(a) == ARCHIVE_OK && archive_write_open_filename(a, sPath.c_str()) == ARCHIVE_OK;
    for (const auto& [sName, sData] : arrMembers) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, sName.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        // The size has to be set before the header is written, as it belongs to the data that
        // describes the member.
        archive_entry_set_size(e, static_cast<la_int64_t>(sData.size()));
        // After a first failure bOk keeps the later members from being written, while the entry is
        // still freed below.
        bOk = bOk && archive_write_header(a, e) == ARCHIVE_OK &&
              archive_write_data(a, sData.data(), sData.size()) == static_cast<la_ssize_t>(sData.size());
        archive_entry_free(e);
    }
    // The close stands before bOk in the condition so that it runs even after a failure. It also
    // writes the zip's central directory, without which the archive is not complete.
    bOk = archive_write_close(a) == ARCHIVE_OK && bOk;
    archive_write_free(a);
    return bOk;
}

TEST(ExtractPdf, TextOfEveryPage)
{
    std::string sPath = MakeFile("a.pdf", TextPdf());
    CExtractResult res = Extract(1000, sPath);
    // Pages are joined by an empty line, and nothing follows the last one.
    EXPECT_EQ(res.sText, "Hello PDF World\n\nSecond page text");
    EXPECT_FALSE(res.bNoData);
    EXPECT_TRUE(res.sMessage.empty()) << res.sMessage;
    EXPECT_EQ(res.nTagEncoding, 0);

    // Loader 700 chooses by content and must arrive at the same text as the PDF loader called by
    // its own id.
    EXPECT_EQ(Extract(700, sPath).sText, res.sText);

    CExtractResult mem;
    std::string sBytes = TextPdf();
    // The same bytes without a file: "mem.pdf" is just a name passed along, and nothing is written
    // under it.
    zu::ExtractTextFromBuffer(1000, sBytes, "mem.pdf", zu::CExtractOptions(), mem);
    EXPECT_EQ(mem.sText, res.sText);
}

// The offsets are 7 bytes off and startxref 3, so the objects can be found only by scanning the
// file for them.
TEST(ExtractPdf, BrokenCrossReferenceIsRebuilt)
{
    std::string sPath = MakeFile("xref.pdf", BuildPdf(PageObjects({TextContent("Rebuilt text")}), "", true));
    CExtractResult res = Extract(1000, sPath);
    EXPECT_EQ(res.sText, "Rebuilt text");
}

TEST(ExtractPdf, NoTextLayer)
{
    // The content strokes one line and shows no text. The loader must tell this apart from a
    // failure: ExtractText still returns true, with bNoData and a message that names the reason.
    std::string sPath = MakeFile("scan.pdf", BuildPdf(PageObjects({"0 0 m 100 100 l S"})));
    CExtractResult res = Extract(1000, sPath);
    EXPECT_TRUE(res.bNoData);
    EXPECT_TRUE(res.sText.empty());
    EXPECT_EQ(res.sMessage, "The PDF has no text layer");
}

TEST(ExtractPdf, PasswordLockedPdf)
{
    // A standard security handler whose user password is not empty: the keys do not open with "".
    std::vector<std::string> arr = PageObjects({TextContent("Locked text")});
    // The fixed objects, one page and its content make 5, so this dictionary becomes object 6. It
    // must be appended before the trailer is built, because /Encrypt takes its number from
    // arr.size(). The 64 hex digits of /O and /U stand for 32 bytes each, the 32 of an /ID part
    // for 16.
    arr.push_back("<< /Filter /Standard /V 1 /R 2 /P -4 /O <" + std::string(64, 'a') + "> /U <" + std::string(64, 'b') +
                  "> >>");
    std::string sTrailer = "/Encrypt " + std::to_string(arr.size()) + " 0 R /ID [<" + std::string(32, 'c') + "> <" +
                           std::string(32, 'c') + ">]";
    std::string sPath = MakeFile("locked.pdf", BuildPdf(arr, sTrailer));
    CExtractResult res = Extract(1000, sPath);
    EXPECT_TRUE(res.bNoData);
    EXPECT_TRUE(res.sText.empty());
    EXPECT_NE(res.sMessage.find("encrypted"), std::string::npos) << res.sMessage;
    // The file itself could be opened; bNoOpen is not for contents that stay locked.
    EXPECT_FALSE(res.bNoOpen);
}

TEST(ExtractPdf, DamagedData)
{
    // Damage may leave some text that can be saved, so the cases ask for a consistent result and
    // not for a fixed one: either text, or bNoData with a message.
    std::string sGood = TextPdf();
    const struct
    {
        const char* pszName;
        std::string sBytes;
    } kCases[] = {
        {"garbage after the header", "%PDF-1.4\n" + std::string(2000, '\x07')},
        {"cut in half", sGood.substr(0, sGood.size() / 2)},
        {"header only", "%PDF-"},
        {"not a pdf", "hello"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pszName);
        // All cases write the same file name, so a case must be extracted before the next one is
        // written.
        CExtractResult res = Extract(1000, MakeFile("bad.pdf", c.sBytes));
        EXPECT_FALSE(res.bNoOpen);
        EXPECT_TRUE(res.bNoData || !res.sText.empty());
        if (res.bNoData) {
            EXPECT_FALSE(res.sMessage.empty());
        }
    }
    // Here the outcome is certain, as there is no object to find, so the test asks for bNoData
    // outright.
    CExtractResult garbage = Extract(1000, MakeFile("garbage.pdf", "%PDF-1.4\n" + std::string(2000, '\x07')));
    EXPECT_TRUE(garbage.bNoData);
}

// A .pages file is a zip. Loader 803 has to pick QuickLook/Preview.pdf out of it and hand those
// bytes to the PDF extraction, leaving the .iwa member out of the text.
TEST(ExtractPdf, PagesPreviewPdf)
{
    std::string sPath = Home() + "/preview.pages";
    ASSERT_TRUE(WriteZip(sPath, {{"Index/Unrelated.iwa", std::string("\x07", 1)},
                                 {"QuickLook/Preview.pdf", BuildPdf(PageObjects({TextContent("Preview words")}))}}));
    CExtractResult res = Extract(803, sPath);
    EXPECT_EQ(res.sText, "Preview words");
}

TEST(ExtractPdf, ManyThreadsGetTheSameResults)
{
    const std::string sDocx = Home() + "/t.docx";
    ASSERT_TRUE(WriteZip(sDocx, {{"word/document.xml", "<w:document xmlns:w=\"w\"><w:body><w:p><w:r><w:t>Threaded "
                                                       "docx</w:t></w:r></w:p></w:body></w:document>"}}));
    // Loaders of different kinds are mixed so that a state shared between them would show. The
    // UTF-16 text needs its length of 10 given (a mark of 2 bytes and 4 characters of 2), as it
    // holds NUL bytes.
    const std::vector<std::pair<int, std::string>> arrFiles = {
        {1000, MakeFile("t.pdf", TextPdf())},
        {1000, MakeFile("t2.pdf", BuildPdf(PageObjects({TextContent("Other words")}), "", true))},
        {800, sDocx},
        {801, sDocx},
        {101, MakeFile("t.html", "<body><p>caf\xE9 <b>html</b></p></body>")},
        {805, MakeFile("t.rtf", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\par x}")},
        {100, MakeFile("t.txt", std::string("\xFF\xFE"
                                            "w\0i\0d\0e\0",
                                            10))},
        {1021, MakeFile("t.xml", "<a b=\"c\">d</a>")},
    };
    // Filled before a thread starts and only read afterwards, so the threads may share it without
    // a lock. An empty expected text would make the comparison worthless, hence the check.
    std::vector<CExtractResult> arrExpected;
    for (const auto& [nId, sPath] : arrFiles) {
        arrExpected.push_back(Extract(nId, sPath));
        EXPECT_FALSE(arrExpected.back().sText.empty()) << sPath;
    }
    constexpr int kThreads = 8;
    constexpr int kRounds = 12;
    // One counter per thread: a thread writes to its own slot alone, and the slots are read after
    // the join, so no atomic is needed.
    std::vector<int> arrMismatches(kThreads, 0);
    std::vector<std::thread> arrThreads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while threads run. The rest is
        // captured by reference and outlives the threads thanks to the join.
        arrThreads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                for (size_t k = 0; k < arrFiles.size(); ++k) {
                    // Thread t starts at file t, so the 8 threads begin on 8 different files and
                    // then move through the list in step. Thread 3 takes 3, 4, 5, 6, 7, 0, 1, 2.
                    // In all that makes 8 x 12 x 8 = 768 extractions.
                    size_t i = (k + static_cast<size_t>(t)) % arrFiles.size();
                    CExtractResult res;
                    zu::ExtractText(arrFiles[i].first, arrFiles[i].second, 0, res);
                    if (res.sText != arrExpected[i].sText || res.nTagEncoding != arrExpected[i].nTagEncoding ||
                        res.bNoData != arrExpected[i].bNoData) {
                        ++arrMismatches[static_cast<size_t>(t)];
                    }
                }
            }
        });
    }
    for (std::thread& th : arrThreads) {
        th.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(arrMismatches[static_cast<size_t>(t)], 0) << "thread " << t;
    }
}

} // namespace

namespace {

// Seeded mutations of a sound PDF: every one must end with a well-formed result, never a crash.
TEST(ExtractPdf, MutatedFilesNeverCrash)
{
    const std::string sSeed = TextPdf();
    // The variable allows longer runs. A value that is not a number makes atoi return 0, and then
    // no round runs.
    const char* pszRounds = std::getenv("ZU_EXTRACT_FUZZ_ROUNDS");
    const int nRounds = pszRounds ? std::atoi(pszRounds) : 200;
    // The fixed seed gives the same mutations on each run, so the round number printed on failure
    // leads back to the input.
    std::mt19937 rng(1000);
    for (int r = 0; r < nRounds; ++r) {
        std::string s = sSeed;
        for (int k = 0, n = 1 + static_cast<int>(rng() % 6); k < n; ++k) {
            // One to six bytes change. Half of them on average become any byte, the others one of
            // 19 characters of PDF syntax, which bend offsets, references and nesting instead of
            // merely adding noise.
            s[rng() % s.size()] = static_cast<char>(rng() % 2 ? rng() : "0123456789 /<>[]()R"[rng() % 19]);
        }
        if (r % 5 == 0) {
            // Every fifth round, the first included, also cuts the file to a random shorter
            // length, which may be 0.
            s.resize(rng() % s.size());
        }
        CExtractResult res;
        zu::ExtractTextFromBuffer(1000, s, "m.pdf", zu::CExtractOptions(), res);
        ASSERT_TRUE(res.bNoData || !res.sText.empty()) << r;
    }
}

} // namespace

namespace {

// Limits that make the loader work in a child process. Without the second argument the memory
// limit stays 0 and the time limit is the one that is set.
zu::CExtractOptions Isolated(int64_t nTimeMs, int64_t nMemBytes = 0)
{
    zu::CExtractOptions options;
    options.nTimeLimitMs = nTimeMs;
    options.nMemLimitBytes = nMemBytes;
    return options;
}

// Puts the text, the message and four flags into one string, so that one comparison covers them
// and a failure shows them all. bNoOpen and nTagEncoding are not in it.
std::string Describe(const CExtractResult& r)
{
    return "text [" + r.sText + "] message [" + r.sMessage + "] nodata " + std::to_string(r.bNoData) + " partial " +
           std::to_string(r.bPartial) + " toobig " + std::to_string(r.bTooBig) + " gaveup " + std::to_string(r.bGaveUp);
}

} // namespace

TEST(ExtractPdf, InItsChildProcessEveryPdfGivesWhatItGivesHere)
{
    std::vector<std::string> arrLocked = PageObjects({TextContent("Locked text")});
    arrLocked.push_back("<< /Filter /Standard /V 1 /R 2 /P -4 /O <" + std::string(64, 'a') + "> /U <" +
                        std::string(64, 'b') + "> >>");
    // Built after the push, so that arrLocked.size() is 6, the number of the encryption
    // dictionary.
    const std::string sLockedTrailer = "/Encrypt " + std::to_string(arrLocked.size()) + " 0 R /ID [<" +
                                       std::string(32, 'c') + "> <" + std::string(32, 'c') + ">]";
    const struct
    {
        const char* pszName;
        std::string sBytes;
    } kCases[] = {
        {"two pages", TextPdf()},
        {"broken xref", BuildPdf(PageObjects({TextContent("Rebuilt text")}), "", true)},
        {"no text layer", BuildPdf(PageObjects({"0 0 m 100 100 l S"}))},
        {"locked", BuildPdf(arrLocked, sLockedTrailer)},
        {"garbage", "%PDF-1.4\n" + std::string(2000, '\x07')},
        {"empty", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pszName);
        const std::string sPath = MakeFile("child.pdf", c.sBytes);
        for (int nId : {1000, 700}) {
            CExtractResult here, child;
            const bool bHere = zu::ExtractText(nId, sPath, zu::CExtractOptions(), here);
            // A minute and 512 MB are far more than these tiny files need, so a difference between
            // the results comes from the child process and not from a limit.
            const bool bChild = zu::ExtractText(nId, sPath, Isolated(60000, 512LL << 20), child);
            EXPECT_EQ(bHere, bChild);
            EXPECT_EQ(Describe(here), Describe(child)) << nId;
        }
        // Bytes held in memory (a Pages preview) reach the child too.
        CExtractResult here, child;
        zu::ExtractTextFromBuffer(1000, c.sBytes, "mem.pdf", zu::CExtractOptions(), here);
        zu::ExtractTextFromBuffer(1000, c.sBytes, "mem.pdf", Isolated(60000), child);
        EXPECT_EQ(Describe(here), Describe(child));
    }
}

TEST(ExtractPdf, APageThatInflatesWithoutEndIsGivenUpAtItsLimitKeepingThePagesBefore)
{
    // 400 MB of drawing commands in a file of a few hundred KB. In this process the page would hold its
    // thread for minutes and take GBs; the child is stopped at 1.5 s or 256 MB.
    const std::string sPath = MakeFile("bomb.pdf", zu::test::PdfWithInflatingPage("firstpageword", 400LL << 20));
    // The file stays below 2 MB on disk, so what trips the limit is the inflated page and not the
    // size of the file.
    EXPECT_LT(zu::test::ReadFile(sPath).size(), 2u << 20);
    const auto t0 = std::chrono::steady_clock::now();
    CExtractResult res;
    // Giving up still returns true, because the pages read before are a usable result.
    EXPECT_TRUE(zu::ExtractText(1000, sPath, Isolated(1500, 256LL << 20), res));
    const auto nMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(nMs, 30000); // the limit and the start of a child, with room for a loaded machine
    EXPECT_TRUE(res.bGaveUp) << Describe(res);
    EXPECT_TRUE(res.bTooBig);
    EXPECT_TRUE(res.bPartial);
    EXPECT_FALSE(res.bNoOpen);
    EXPECT_EQ(res.sText, "firstpageword");
    // rfind from position 0 can match only at the start, so this tests that the message begins
    // with "Gave up".
    EXPECT_EQ(res.sMessage.rfind("Gave up", 0), 0u) << res.sMessage;
}

TEST(ExtractPdf, ACancelStopsTheChildProcess)
{
    // Canceled from the start: the child is started, seen canceled at once and killed.
    const std::string sPath = MakeFile("bomb.pdf", zu::test::PdfWithInflatingPage("firstpageword", 400LL << 20));
    std::atomic<bool> bCancel{true};
    // Ten minutes, so that an end within the 30 seconds allowed below comes from the cancel and
    // not from the time limit.
    zu::CExtractOptions options = Isolated(600000);
    // The options hold a pointer, so the flag must live until ExtractText has returned.
    options.pCancel = &bCancel;
    const auto t0 = std::chrono::steady_clock::now();
    CExtractResult res;
    zu::ExtractText(1000, sPath, options, res);
    const auto nMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(nMs, 30000);
    EXPECT_TRUE(res.bPartial);
    EXPECT_NE(res.sMessage.find("Canceled"), std::string::npos) << res.sMessage;
    // bPartial is set for a cancel as for a limit, but bGaveUp is kept for the limits.
    EXPECT_FALSE(res.bGaveUp);
}
