// The EXIF reader: the camera fields of a well-formed block in both byte orders, and hostile blocks and
// JPEG files (loops of directory links, counts and offsets that overflow 32 bits, truncation at every
// byte) that must end with a message and never read outside the buffer. Each hostile input is handed over
// in a buffer of exactly its size, so the sanitizer build catches any read past it.
#include "viewer/CExifReader.h"

#include "ExifBuilder.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

using zu::test::ExifBuilder;
using zu::test::ExifIfd;

std::map<std::string, std::string> Rows(const ExifSummary& s)
{
    std::map<std::string, std::string> m;
    for (const auto& [k, v] : CExifReader::FillList(s)) {
        m[k] = v;
    }
    return m;
}

// Parses sData from a heap copy of exactly its size.
bool ParseExact(const std::string& sData, ExifSummary& s, std::string* pError = nullptr, bool bJpeg = false)
{
    std::unique_ptr<char[]> p(new char[sData.size() ? sData.size() : 1]);
    std::copy(sData.begin(), sData.end(), p.get());
    CExifReader r(s);
    const bool b = bJpeg ? r.ReadJpegSections(std::string_view(p.get(), sData.size()))
                         : r.ParseExifSegment(std::string_view(p.get(), sData.size()));
    if (pError) {
        *pError = r.Error();
    }
    return b;
}

class ExifByteOrder : public ::testing::TestWithParam<bool>
{
};

