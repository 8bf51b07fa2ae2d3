// The duplicate engine and the File Duplicates run on small temporary trees: which files group together
// (a table of contents), files that cannot be read, buckets pre-grouped by their first block's hash,
// whitespace and token content, the group-list report, verification, and the run's listing: empty files,
// links, hard links, the include list, the minimum size and the System and Program folders.
#include "support/TempHome.h"
#include "tools/CDupEngine.h"
#include "tools/CDupFinder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks the duplicate search from two sides: an engine fed by hand with paths and sizes, and
// CDupFinder::Run, which lists a folder by itself. The engine tests keep one order: Start, then
// the options, then AddFileBySize for the files, then AnalyzeGroups; rows, counters and report are
// read after that. The size passed in picks the bucket, so files that are to be compared must be
// given the same one. Groups reduces the result rows to file names for comparison. The trees lie
// in subfolders of the folder named by ZUFINDER_HOME, which must be set before a test body runs.
std::string Home()
{
    return std::getenv("ZUFINDER_HOME");
}

// The groups of a run over the named files as path lists, file names only, in output order.
std::vector<std::vector<std::string>> Groups(const CDupEngine& engine)
{
    std::vector<std::vector<std::string>> arr;
    for (const CDupEngine::Row& r : engine.m_arrRows) {
        // A message row, such as the one for a run without duplicates, is no group; counting it
        // would add an empty list.
        if (r.bMessage) {
            continue;
        }
        std::vector<std::string> names;
        for (const std::string& p : r.arrPaths) {
            names.push_back(fs::path(p).filename().string());
        }
        // Sorted so that a test does not depend on the order of paths within a group; the order of
        // the groups themselves stays the engine's.
        std::sort(names.begin(), names.end());
        arr.push_back(names);
    }
    return arr;
}

// Writes the files and runs the engine over them, each file in the bucket of its size (or of nForceSize).
void RunOver(CDupEngine& engine, const std::vector<std::pair<std::string, std::string>>& arrFiles,
             const std::string& sDir, int64_t nForceSize = -1)
{
    engine.Start(nullptr, 0);
    for (const auto& [sName, sText] : arrFiles) {
        // ASSERT_TRUE returns from the function it stands in, so this helper must be void, and a
        // failure here ends RunOver but not the test that called it.
        ASSERT_TRUE(zu::test::WriteFile(sDir + sName, sText));
        engine.AddFileBySize(nForceSize >= 0 ? static_cast<uint64_t>(nForceSize) : sText.size(), sDir + sName);
    }
    engine.m_nFileCount = static_cast<int64_t>(arrFiles.size());
    ASSERT_TRUE(engine.AnalyzeGroups(engine.m_nFileCount, "", 1));
}

// An 8-character prefix that tells file i apart.
std::string Prefix(int i)
{
    // Zero-padded to seven digits plus a dot: 42 gives "0000042.". The number may have at most
    // seven digits, since 7 - s.size() is unsigned and would wrap around.
    std::string s = std::to_string(i);
    return std::string(7 - s.size(), '0') + s + ".";
}

} // namespace

