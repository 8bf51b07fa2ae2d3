// The file analyzer's list and report file: each path once whatever its case, a folder tree by pattern
// without earlier reports, removal and re-adding, the report file's text and name, and its fallback folder.
#include "support/TempHome.h"
#include "tools/CFileAnalyzerList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Exercises the file list in three stages: the name patterns alone, then a list filled from a
// folder tree and changed by removal, then the text, name and place of the report file. The list
// test works on one CFileAnalyzerList, so each count depends on what earlier calls left in it.
// Files are created below the folder in ZUFINDER_HOME, which must be set before a test body runs.
std::string Home()
{
    return std::getenv("ZUFINDER_HOME");
}

TEST(FileAnalyzerListTest, NamePatterns)
{
    // A pattern with wildcards must cover the whole name, so "*.log" refuses "app.log.1". Case
    // does not matter, and a leading "*" does not take in a name that begins with a dot.
    const struct
    {
        const char* pszName;
        const char* pszPattern;
        bool bMatch;
    } arrCases[] = {
        {"app.log", "", true},           {"app.LOG", "*.log", true},
        {"app.log.1", "*.log", false},   {"ErrorLog3.txt", "errorlog*.txt", true},
        {"x-error-y", "ERROR", true}, // no wildcard: contains
        {"app.log", "err", false},       {"a1.log", "a?.log", true},
        {".hidden.log", "*.log", false},
    };
    for (const auto& c : arrCases) {
        EXPECT_EQ(CFileAnalyzerList::NameMatches(c.pszName, c.pszPattern), c.bMatch)
            << c.pszName << " " << c.pszPattern;
    }
}

TEST(FileAnalyzerListTest, FilesOnceFoldersByPatternAndRemoval)
{
    const std::string sRoot = Home() + "/logs/";
    for (const char* psz : {"a.log", "b.txt", "sub/c.LOG", "sub/deep/d.log", "sub/app.log_Analysis_2026.01.02.txt",
                            "sub/old_analysis_/e.log"}) {
        ASSERT_TRUE(zu::test::WriteFile(sRoot + psz, "x\n"));
    }
    // Following it would list the files below sub a second time under link/.
    fs::create_directory_symlink(sRoot + "sub", sRoot + "link"); // not followed
    CFileAnalyzerList list;
    // Returns how many files were added. "e.log" fits the pattern but lies in a folder with
    // "_analysis_" in its name, which marks an earlier report in any case.
    EXPECT_EQ(list.AddFolder(sRoot, "*.log"), 3);
    EXPECT_EQ(list.Files(), (std::vector<std::string>{sRoot + "a.log", sRoot + "sub/c.LOG", sRoot + "sub/deep/d.log"}));
    EXPECT_EQ(list.AddFolder(sRoot, ""), 1); // b.txt: the rest is listed or an earlier report
    EXPECT_EQ(list.Files().back(), sRoot + "b.txt");
    // A missing folder gives -1, so it can be told from a folder that adds nothing.
    EXPECT_EQ(list.AddFolder(sRoot + "none/", ""), -1);

    // The same file in another case is not added again; removed, it can be added again.
    EXPECT_FALSE(list.AddFile(sRoot + "A.LOG"));
    EXPECT_TRUE(list.Remove(sRoot + "a.log"));
    EXPECT_FALSE(list.Remove(sRoot + "a.log"));
    // Taken by its path alone: on a case-sensitive disk no file of this spelling exists.
    EXPECT_TRUE(list.AddFile(sRoot + "A.LOG"));
    list.Clear();
    EXPECT_TRUE(list.Files().empty());
    EXPECT_TRUE(list.AddFile(sRoot + "a.log"));
}

TEST(FileAnalyzerListTest, ReportFileTextNameAndFolder)
{
    CFileAnalyzerList::Criteria c;
    c.sContaining = "ERR";
    c.sFileMode = "Complete File";
    c.sLineMode = "Newlines (\\n)";
    c.nMinCount = 2;
    const std::string sText =
        CFileAnalyzerList::ReportFileText({"/l/a.log", "/l/b.log"}, c, "File does not exist: /l/c.log\n", "REPORT\n");
    // The file mode and the break mode are both printed under "LineMode", in that order. The
    // missing file appears under Errors only and is not part of the count of 2. The test sets no
    // maximum size, yet 10 is printed.
    EXPECT_EQ(sText, " 2 File(s):      /l/a.log\n"
                     "                /l/b.log\n"
                     "  Containing        [ERR]\n"
                     "  LineMode          [Complete File]\n"
                     "  LineMode          [Newlines (\\n)]\n"
                     "  Start Token       []\n"
                     "  End Token         []\n"
                     "  Start Ignore      []\n"
                     "  End Ignore        []\n"
                     "  Min Frequency     [2]\n"
                     "  MaxReport Size MB [10]\n"
                     "  Errors:    File does not exist: /l/c.log\n\n"
                     "\n"
                     "REPORT\n");
    c.sFileMode = "Header of File"; // the break mode is left out
    EXPECT_EQ(CFileAnalyzerList::ReportFileText({"/l/a.log"}, c, "", "").find("LineMode          [Newlines"),
              std::string::npos);

    // A single file lends its full name, extension included; several share a fixed stem.
    EXPECT_EQ(CFileAnalyzerList::ReportStem({"/logs/app.log"}), "app.log_Analysis");
    EXPECT_EQ(CFileAnalyzerList::ReportStem({"/logs/app.log", "/logs/b.log"}), "Multiple_Analysis");

    const std::string sDir = Home() + "/out/";
    // Has the very name the next report will get (folder, stem, "_" and date), so a second report
    // of the same day replaces the first.
    ASSERT_TRUE(zu::test::WriteFile(sDir + "app.log_Analysis_2026.12.19.txt", "older"));
    const std::string sPath =
        CFileAnalyzerList::WriteReportFile("new text", "app.log_Analysis", sDir, "", "2026.12.19");
    EXPECT_EQ(sPath, sDir + "app.log_Analysis_2026.12.19.txt");
    EXPECT_EQ(zu::test::ReadFile(sPath), "new text");
    // A folder that cannot take it: the fallback folder does.
    const std::string sFallback = Home() + "/fallback/";
    // The fallback folder has to exist already, whereas "missing" is never created, which makes
    // the first attempt fail.
    fs::create_directories(sFallback);
    EXPECT_EQ(CFileAnalyzerList::WriteReportFile("t", "s", Home() + "/missing/", sFallback, "d"),
              sFallback + "s_d.txt");
    // With no folder left to take the report, the failure shows in the returned path.
    EXPECT_EQ(CFileAnalyzerList::WriteReportFile("t", "s", Home() + "/missing/", "", "d"), "");
}

} // namespace
