// The file tail's engine: the tail size box, tail reads on small files, the footer text, the watch list's
// file facts and the fading highlight.
#include "base/util/CFormatNumeric.h"
#include "support/TempHome.h"
#include "tools/CFileTailEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Home()
{
    return std::getenv("ZUFINDER_HOME");
}

TEST(FileTailEngineTest, TailSizeBoxIsClampedAndNonNumbersCountAsOne)
{
    const struct
    {
        const char* psz;
        int nKB;
    } arrCases[] = {{"10", 10}, {"-5", 5},        {"0", 1},
                    {"abc", 1}, {"", 1},          {"99999", 20480},
                    {" 7", 7},  {"20480", 20480}, {"99999999999999999999999", 20480}};
    for (const auto& c : arrCases) {
        EXPECT_EQ(CFileTailEngine::ClampTailKB(c.psz), c.nKB) << '"' << c.psz << '"';
    }
}

TEST(FileTailEngineTest, ReadsTheTailOrTheWholeShortFile)
{
    // 1500 bytes of numbered lines: shorter than 10 KB, longer than 1 KB.
    std::string sBody;
    for (int i = 0; sBody.size() < 1500; ++i) {
        sBody += "line " + std::to_string(i) + "\n";
    }
    sBody.resize(1500);
    const std::string sFile = Home() + "/tail/app.log";
    ASSERT_TRUE(zu::test::WriteFile(sFile, sBody));

    // Whole: the last partial kilobyte too, nothing skipped.
    CFileTailEngine::TailRead r = CFileTailEngine::ReadTail(sFile, 10);
    ASSERT_TRUE(r.status.Ok()) << r.status.sMessage;
    EXPECT_EQ(r.sText, sBody);
    EXPECT_EQ(r.nLength, 1500);
    EXPECT_DOUBLE_EQ(r.dSkippedKB, 0);
    EXPECT_DOUBLE_EQ(r.dLoadedKB, 1500.0 / 1024);

    // The last kilobyte.
    r = CFileTailEngine::ReadTail(sFile, 1);
    ASSERT_TRUE(r.status.Ok());
    EXPECT_EQ(r.sText, sBody.substr(1500 - 1024));
    EXPECT_DOUBLE_EQ(r.dSkippedKB, (1500.0 - 1024) / 1024);

    // A tail that starts inside a character starts at the next one.
    // 'x', 1021 'a', the two bytes of 'e' with an acute accent, 1023 'b': 2047 bytes.
    ASSERT_TRUE(zu::test::WriteFile(sFile, "x" + std::string(1021, 'a') + "\xC3\xA9" + std::string(1023, 'b')));
    r = CFileTailEngine::ReadTail(sFile, 1); // the first byte of the tail is the second half of 'é'
    ASSERT_TRUE(r.status.Ok());
    EXPECT_EQ(r.sText, std::string(1023, 'b'));

    // Files that cannot be tailed say why.
    for (const std::string& sBad : {Home() + "/tail/missing.log", Home() + "/tail"}) {
        r = CFileTailEngine::ReadTail(sBad, 10);
        EXPECT_FALSE(r.status.Ok()) << sBad;
        EXPECT_NE(r.status.sMessage.find(sBad), std::string::npos) << r.status.sMessage;
    }
}

TEST(FileTailEngineTest, FooterSaysWhatWasLoadedSkippedAndMatched)
{
    const struct
    {
        double dLoaded, dSkipped;
        bool bHighlight;
        int nMatches;
        const char* pszFooter;
    } arrCases[] = {
        {1.5, 0, false, 0, "1.50 KB Loaded, Nothing Skipped (Loaded in 0.012 seconds)"},
        {10, 2048, true, 0, "10.00 KB Loaded, 2.00 MB Skipped, No Matches (Loaded in 0.012 seconds)"},
        {10, 0.5, true, 1, "10.00 KB Loaded, 0.50 KB Skipped, 1 Match (Loaded in 0.012 seconds)"},
        {10, 0, true, 7, "10.00 KB Loaded, Nothing Skipped, 7 Matches (Loaded in 0.012 seconds)"},
    };
    for (const auto& c : arrCases) {
        EXPECT_EQ(CFileTailEngine::FooterText(c.dLoaded, c.dSkipped, c.bHighlight, c.nMatches, 0.0123), c.pszFooter);
    }
    EXPECT_EQ(CFormatNumeric::SmartSize(1024.0 * 1024 * 1.25), "1.25 GB");
    EXPECT_EQ(CFormatNumeric::SmartSize(1024.0 * 1024 * 1024 * 3000), "3000.00 TB");
}

TEST(FileTailEngineTest, FileFactsSeeEveryWrite)
{
    const std::string sFile = Home() + "/facts/a.log";
    ASSERT_TRUE(zu::test::WriteFile(sFile, "one\n"));
    const CFileTailEngine::FileFacts f1 = CFileTailEngine::StatFile(sFile);
    ASSERT_TRUE(f1.bOk);
    EXPECT_EQ(f1.nSize, 4);
    EXPECT_FALSE(f1.sModified.empty());
    EXPECT_TRUE(f1.SameAs(CFileTailEngine::StatFile(sFile)));
    // A rewrite within the same second and of the same length still differs (the time's nanoseconds).
    fs::last_write_time(sFile, fs::last_write_time(sFile) + std::chrono::milliseconds(3));
    EXPECT_FALSE(f1.SameAs(CFileTailEngine::StatFile(sFile)));
    fs::remove(sFile);
    const CFileTailEngine::FileFacts fGone = CFileTailEngine::StatFile(sFile);
    EXPECT_FALSE(fGone.bOk);
    EXPECT_TRUE(fGone.sModified.empty());
    EXPECT_FALSE(f1.SameAs(fGone));
}

TEST(FileTailEngineTest, ChangedFileIsBrightForThreeStepsAndFadesOverNine)
{
    CTailFade fade;
    fade.Add(4);
    EXPECT_EQ(fade.Step(4, true), 12u);
    std::vector<double> arrStrength;
    for (int i = 0; i < 14; ++i) {
        arrStrength.push_back(CTailFade::Strength(fade.Step(4, false)));
    }
    // 11, 10 (full: 26 x counter reaches 255), then down to 0 and no further.
    EXPECT_DOUBLE_EQ(arrStrength[0], 1.0);
    EXPECT_DOUBLE_EQ(arrStrength[1], 1.0);
    EXPECT_LT(arrStrength[2], 1.0);
    for (size_t i = 3; i < arrStrength.size(); ++i) {
        EXPECT_LE(arrStrength[i], arrStrength[i - 1]);
    }
    EXPECT_EQ(fade.Get(4), 0u);
    EXPECT_DOUBLE_EQ(CTailFade::Strength(0), 0.0);
    // Ids are independent; a removed id reads 0.
    fade.Step(5, true);
    fade.Remove(5);
    EXPECT_EQ(fade.Get(5), 0u);
}

} // namespace