TEST(DupEngineTest, GroupsExactlyTheFilesWithEqualContent)
{
    // With 4096-byte blocks, the size the boundary case is built on, the byte appended at offset
    // 10000 falls into the third block, so two equal blocks come before the difference.
    const std::string sBig(10000, 'q');
    // The expected groups must be written in sorted order, as the result is sorted before the
    // comparison. A file left without a partner, such as "e" among the two pairs, appears in no
    // group.
    const struct
    {
        const char* pszCase;
        std::vector<std::pair<std::string, std::string>> arrFiles;
        std::vector<std::vector<std::string>> arrGroups;
    } arrCases[] = {
        {"equal", {{"a", "hello world"}, {"b", "hello world"}}, {{"a", "b"}}},
        {"differ at the first byte", {{"a", "Xello"}, {"b", "hello"}}, {}},
        {"third differs at the last byte", {{"a", "abcdef"}, {"b", "abcdef"}, {"c", "abcdeg"}}, {{"a", "b"}}},
        {"large, differ at the last byte", {{"a", sBig + "1"}, {"b", sBig + "1"}, {"c", sBig + "2"}}, {{"a", "b"}}},
        {"a file ends on the block boundary",
         {{"a", std::string(4096, 'z')}, {"b", std::string(4096, 'z')}},
         {{"a", "b"}}},
        {"two groups in one bucket",
         {{"a", "1111"}, {"b", "2222"}, {"c", "1111"}, {"d", "2222"}, {"e", "3333"}},
         {{"a", "c"}, {"b", "d"}}},
        {"all differ in the first block", {{"a", "xa"}, {"b", "xb"}, {"c", "xc"}}, {}},
    };
    int i = 0;
    for (const auto& c : arrCases) {
        CDupEngine engine(false);
        // A folder of its own for each case, because the cases reuse the names a to e.
        const std::string sDir = Home() + "/case" + std::to_string(i++) + "/";
        RunOver(engine, c.arrFiles, sDir);
        auto arrGot = Groups(engine);
        // Both pairs of the two-group case waste the same space, so their order in the output is
        // not what this test is about.
        std::sort(arrGot.begin(), arrGot.end());
        EXPECT_EQ(arrGot, c.arrGroups) << c.pszCase;
        // Without duplicates the rows are not empty but hold one message row. Groups skips it, so
        // it is checked directly, and the size assertion guards the index.
        if (c.arrGroups.empty()) {
            ASSERT_EQ(engine.m_arrRows.size(), 1u) << c.pszCase;
            EXPECT_EQ(engine.m_arrRows[0].sLabel, "Congratulations, No Duplicate Files!");
        }
    }
}

// One copy of each content counts as needed and the others as waste: two extra files of 8 KB make
// 16, two of 2 KB make 4, together 20 KB in 4 duplicates.
TEST(DupEngineTest, CountsWastedSpaceAndSortsTheLargestWasteFirst)
{
    CDupEngine engine(false);
    const std::string sSmall(2048, 's'), sLarge(8192, 'L');
    RunOver(engine,
            {{"s1", sSmall}, {"s2", sSmall}, {"s3", sSmall}, {"l1.txt", sLarge}, {"L2.TXT", sLarge}, {"other", sLarge}},
            Home() + "/w/");
    ASSERT_EQ(engine.m_arrRows.size(), 2u);
    // 8 KB wasted by the three large files beat 4 KB by the three small ones.
    EXPECT_EQ(engine.m_arrRows[0].arrPaths.size(), 3u);
    // The row's size is that of a single file in bytes, while the waste is in KB.
    EXPECT_EQ(engine.m_arrRows[0].nSize, 8192u);
    EXPECT_DOUBLE_EQ(engine.m_arrRows[0].dWastedKB, 16);
    // The label starts with one file's name, filled up with spaces to 30 characters (6 + 24), and
    // the marker follows because the names in the group differ.
    EXPECT_EQ(engine.m_arrRows[0].sLabel, "l1.txt" + std::string(24, ' ') + "---Multiple Names---");
    EXPECT_DOUBLE_EQ(engine.m_arrRows[1].dWastedKB, 4);
    EXPECT_EQ(engine.m_nDupCount, 4);
    EXPECT_DOUBLE_EQ(engine.m_dWastedKB, 20);
    EXPECT_NE(engine.m_Summary.find("Binary Compared"), std::string::npos);
}

