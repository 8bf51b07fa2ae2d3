// The file types tool's walk on small temporary trees: extensions in lower case, files without one in the
// totals only, links not followed, Cancel, and the size text of small totals.
#include "support/TempHome.h"
#include "tools/CFileTypesScan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string Home()
{
    return std::getenv("ZUFINDER_HOME");
}

TEST(FileTypesScanTest, ExtensionsOfNames)
{
    const struct
    {
        const char* pszName;
        const char* pszExt;
    } arrCases[] = {{"a.TXT", ".txt"}, {"b.txt", ".txt"}, {"archive.tar.gz", ".gz"}, {"Makefile", ""},
                    {".bashrc", ""},   {"notes.", ""},    {".config.json", ".json"}, {"x.PdF", ".pdf"}};
    for (const auto& c : arrCases) {
        EXPECT_EQ(CFileTypesScan::ExtensionOf(c.pszName), c.pszExt) << c.pszName;
    }
    EXPECT_EQ(CFileTypesScan::SizeText(10), "1.00 KB"); // from 1.0001 KB, never 0
    EXPECT_EQ(CFileTypesScan::SizeText(0), "1.00 KB");
    EXPECT_EQ(CFileTypesScan::SizeText(1536), "1.50 KB");
    EXPECT_EQ(CFileTypesScan::SizeText(3u * 1024 * 1024), "3.00 MB");
}

TEST(FileTypesScanTest, CountsAndSizesPerExtensionThroughTheTree)
{
    const std::string sRoot = Home() + "/types/";
    ASSERT_TRUE(zu::test::WriteFile(sRoot + "a.TXT", std::string(100, 'x')));
    ASSERT_TRUE(zu::test::WriteFile(sRoot + "sub/b.txt", std::string(2000, 'x')));
    ASSERT_TRUE(zu::test::WriteFile(sRoot + "sub/deep/c.pdf", std::string(10, 'x')));
    ASSERT_TRUE(zu::test::WriteFile(sRoot + "sub/README", std::string(5, 'x')));
    // Links are not followed: neither the folder nor the file behind them counts.
    ASSERT_TRUE(zu::test::WriteFile(Home() + "/outside/big.bin", std::string(5000, 'x')));
    fs::create_directory_symlink(Home() + "/outside", sRoot + "link");
    fs::create_symlink(Home() + "/outside/big.bin", sRoot + "big.bin");

    std::stop_source stop;
    int nProgress = 0;
    const CFileTypesScan::Result r =
        CFileTypesScan::Scan(Home() + "/types", stop.get_token(), [&](const std::string&) { ++nProgress; });
    EXPECT_FALSE(r.bCancelled);
    EXPECT_GE(nProgress, 1);
    ASSERT_EQ(r.arrRows.size(), 2u);
    EXPECT_EQ(r.arrRows[0].sExt, ".pdf");
    EXPECT_EQ(r.arrRows[0].nCount, 1);
    EXPECT_EQ(r.arrRows[0].nBytes, 10u);
    EXPECT_EQ(r.arrRows[1].sExt, ".txt");
    EXPECT_EQ(r.arrRows[1].nCount, 2);
    EXPECT_EQ(r.arrRows[1].nBytes, 2100u);
    EXPECT_EQ(r.nFiles, 4);                      // README counts in the totals only
    EXPECT_DOUBLE_EQ(r.dTotalKB, 1 + 2 + 1 + 1); // each file in whole KB, rounded up

    // A folder that does not exist is empty.
    const CFileTypesScan::Result rNone = CFileTypesScan::Scan(Home() + "/nowhere", stop.get_token());
    EXPECT_TRUE(rNone.arrRows.empty());
    EXPECT_EQ(rNone.nFiles, 0);

    // Cancelled: no rows.
    stop.request_stop();
    const CFileTypesScan::Result rStop = CFileTypesScan::Scan(sRoot, stop.get_token());
    EXPECT_TRUE(rStop.bCancelled);
    EXPECT_TRUE(rStop.arrRows.empty());
}

} // namespace