TEST_P(ExifByteOrder, CameraFieldsOfAJpeg)
{
    ExifBuilder b(GetParam());
    const std::string sJpeg = ExifBuilder::Jpeg(b.Segment(zu::test::CameraIfds(b)), 640, 480);
    ExifSummary s;
    std::string sError;
    ASSERT_TRUE(ParseExact(sJpeg, s, &sError, true));
    EXPECT_TRUE(s.exifOk) << sError;
    const auto rows = Rows(s);
    const std::map<std::string, std::string> expect = {
        {"Camera Make", "Canon"},
        {"Camera Model", "EOS Test"},
        {"Date/Time", "2024:05:01 10:20:30"},
        {"Exif Version", "2.20"},
        {"Width x Height", "640 x 480"},
        {"Resolution X/Y", "72.0/ 72.0 (dpi)"}, // 28.35 per centimetre
        {"Orientation", "Rotate 90\xC2\xB0 CCW"},
        {"Exposure Time", "1/250 Second"},
        {"Aperture", "f/2.8"},
        {"ISO Equivalent", "400"}, // a value below 50 is multiplied by 200
        // 4000 pixels at 4000/36 per millimetre: a 36 mm wide sensor, so 50 mm is its own 35 mm equivalent.
        {"CCD Width", "36.00mm"},
        {"Focal Length/35mm Equiv", "50.0mm/50mm"},
        {"Encoding", "Baseline"},
        {"Color/bw", ""},
        {"Flash used", "No"},
    };
    for (const auto& [k, v] : expect) {
        EXPECT_EQ(rows.count(k) ? rows.at(k) : "<missing>", v) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, ExifByteOrder, ::testing::Values(false, true));

struct HostileCase
{
    const char* pszName;
    std::vector<ExifIfd> (*fnIfds)(const ExifBuilder&);
    bool bExpectOk;
    const char* pszError; // the message, or "" when any
};

std::vector<ExifIfd> LoopToItself(const ExifBuilder& b)
{
    auto v = zu::test::CameraIfds(b);
    v[0].nNextIfd = 0;                                      // IFD0 names itself as the next directory
    v[1].arrEntries.push_back(ExifBuilder::Link(40965, 0)); // the Exif directory links back to IFD0
    return v;
}

std::vector<ExifIfd> LongChain(const ExifBuilder& b)
{
    std::vector<ExifIfd> v(60);
    for (int i = 0; i < 60; ++i) {
        v[i].arrEntries = {b.Short(274, 1)};
        v[i].nNextIfd = i + 1 < 60 ? i + 1 : -1;
    }
    return v;
}

std::vector<ExifIfd> CountTimesSizeOverflows(const ExifBuilder& b)
{
    // 0x20000000 rationals of 8 bytes: 2^32 bytes, 0 in 32-bit arithmetic, so an inline value.
    ExifIfd ifd;
    ifd.arrEntries = {{33434, 5, 0x20000000u, b.Rational(1, 2)}};
    return {ifd};
}

std::vector<ExifIfd> OffsetPlusCountOverflows(const ExifBuilder&)
{
    ExifIfd ifd;
    ifd.arrEntries = {{271, 2, 0x20, "", -1, 0xFFFFFFF0}}; // offset + count wraps past 2^32
    return {ifd};
}

std::vector<ExifIfd> NextLinkPastTheEnd(const ExifBuilder& b)
{
    ExifIfd ifd;
    ifd.arrEntries = {b.Short(274, 1)};
    ifd.nRawNext = 0x7FFFFFF0;
    return {ifd};
}

std::vector<ExifIfd> SubLinkPastTheEnd(const ExifBuilder&)
{
    ExifIfd ifd;
    ifd.arrEntries = {{34665, 4, 1, "", -1, 0xFFFFFFFF}};
    return {ifd};
}

std::vector<ExifIfd> ZeroComponents(const ExifBuilder&)
{
    // Values with no components: nothing may be read from their 4-byte field as an 8-byte rational.
    ExifIfd ifd;
    ifd.arrEntries = {{33434, 5, 0, ""}, {37386, 12, 0, ""}, {271, 2, 0, ""}};
    return {ifd};
}

std::vector<ExifIfd> BadFormat(const ExifBuilder&)
{
    ExifIfd ifd;
    ifd.arrEntries = {{271, 13, 1, "x"}};
    return {ifd};
}

const HostileCase kHostile[] = {
    {"loop of links", LoopToItself, true, ""},
    {"chain deeper than the limit", LongChain, true, "Directory links nested too deep"},
    {"count times size overflows", CountTimesSizeOverflows, false, "Illegal pointer offset value in EXIF."},
    {"offset plus count overflows", OffsetPlusCountOverflows, false, "Illegal pointer offset value in EXIF."},
    {"next link past the end", NextLinkPastTheEnd, false, "Illegal subdirectory link"},
    {"sub-directory link past the end", SubLinkPastTheEnd, false, "Illegal subdirectory link"},
    {"zero components", ZeroComponents, true, ""},
    {"format code above 12", BadFormat, false, "Illegal format code in EXIF dir"},
};

TEST(ExifReader, HostileDirectories)
{
    for (bool bMotorola : {false, true}) {
        ExifBuilder b(bMotorola);
        for (const auto& c : kHostile) {
            ExifSummary s;
            std::string sError;
            const bool bOk = ParseExact(b.Segment(c.fnIfds(b)), s, &sError);
            EXPECT_EQ(bOk, c.bExpectOk) << c.pszName << " (" << sError << ")";
            if (*c.pszError) {
                EXPECT_EQ(sError, c.pszError) << c.pszName;
            }
        }
    }
    // The loop still gives the camera's fields.
    ExifBuilder b(false);
    ExifSummary s;
    ASSERT_TRUE(ParseExact(b.Segment(LoopToItself(b)), s));
    EXPECT_EQ(s.cameraMake, "Canon");
    EXPECT_EQ(s.isoEquivalent, 400);
}

TEST(ExifReader, EveryTruncationOfABlockAndOfAFile)
{
    for (bool bMotorola : {false, true}) {
        ExifBuilder b(bMotorola);
        const std::string sSeg = b.Segment(LoopToItself(b));
        for (std::size_t n = 0; n <= sSeg.size(); ++n) {
            ExifSummary s;
            ParseExact(sSeg.substr(0, n), s); // must not crash nor read past n bytes
        }
        const std::string sJpeg = ExifBuilder::Jpeg(sSeg, 10, 10);
        for (std::size_t n = 0; n <= sJpeg.size(); ++n) {
            ExifSummary s;
            ParseExact(sJpeg.substr(0, n), s, nullptr, true);
        }
    }
}

TEST(ExifReader, BadJpegSections)
{
    struct Case
    {
        const char* pszName;
        std::string sBytes;
        bool bJpeg;
        const char* pszError;
    };
    std::string sMany = "\xFF\xD8";
    for (int i = 0; i < 25; ++i) {
        sMany += std::string("\xFF\xE0\x00\x04xx", 6);
    }
    const Case cases[] = {
        {"not a JPEG", "GIF89a", false, ""},
        {"only the start", "\xFF\xD8", true, ""},
        {"section longer than the file",
         std::string("\xFF\xD8\xFF\xE1\x01\x00"
                     "Exif",
                     10),
         true, "Premature EOF"},
        {"length below 2", std::string("\xFF\xD8\xFF\xE0\x00\x01", 6), true, "Invalid marker"},
        {"length field cut", std::string("\xFF\xD8\xFF\xE0\x00", 5), true, "Premature EOF"},
        // A frame section too short for its size fields: nothing may be read past it.
        {"short frame section", std::string("\xFF\xD8\xFF\xC0\x00\x04\x08\x00", 8), true, ""},
        {"too many sections", sMany, true, "Too many file sections"},
        {"Exif section of 6 bytes",
         std::string("\xFF\xD8\xFF\xE1\x00\x08"
                     "Exif\0\0",
                     12),
         true, ""},
    };
    for (const auto& c : cases) {
        ExifSummary s;
        std::string sError;
        EXPECT_EQ(ParseExact(c.sBytes, s, &sError, true), c.bJpeg) << c.pszName;
        if (*c.pszError) {
            EXPECT_EQ(sError, c.pszError) << c.pszName;
        }
        EXPECT_EQ(s.width, 0) << c.pszName;
    }
}

TEST(ExifReader, ListTexts)
{
    ExifSummary s;
    s.exposureTime = 2.0f;
    s.orientation = 3;
    s.whiteBalance = 21;
    s.meteringMode = 5;
    s.process = 194;
    s.distance = -1;
    auto rows = Rows(s);
    EXPECT_EQ(rows["Exposure Time"], "2.000 Seconds"); // trimmed on the left
    EXPECT_EQ(rows["Orientation"], "Rotate 180\xC2\xB0 CCW");
    EXPECT_EQ(rows["Whitebalance"], "D65");
    EXPECT_EQ(rows["Metering Mode"], "Multi-Segment (Matrix)");
    EXPECT_EQ(rows["Encoding"], "Progressive");
    EXPECT_EQ(rows["Focus Distance"], "Infinite");
    EXPECT_EQ(rows.count("Camera Make"), 0u);
    EXPECT_EQ(rows.count("Comments"), 0u);
    s.exifOk = false;
    EXPECT_TRUE(CExifReader::FillList(s).empty());
}

} // namespace