TEST(DupEngineTest, UnreadableFilesAndFilesThatChangedAreLeftOut)
{
    const std::string sDir = Home() + "/locked/";
    CDupEngine engine(false);
    engine.Start(nullptr, 0);
    ASSERT_TRUE(zu::test::WriteFile(sDir + "a", "same text"));
    ASSERT_TRUE(zu::test::WriteFile(sDir + "b", "same text"));
    engine.AddFileBySize(9, sDir + "a");
    engine.AddFileBySize(9, sDir + "b");
    engine.AddFileBySize(9, sDir + "gone"); // vanished since it was listed
    // A bucket whose files turn out longer than listed for one of them: the group vanishes.
    ASSERT_TRUE(zu::test::WriteFile(sDir + "c", "12345"));
    // The first five bytes equal those of "c", so comparing just the listed five would wrongly
    // pair the two; the sixth byte has to be noticed.
    ASSERT_TRUE(zu::test::WriteFile(sDir + "d", "123456"));
    engine.AddFileBySize(5, sDir + "c");
    engine.AddFileBySize(5, sDir + "d");
    ASSERT_TRUE(engine.AnalyzeGroups(5, "", 1));
    EXPECT_EQ(Groups(engine), (std::vector<std::vector<std::string>>{{"a", "b"}}));
    // Only "gone" counts as locked; "d", which can be read but has another length than listed,
    // does not.
    EXPECT_EQ(engine.m_nLockedCount, 1);
    std::string sReport;
    engine.GetReport(sReport);
    EXPECT_NE(sReport.find("  " + sDir + "gone\n"), std::string::npos);
    // The engine was made with false, which leaves verification out; the group-list test makes it
    // with true and gets "(None)" instead.
    EXPECT_NE(sReport.find("Verification Notes\n(Skipped)\n"), std::string::npos);

    if (::geteuid() != 0) { // root reads any file
        CDupEngine e2(false);
        const std::string sNo = Home() + "/noread/";
        // This run is there to write the three files while they are still accessible; its groups
        // are not checked.
        RunOver(e2, {{"x", "abc"}, {"y", "abc"}, {"z", "abc"}}, sNo);
        ::chmod((sNo + "z").c_str(), 0);
        // A fresh engine, since e2 has already read "z". The content of "z" equals that of the
        // other two, so only the missing permission can keep it out of the group.
        CDupEngine e3(false);
        e3.Start(nullptr, 0);
        for (const char* p : {"x", "y", "z"}) {
            e3.AddFileBySize(3, sNo + p);
        }
        ASSERT_TRUE(e3.AnalyzeGroups(3, "", 1));
        EXPECT_EQ(Groups(e3), (std::vector<std::vector<std::string>>{{"x", "y"}}));
        EXPECT_EQ(e3.m_nLockedCount, 1);
    }
}

TEST(DupEngineTest, LargeBucketIsPreGroupedByTheFirstBlockHash)
{
    // 300 files of one size: two pairs identical to the last byte (one pair differs from all others
    // within the first block, the other only after it), the rest all different.
    const std::string sDir = Home() + "/many/";
    CDupEngine engine(false);
    engine.Start(nullptr, 0);
    const size_t nSize = 6000;
    for (int i = 0; i < 300; ++i) {
        std::string s(nSize, 'a');
        // Replaces eight characters by eight, so the file keeps its 6000 bytes and stays in the
        // common bucket.
        s.replace(0, 8, Prefix(i));
        // The two files of this pair are added far apart, so they cannot be found by comparing
        // neighbours only.
        if (i == 7 || i == 201) {
            s.replace(0, 8, "PAIRONE.");
        }
        if (i == 11 || i == 12) {
            s.replace(0, 8, "PAIRTWO.");
            // Offset 5000 lies behind the first 4096 bytes, so f11, f12 and f13 have equal first
            // blocks and an equal hash. Only comparing the later bytes can part f13 from the other
            // two.
            s[5000] = 'x';
        }
        if (i == 13) {
            s.replace(0, 8, "PAIRTWO."); // same first block as the second pair, differs after it
            s[5000] = 'y';
        }
        const std::string sName = "f" + std::to_string(i);
        ASSERT_TRUE(zu::test::WriteFile(sDir + sName, s));
        engine.AddFileBySize(nSize, sDir + sName);
    }
    engine.m_nFileCount = 300;
    ASSERT_TRUE(engine.AnalyzeGroups(300, "", 1));
    auto arrGot = Groups(engine);
    std::sort(arrGot.begin(), arrGot.end());
    // The names are ordered as text, so "f201" comes before "f7".
    EXPECT_EQ(arrGot, (std::vector<std::vector<std::string>>{{"f11", "f12"}, {"f201", "f7"}}));
    // Each pair adds one, the copy beyond the first.
    EXPECT_EQ(engine.m_nDupCount, 2);
}

