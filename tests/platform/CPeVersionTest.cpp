// The PE version reader: the file version of generated images (both header forms), and truncated or
// hostile images that must fail cleanly, never read outside the bytes (the sanitizer build checks that).
#include "platform/CPeVersion.h"

#include "support/PeBuilder.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>

using zu::test::BuildPe;
using zu::test::PeImage;
using zu::test::PutU16;
using zu::test::PutU32;

// Reads the version from images with either form of the optional header, then from one with parts
// at the limits of their range.
TEST(PeVersion, FileVersionOfBothHeaderForms)
{
    for (bool bPlus : {false, true}) {
        // The product version differs on purpose: the column shows the file version.
        const PeImage pe = BuildPe(2, 5, 0, 7, 0x00030001, bPlus);
        zu::CPeFileVersion ver;
        std::string sError;
        ASSERT_TRUE(zu::ReadPeVersion(pe.sBytes, ver, sError)) << sError;
        EXPECT_EQ(ver.Text(), "2.5.0.7");
        // The high word is 3 and the low word 1, so this is product version 3.1, which must not
        // get mixed up with the file version 2.5.
        EXPECT_EQ(ver.nProductVersionMS, 0x00030001u);
    }
    // Each part has 16 bits and two share a 32-bit value, so 65535 is the largest. Placing it
    // beside 0 and 1 shows up swapped halves and a part read as a negative number.
    const PeImage big = BuildPe(65535, 0, 65535, 1);
    zu::CPeFileVersion ver;
    std::string sError;
    ASSERT_TRUE(zu::ReadPeVersion(big.sBytes, ver, sError));
    EXPECT_EQ(ver.Text(), "65535.0.65535.1");
}

// The fixed information is 13 values of 4 bytes, hence the 52. The loop covers every cut from the
// empty input up to one byte short of its end, and each must also set an error text.
TEST(PeVersion, EveryTruncationFailsCleanly)
{
    const PeImage pe = BuildPe(1, 2, 3, 4);
    // Every prefix shorter than the fixed information's end must fail; none may read past its end.
    for (std::size_t n = 0; n < pe.nFixed + 52; ++n) {
        zu::CPeFileVersion ver;
        std::string sError;
        EXPECT_FALSE(zu::ReadPeVersion(std::string_view(pe.sBytes).substr(0, n), ver, sError)) << n;
        EXPECT_FALSE(sError.empty());
    }
}

// Each case damages one field of an otherwise complete image, roughly in the order in which a
// reader reaches the fields, and expects failure with a message.
TEST(PeVersion, HostileFieldsFail)
{
    struct Case
    {
        const char* pszName;
        // Changes the image in place; the offsets kept in PeImage tell it where the headers and
        // tables are.
        std::function<void(PeImage&)> fnDamage;
    };
    // PutU16 stores the low byte first, so 0x4D5A lands as "ZM". A resource directory has 16 bytes
    // and an entry 8, which puts the three levels at 0, 0x18 and 0x30 and the data entry at 0x48.
    // An entry's offset is at +20 from its directory, and its top bit marks a subdirectory:
    // 0x80000048 keeps the right offset but claims another level. Two data directories are too few
    // because the resource table is the third.
    const std::vector<Case> arrCases = {
        {"no MZ", [](PeImage& p) { PutU16(p.sBytes, 0, 0x4D5A); }},
        {"e_lfanew beyond the file", [](PeImage& p) { PutU32(p.sBytes, 0x3C, 0xFFFFFFF0u); }},
        {"unknown optional header", [](PeImage& p) { PutU16(p.sBytes, p.nLfanew + 24, 0x107); }},
        {"65535 sections", [](PeImage& p) { PutU16(p.sBytes, p.nLfanew + 6, 0xFFFF); }},
        {"optional header size past the file", [](PeImage& p) { PutU16(p.sBytes, p.nLfanew + 20, 0xFFFF); }},
        {"too few data directories", [](PeImage& p) { PutU32(p.sBytes, p.nLfanew + 24 + 92, 2); }},
        {"section raw pointer past the file", [](PeImage& p) { PutU32(p.sBytes, p.nSecTable + 20, 0x7FFFFFF0u); }},
        {"huge directory entry count", [](PeImage& p) { PutU16(p.sBytes, p.nRsrc + 14, 0xFFFF); }},
        {"no version type", [](PeImage& p) { PutU32(p.sBytes, p.nRsrc + 16, 3); }},
        // A subdirectory that points back at the root: the walk has three levels and must not loop.
        {"directory loop", [](PeImage& p) { PutU32(p.sBytes, p.nRsrc + 0x18 + 20, 0x80000000u); }},
        {"language entry is a directory", [](PeImage& p) { PutU32(p.sBytes, p.nRsrc + 0x30 + 20, 0x80000048u); }},
        {"entry offset past the file", [](PeImage& p) { PutU32(p.sBytes, p.nRsrc + 20, 0xFFFFFFFFu); }},
        {"data size past the file", [](PeImage& p) { PutU32(p.sBytes, p.nRsrc + 0x48 + 4, 0xFFFFFFF0u); }},
        {"data RVA outside every section", [](PeImage& p) { PutU32(p.sBytes, p.nRsrc + 0x48, 0x10); }},
        {"wrong key", [](PeImage& p) { PutU16(p.sBytes, p.nVersion + 6, 'X'); }},
        {"wrong fixed signature", [](PeImage& p) { PutU32(p.sBytes, p.nFixed, 0xFEEF04BC); }},
        {"value too short", [](PeImage& p) { PutU16(p.sBytes, p.nVersion + 2, 8); }},
    };
    for (const Case& c : arrCases) {
        // Built anew for each case, so that one case's damage does not carry over and hide what
        // the next one tests.
        PeImage pe = BuildPe(1, 2, 3, 4);
        c.fnDamage(pe);
        zu::CPeFileVersion ver;
        std::string sError;
        EXPECT_FALSE(zu::ReadPeVersion(pe.sBytes, ver, sError)) << c.pszName;
        EXPECT_FALSE(sError.empty()) << c.pszName;
    }
}

// Tests the variant that takes a path, with a good image, a text file, a missing file and a
// folder.
TEST(PeVersion, FilesOnDisk)
{
    zu::test::TempHome home;
    const std::string sDll = home.Sub("lib.dll");
    ASSERT_TRUE(zu::test::WriteFile(sDll, BuildPe(10, 0, 19041, 1).sBytes));
    zu::CPeFileVersion ver;
    std::string sError;
    ASSERT_TRUE(zu::ReadPeVersionFile(sDll, ver, sError)) << sError;
    EXPECT_EQ(ver.Text(), "10.0.19041.1");
    const std::string sText = home.Sub("notes.txt");
    ASSERT_TRUE(zu::test::WriteFile(sText, "plain text\n"));
    // From here on ver and sError still hold values from earlier calls, so only the return value
    // is checked.
    EXPECT_FALSE(zu::ReadPeVersionFile(sText, ver, sError));
    EXPECT_FALSE(zu::ReadPeVersionFile(home.Sub("missing.dll"), ver, sError));
    // Linux lets a folder be opened for reading, so the failure may come only with the first read.
    EXPECT_FALSE(zu::ReadPeVersionFile(home.Path(), ver, sError)); // a folder
}
