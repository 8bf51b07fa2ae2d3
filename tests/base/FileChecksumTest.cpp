// File checksums: every algorithm against its published digest of "abc", the same digest from a file, the
// choices per checksum length, matching an entered checksum, and the failures (missing file, folder,
// unknown id, stop).
#include "base/util/CFileChecksum.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Checks CFileChecksum by comparing the hex text it returns with fixed digests, and its failures
// with fixed error texts. HashText works on text in memory and HashFile on files that the tests
// first write below the folder in ZUFINDER_HOME. That variable must be set before a test body
// runs, since a std::string can't be made from the null that getenv gives otherwise. The digest of
// a file is held against the digest of the same text, and its length is then handed to ForLength,
// so the functions also check one another.
std::string Home()
{
    return std::getenv("ZUFINDER_HOME");
}

TEST(FileChecksumTest, PublishedDigestsOfAbcFromTextAndFile)
{
    const struct
    {
        int nId;
        const char* pszHex;
    } arrCases[] = {
        {CFileChecksum::kCrc32, "352441c2"},
        {CFileChecksum::kMd2, "da853b0d3f88d99b30283a69e6ded6bb"},
        {CFileChecksum::kMd4, "a448017aaf21d8525fc10ae87aa6729d"},
        {CFileChecksum::kMd5, "900150983cd24fb0d6963f7d28e17f72"},
        {CFileChecksum::kSha1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {CFileChecksum::kGost, "f3134348c44fb1b2a277729e2285ebb5cb5e0f29c975bc753b70497c06a4d51d"}, // test parameters
        {CFileChecksum::kSha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {CFileChecksum::kSha384,
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {CFileChecksum::kSha512,
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
         "454d4423643ce80e2a9ac94fa54ca49f"},
    };
    const std::string sPath = Home() + "/abc.txt";
    ASSERT_TRUE(zu::test::WriteFile(sPath, "abc"));
    for (const auto& c : arrCases) {
        std::string sHex, sError;
        ASSERT_TRUE(CFileChecksum::HashText(c.nId, "abc", sHex)) << c.nId;
        EXPECT_EQ(sHex, c.pszHex) << CFileChecksum::Name(c.nId);
        // Emptied so that the digest of the text can't pass for the digest of the file if HashFile
        // returned true without writing one.
        sHex.clear();
        ASSERT_TRUE(CFileChecksum::HashFile(c.nId, sPath, sHex, sError)) << sError;
        EXPECT_EQ(sHex, c.pszHex) << CFileChecksum::Name(c.nId);
        // The length of each digest offers its algorithm.
        bool bOffered = false;
        // ForLength counts hex characters, not bytes: the 16 bytes of MD5 arrive as 32 characters.
        // As 32 fits MD2, MD4 and MD5, the id is looked for among the choices.
        for (const auto& a : CFileChecksum::ForLength(sHex.size())) {
            bOffered = bOffered || a.nId == c.nId;
        }
        EXPECT_TRUE(bOffered) << CFileChecksum::Name(c.nId);
    }

    // A file of several read blocks gives the digest of its whole text, and reports its progress.
    const std::string sBig(3 * 1024 * 1024 + 17, 'q');
    // The size is 3145745 bytes. Being odd, it leaves a partial last read for every even block
    // size.
    ASSERT_TRUE(zu::test::WriteFile(Home() + "/big.bin", sBig));
    std::string sFromText, sFromFile, sError;
    uint64_t nLast = 0;
    int nReports = 0;
    ASSERT_TRUE(CFileChecksum::HashText(CFileChecksum::kSha256, sBig, sFromText));
    ASSERT_TRUE(
        CFileChecksum::HashFile(CFileChecksum::kSha256, Home() + "/big.bin", sFromFile, sError, {}, [&](uint64_t n) {
            // The callback gets the running total, not the size of a step: the last value kept
            // here must equal the file size.
            nLast = n;
            ++nReports;
        }));
    EXPECT_EQ(sFromFile, sFromText);
    EXPECT_EQ(nLast, sBig.size());
    // With blocks of 1 MiB and a report for each, three full blocks and the last 17 bytes make 4.
    EXPECT_GE(nReports, 4);
}

TEST(FileChecksumTest, ChoicesPerLengthAndMatching)
{
    auto names = [](std::size_t n) {
        std::vector<std::string> arr;
        for (const auto& a : CFileChecksum::ForLength(n)) {
            arr.push_back(a.sName);
        }
        return arr;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names(8), (V{"CRC32"}));
    EXPECT_EQ(names(32), (V{"MD2", "MD4", "MD5"})); // the usual choice last
    EXPECT_EQ(names(40), (V{"SHA1"}));
    EXPECT_EQ(names(64), (V{"GOST", "SHA2-256"}));
    EXPECT_EQ(names(96), (V{"SHA2-384"}));
    EXPECT_EQ(names(128), (V{"SHA2-512"}));
    // Length 0 gives an empty list, while a length that fits no algorithm gives one entry with
    // kUnknown, so element 0 may be read for 10 but not for 0.
    EXPECT_EQ(names(0), V{});
    EXPECT_EQ(names(10), (V{"Unknown_10"}));
    EXPECT_EQ(CFileChecksum::ForLength(10)[0].nId, CFileChecksum::kUnknown);

    // Letter case is ignored too: C2 matches c2.
    EXPECT_TRUE(CFileChecksum::Matches("35 24 41 C2", "352441c2"));
    EXPECT_FALSE(CFileChecksum::Matches("352441c3", "352441c2"));
    EXPECT_FALSE(CFileChecksum::Matches("352441c2\t", "352441c2")); // only spaces are ignored
    // Two empty texts are equal and still no match, so equality alone doesn't decide.
    EXPECT_FALSE(CFileChecksum::Matches("", ""));
}

TEST(FileChecksumTest, FailuresSayWhy)
{
    // The same marker text goes through every failing call and is compared at the end, which shows
    // that a failure leaves the caller's digest untouched.
    std::string sHex = "unchanged", sError;
    EXPECT_FALSE(CFileChecksum::HashFile(CFileChecksum::kMd5, Home() + "/missing", sHex, sError));
    EXPECT_EQ(sError, "No such file or directory");
    EXPECT_FALSE(CFileChecksum::HashFile(CFileChecksum::kMd5, Home(), sHex, sError));
    EXPECT_EQ(sError, "This is a folder, not a file");
    ASSERT_TRUE(zu::test::WriteFile(Home() + "/a", "abc"));
    // The file exists and is readable text, so the refusal comes from the id.
    EXPECT_FALSE(CFileChecksum::HashFile(CFileChecksum::kUnknown, Home() + "/a", sHex, sError));
    EXPECT_FALSE(CFileChecksum::HashText(12345, "abc", sHex));
    std::stop_source stop;
    // Requested before the call starts, so the result doesn't depend on how fast the file is read.
    stop.request_stop();
    EXPECT_FALSE(CFileChecksum::HashFile(CFileChecksum::kMd5, Home() + "/a", sHex, sError, stop.get_token()));
    EXPECT_EQ(sError, "Cancelled");
    EXPECT_EQ(sHex, "unchanged");
}

} // namespace