TEST(DupEngineTest, WhitespaceAndTokenDecideTheContent)
{
    const std::string sDir = Home() + "/content/";
    ASSERT_TRUE(zu::test::WriteFile(sDir + "a", "one two\nthree"));
    ASSERT_TRUE(zu::test::WriteFile(sDir + "b", " one\ttwo \r\n three\n"));
    ASSERT_TRUE(zu::test::WriteFile(sDir + "c", "header 1 --BODY-- same body"));
    ASSERT_TRUE(zu::test::WriteFile(sDir + "d", "other header ----body-- same body"));
    ASSERT_TRUE(zu::test::WriteFile(sDir + "e", "no marker here"));
    ASSERT_TRUE(zu::test::WriteFile(sDir + "f", "ab\vc"));
    // The words have 3 + 3 + 5 = 11 characters. On disk "a" has 13 bytes and "b" 18, so only the
    // size without whitespace puts them into one bucket.
    EXPECT_EQ(CDupFileReader::ContentSize(sDir + "a", "", true), 11u);
    EXPECT_EQ(CDupFileReader::ContentSize(sDir + "b", "", true), 11u);
    EXPECT_EQ(CDupFileReader::ContentSize(sDir + "f", "", true), 4u); // vertical tab is content
    // The token is found after a partial match ("----body--" holds "--body--"), in any case of the file.
    EXPECT_EQ(CDupFileReader::ContentSize(sDir + "c", "--body--", false), 10u);
    // After "--" the third dash does not fit the "b" of the token. A search that dropped
    // everything matched so far would lose the token's real start; what follows it, " same body",
    // has 10 characters.
    EXPECT_EQ(CDupFileReader::ContentSize(sDir + "d", "--body--", false), 10u);
    EXPECT_EQ(CDupFileReader::ContentSize(sDir + "e", "--body--", false), 0u); // no token, no content

    CDupEngine ws(false);
    ws.Start(nullptr, 0);
    ws.m_bSkipWhitespace = true;
    // The sizes handed over are content sizes, not file sizes, and must agree with the option set
    // above.
    ws.AddFileBySize(11, sDir + "a");
    ws.AddFileBySize(11, sDir + "b");
    ASSERT_TRUE(ws.AnalyzeGroups(2, "", 1));
    EXPECT_EQ(Groups(ws), (std::vector<std::vector<std::string>>{{"a", "b"}}));

    CDupEngine tok(false);
    tok.Start(nullptr, 0);
    // The token is given in lower case and found as "--BODY--" in "c". The text before it differs
    // between the two files and must not count.
    tok.m_IgnoreToken = "--body--";
    tok.AddFileBySize(10, sDir + "c");
    tok.AddFileBySize(10, sDir + "d");
    ASSERT_TRUE(tok.AnalyzeGroups(2, "", 1));
    EXPECT_EQ(Groups(tok), (std::vector<std::vector<std::string>>{{"c", "d"}}));
}

// Five of the six files have a twin and "f" has none. Three of the five are later copies: "b", "c"
// and one of the pair.
TEST(DupEngineTest, GroupListReportAndVerification)
{
    const std::string sDir = Home() + "/list/";
    for (const char* p : {"a", "b", "c"}) {
        ASSERT_TRUE(zu::test::WriteFile(sDir + p, "triple"));
    }
    ASSERT_TRUE(zu::test::WriteFile(sDir + "d", "pair"));
    ASSERT_TRUE(zu::test::WriteFile(sDir + "e", "pair"));
    ASSERT_TRUE(zu::test::WriteFile(sDir + "f", "paiX"));
    for (int nAction : {0, 2}) {
        // Declared before the engine, which receives its address in Start, so the list is
        // destroyed after the engine.
        std::vector<std::string> arrList;
        CDupEngine engine(true);
        engine.Start(&arrList, nAction);
        engine.m_bMarkPaths = true;
        for (const char* p : {"a", "b", "c"}) {
            engine.AddFileBySize(6, sDir + p);
        }
        for (const char* p : {"d", "e", "f"}) {
            engine.AddFileBySize(4, sDir + p);
        }
        ASSERT_TRUE(engine.AnalyzeGroups(6, "Findwell", 1));
        // An engine made with true leaves the rows empty here; the outcome is read from the path
        // sets and the report.
        EXPECT_TRUE(engine.m_arrRows.empty());
        EXPECT_EQ(engine.m_AllDupPaths.size(), 5u);
        EXPECT_EQ(engine.m_LaterDupPaths.size(), 3u);
        // The first file of a group is the one kept, so it must not be among the later copies,
        // although it counts in m_AllDupPaths.
        EXPECT_EQ(engine.m_LaterDupPaths.count(sDir + "a"), 0u);
        std::string sReport;
        engine.GetReport(sReport);
        const std::string sA = "    " + sDir + "a\n";
        // Action 0 shows the groups in full. A file without a twin still gets a group of its own,
        // which is why "f" makes the total three.
        if (nAction == 0) {
            EXPECT_NE(sReport.find("Group 1: (3 Files)\n" + sA + "    " + sDir + "b\n    " + sDir + "c\n\n"),
                      std::string::npos)
                << sReport;
            EXPECT_NE(sReport.find("Group 3: (1 File)\n    " + sDir + "f\n"), std::string::npos) << sReport;
            EXPECT_NE(sReport.find("Total Files: 6\nTotal Groups: 3\n"), std::string::npos) << sReport;
        } else {
            EXPECT_NE(sReport.find("Action: Exclude Dup Files\n"), std::string::npos);
            // Action 2 keeps the first file of a group and only counts the others: of a, b and c
            // one is shown and two are hidden.
            EXPECT_NE(sReport.find("Group 1: (1 File | 2 duplicates hidden)\n" + sA + "\n"), std::string::npos)
                << sReport;
            EXPECT_NE(sReport.find("Group 2: (1 File | 1 duplicate hidden)\n"), std::string::npos) << sReport;
        }
        EXPECT_NE(sReport.find("Verification Notes\n(None)\n"), std::string::npos);
    }
}

TEST(DupFinderTest, ListsTheTreeOnceAndReportsWhatItLeftOut)
{
    const std::string sRoot = Home() + "/tree/";
    ASSERT_TRUE(zu::test::WriteFile(sRoot + "a.txt", "same content"));
    ASSERT_TRUE(zu::test::WriteFile(sRoot + "sub/b.txt", "same content"));
    ASSERT_TRUE(zu::test::WriteFile(sRoot + "sub/c.log", "same content"));
    ASSERT_TRUE(zu::test::WriteFile(sRoot + "empty1", ""));
    ASSERT_TRUE(zu::test::WriteFile(sRoot + "sub/empty2", ""));
    ASSERT_TRUE(zu::test::WriteFile(sRoot + "lib/inside.txt", "same content"));
    // Same content as the files in the tree, so following linkdir would show up as an additional
    // path in the group. The file in lib/ does the same for the System folder.
    ASSERT_TRUE(zu::test::WriteFile(Home() + "/outside/o.txt", "same content"));
    fs::create_symlink(sRoot + "a.txt", sRoot + "link.txt");
    fs::create_directory_symlink(Home() + "/outside", sRoot + "linkdir");
    fs::create_hard_link(sRoot + "a.txt", sRoot + "hard.txt");

    CDupFinder::Options opt;
    opt.sPath = sRoot;
    // A folder inside the tree is declared a System folder, so the result does not depend on the
    // machine's own folders.
    opt.arrSysFolders = {sRoot + "lib/"};
    // The last argument is a stop token; one made from {} belongs to no stop source and can never
    // be cancelled.
    CDupFinder::Result r = CDupFinder::Run(opt, nullptr, {});
    ASSERT_TRUE(r.status.Ok()) << r.status.sMessage;
    EXPECT_TRUE(r.bClick);
    EXPECT_EQ(r.nTotalFiles, 5); // a or hard (one of the two names), b, c, empty1, empty2
    ASSERT_EQ(r.arrRows.size(), 1u);
    EXPECT_EQ(r.arrRows[0].arrPaths.size(), 3u);
    EXPECT_EQ(r.nDuplicate, 2);
    // Five files less two duplicates: the shared content counts once, and the two empty files
    // count as unique, not as copies of each other.
    EXPECT_EQ(r.nUnique, 3);
    // Ignored: the System folder, two links and the hard link.
    EXPECT_EQ(r.nIgnored, 4);
    EXPECT_NE(r.sReport.find("Ignored SYSTEM Folders\n  " + sRoot + "lib/\n"), std::string::npos) << r.sReport;
    EXPECT_NE(r.sReport.find("Skipped Links (Symlinks) Count=2"), std::string::npos);
    EXPECT_NE(r.sReport.find("Skipped Hard Links (a second name of a listed file) Count=1"), std::string::npos);
    EXPECT_NE(r.sReport.find("Empty Ignored Files\n  " + sRoot + "empty1\n  " + sRoot + "sub/empty2\n"),
              std::string::npos)
        << r.sReport;
    EXPECT_NE(r.sReport.find("Empty Files Count=2\n"), std::string::npos);

    // The include list: extensions and names; a name that matches nothing ignores every file.
    std::set<std::string> setExts, setNames;
    // Comma and semicolon both separate, and empty entries are dropped. An extension is stored in
    // lower case with its dot, so "txt" becomes ".txt"; a name is stored in upper case, and
    // "*.txt" is taken as such a name, not as a pattern.
    CDupFinder::ParseInclude("txt, .LOG;;readme.md,, *.txt", setExts, setNames);
    EXPECT_EQ(setExts, (std::set<std::string>{".log", ".txt"}));
    EXPECT_EQ(setNames, (std::set<std::string>{"*.TXT", "README.MD"}));
    opt.sInclude = "log";
    r = CDupFinder::Run(opt, nullptr, {});
    ASSERT_EQ(r.arrRows.size(), 1u);
    EXPECT_EQ(r.arrRows[0].sLabel, "Path Contains No Duplicates."); // c.log alone

    // The minimum size ignores the small files and counts them.
    opt.sInclude.clear();
    // The options object is reused from run to run, so the filter of the run before has to be
    // cleared first.
    opt.sMinMB = "2";
    r = CDupFinder::Run(opt, nullptr, {});
    EXPECT_EQ(r.arrRows[0].sLabel, "Congratulations, No Duplicate Files!");
    // The five listed files, all below 2 MB, add to the four entries already ignored in the first
    // run.
    EXPECT_EQ(r.nIgnored, 5 + 4);

    // The failures, each one message row.
    opt.sPath = "  ";
    EXPECT_EQ(CDupFinder::Run(opt, nullptr, {}).arrRows[0].sLabel, "Specify a path with the [...] button");
    opt.sPath = sRoot + "nothing";
    EXPECT_EQ(CDupFinder::Run(opt, nullptr, {}).arrRows[0].sLabel, "Path was not found: " + sRoot + "nothing");
    std::stop_source stop;
    // Stopped before the run begins, so the outcome does not hang on timing. Path and minimum size
    // are put back first, so that nothing but the stop can end the run.
    stop.request_stop();
    opt.sPath = sRoot;
    opt.sMinMB.clear();
    const CDupFinder::Result rc = CDupFinder::Run(opt, nullptr, stop.get_token());
    EXPECT_TRUE(rc.status.IsCancelled());
    // The cancel message is looked for in the last row, which leaves room for rows before it.
    EXPECT_EQ(rc.arrRows.back().sLabel, "Canceled by user");
}

TEST(DupFinderTest, FolderListsDropNestedEntries)
{
    // "/usr/lib/" lies in "/usr/" and the second "/opt/" is a repeat, so both go. "/optx/" stays,
    // because the closing slash keeps "/opt/" from being its prefix.
    EXPECT_EQ(CDupFinder::RemoveNested({"/usr/", "/usr/lib/", "/opt/", "/opt/", "/optx/"}),
              (std::vector<std::string>{"/usr/", "/opt/", "/optx/"}));
    const std::vector<std::string> arrSys = CDupFinder::SystemFolders();
    EXPECT_NE(std::find(arrSys.begin(), arrSys.end(), "/proc/"), arrSys.end());
    // The closing slash is what tells a folder from another one whose name merely begins the same.
    for (const std::string& s : arrSys) {
        EXPECT_EQ(s.back(), '/') << s;
    }
}
