// The JPEG section reader and Exif decoder.
#include "viewer/CExifReader.h"
#include "platform/ZuRegularFile.h"

#include "base/util/ZuStrings.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace {

// Bytes per component of the TIFF formats 0 .. 12.
constexpr int kFormatBytes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// Inches per unit of a resolution unit code (dpi are shown); other codes leave the field unchanged.
bool InchesPerUnit(int nCode, float& f)
{
    // Codes 1 and 2 both count as inches; the factors of 3, 4 and 5 are those of a centimetre, a
    // millimetre and a micrometre.
    switch (nCode) {
    case 1:
    case 2:
        f = 1.0f;
        return true;
    case 3:
        f = 0.3937008f;
        return true;
    case 4:
        f = 0.03937008f;
        return true;
    case 5:
        f = 0.00003937008f;
        return true;
    default:
        return false;
    }
}

// Millimetres per unit of a focal-plane resolution unit code: the CCD width and the 35 mm equivalent are
// shown in millimetres.
bool MillimetresPerUnit(int nCode, float& f)
{
    // An unlisted code leaves f alone, so focalPlaneUnits keeps its initial 0 and the CCD width
    // computed from it comes out as 0, which FillList shows as blank.
    switch (nCode) {
    case 1:
    case 2:
        f = 25.4f;
        return true;
    case 3:
        f = 10.0f;
        return true;
    case 4:
        f = 1.0f;
        return true;
    case 5:
        f = 0.001f;
        return true;
    default:
        return false;
    }
}

// The range 0xC0 to 0xCF also holds three markers that carry no frame header: 0xC4 (Huffman
// tables), 0xC8 (reserved) and 0xCC (arithmetic coding conditioning). Reading those as frames
// would overwrite the picture size with table bytes.
bool IsStartOfFrame(int nMarker)
{
    return nMarker >= 0xC0 && nMarker <= 0xCF && nMarker != 0xC4 && nMarker != 0xC8 && nMarker != 0xCC;
}

// The text of a UserComment value: after an "ASCII" character-code prefix when it has one, up to the first
// NUL, without trailing blanks, at most 199 characters.
std::string UserComment(std::string_view sValue)
{
    std::string sRaw(sValue);
    while (!sRaw.empty() && sRaw.back() == ' ') {
        sRaw.pop_back();
    }
    std::string sText;
    if (sRaw.compare(0, 5, "ASCII") == 0) {
        // The character code is 8 bytes, "ASCII" and three NULs, so for "ASCII", three NULs and
        // "Hello" the scan passes 5 to 7 and copies from 8. When positions 5 to 9 hold nothing but
        // NULs and blanks, the result is empty.
        for (std::size_t a = 5; a < 10 && a < sRaw.size(); ++a) {
            if (sRaw[a] != '\0' && sRaw[a] != ' ') {
                sText = sRaw.substr(a);
                break;
            }
        }
    } else {
        sText = sRaw;
    }
    const auto nNul = sText.find('\0');
    if (nNul != std::string::npos) {
        sText.resize(nNul);
    }
    if (sText.size() > 199) {
        sText.resize(199);
    }
    return sText;
}

} // namespace

// Returns false so that a parser can record the message and give up in one statement, return
// Fail(...).
bool CExifReader::Fail(const char* pszMessage)
{
    m_sError = pszMessage;
    return false;
}

// Reads in the byte order that ParseExifSegment took from the block's header, so m_bMotorola must
// be set first. The bytes 01 12 give 0x0112 (274) in Motorola order and 0x1201 otherwise. An
// offset too near the end gives 0 instead of a read outside the block.
uint32_t CExifReader::Get16(uint64_t nOff) const
{
    if (nOff + 2 > m_tiff.size()) {
        return 0;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(m_tiff.data() + nOff);
    return m_bMotorola ? (uint32_t(p[0]) << 8) | p[1] : (uint32_t(p[1]) << 8) | p[0];
}

// Same rules as Get16 for four bytes: m_bMotorola picks the order, and a read that would pass the
// end of the block gives 0. The bytes are widened before the shift so that the top one cannot
// overflow a signed int.
uint32_t CExifReader::Get32(uint64_t nOff) const
{
    if (nOff + 4 > m_tiff.size()) {
        return 0;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(m_tiff.data() + nOff);
    if (m_bMotorola) {
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    }
    return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

// Brings the numeric TIFF formats to one type, so ApplyEntry need not care which format a camera
// chose for a tag. Text and undefined data (formats 2 and 7) give 0, as does a value that would
// leave the block.
double CExifReader::ValueAsDouble(uint64_t nOff, int nFormat) const
{
    // The format range is tested first because it indexes kFormatBytes in the same condition.
    if (nFormat < 0 || nFormat > 12 || nOff + static_cast<uint64_t>(kFormatBytes[nFormat]) > m_tiff.size()) {
        return 0;
    }
    const char* p = m_tiff.data() + nOff;
    switch (nFormat) {
    case 1:
        return static_cast<unsigned char>(*p);
    case 6:
        return static_cast<signed char>(*p);
    case 3:
        return Get16(nOff);
    case 8:
        return static_cast<int16_t>(Get16(nOff));
    case 4:
        return Get32(nOff);
    case 9:
        return static_cast<int32_t>(Get32(nOff));
    case 5:
    case 10: {
        const double dNum = nFormat == 5 ? double(Get32(nOff)) : double(static_cast<int32_t>(Get32(nOff)));
        const double dDen = nFormat == 5 ? double(Get32(nOff + 4)) : double(static_cast<int32_t>(Get32(nOff + 4)));
        // A fraction is numerator then denominator, four bytes each: 1 and 125 give 0.008. A zero
        // denominator gives 0, which the summary treats as not given.
        return dDen == 0 ? 0 : dNum / dDen;
    }
    case 11: {
        float f = 0;
        std::memcpy(&f, p, sizeof f);
        return std::isfinite(f) ? f : 0;
    }
    case 12: {
        double d = 0;
        std::memcpy(&d, p, sizeof d);
        return std::isfinite(d) ? d : 0;
    }
    default:
        return 0;
    }
}

// The length is the smallest of the entry's byte count, what is left of the block and nMax, and
// the text then ends at the first NUL. A 20-byte date with its closing NUL and nMax 19 gives the
// 19 visible characters.
std::string CExifReader::CopyText(uint64_t nOff, uint64_t nBytes, std::size_t nMax) const
{
    if (nOff >= m_tiff.size()) {
        return {};
    }
    const uint64_t nAvail = std::min<uint64_t>(nBytes, m_tiff.size() - nOff);
    std::string s(m_tiff.data() + nOff, static_cast<std::size_t>(std::min<uint64_t>(nAvail, nMax)));
    const auto nNul = s.find('\0');
    if (nNul != std::string::npos) {
        s.resize(nNul);
    }
    return s;
}

// A directory is a 16-bit entry count, 12 bytes per entry and a 32-bit link. With nStart 8 and 3
// entries, the entries lie at 10, 22 and 34 and the link at 46. Within an entry the tag is at +0,
// the format at +2, the component count at +4 and the value or its offset at +8.
bool CExifReader::ParseDirectory(uint64_t nStart, int nDepth)
{
    // A directory read before (a loop of links) or one too deep is not read again; what was read stays.
    if (nDepth > kMaxDepth) {
        m_sError = "Directory links nested too deep";
        return true;
    }
    // The offset is recorded before the entries are read, so a directory that links to itself,
    // directly or through others, is caught on the second visit. Returning true lets the caller go
    // on with its remaining entries.
    if (!m_setVisited.insert(nStart).second) {
        m_sError = "Directory linked twice";
        return true;
    }
    const uint64_t nSize = m_tiff.size();
    if (nStart + 2 > nSize) {
        return Fail("Illegally sized directory");
    }
    const uint64_t nEntries = Get16(nStart);
    // Once this holds, each entry's 12 bytes lie inside the block, so the loop can read them, and
    // the inline value at +8, without further checks.
    if (nStart + 2 + 12 * nEntries > nSize) {
        return Fail("Illegally sized directory");
    }
    ExifSummary& s = m_summary;
    for (uint64_t i = 0; i < nEntries; ++i) {
        const uint64_t nEntry = nStart + 2 + 12 * i;
        Entry e{static_cast<int>(Get16(nEntry)), static_cast<int>(Get16(nEntry + 2)), nEntry + 8, 0};
        const uint64_t nComponents = Get32(nEntry + 4);
        // Must come before the table look-up below. The format was read as 16 unsigned bits, so it
        // cannot be negative.
        if (e.nFormat > 12) {
            return Fail("Illegal format code in EXIF dir");
        }
        e.nByteCount = nComponents * static_cast<uint64_t>(kFormatBytes[e.nFormat]);
        // Values of up to 4 bytes sit in the entry itself, such as two 16-bit numbers. Longer
        // ones, such as an 8-byte fraction, are replaced there by an offset from the start of the
        // TIFF block.
        if (e.nByteCount > 4) {
            const uint64_t nOffset = Get32(nEntry + 8);
            if (nOffset + e.nByteCount > nSize) {
                return Fail("Illegal pointer offset value in EXIF.");
            }
            e.nValue = nOffset;
        }
        if (e.nByteCount == 0) {
            continue; // no value to read (format 0 or no components)
        }
        // A fault in a linked sub-directory comes back as false and ends this directory too, and
        // so the whole decoding. Unknown tags return true and are passed over.
        if (!ApplyEntry(e, nDepth)) {
            return false;
        }
    }
    // The link to the next directory: the 32-bit offset after the entries (0 = none).
    const uint64_t nLinkPos = nStart + 2 + 12 * nEntries;
    // A block that ends right after the last entry has no room for a link and is accepted as the
    // end of the chain.
    if (nLinkPos + 4 <= nSize) {
        const uint64_t nNext = Get32(nLinkPos);
        if (nNext != 0) {
            if (nNext >= nSize) {
                return Fail("Illegal subdirectory link");
            }
            // The next directory counts as one level deeper, like a sub-directory, so kMaxDepth
            // bounds long chains as well as nesting, and with them the recursion.
            if (!ParseDirectory(nNext, nDepth + 1)) {
                return false;
            }
        }
    }
    // Offset and size come from two separate tags, in either order and perhaps from a linked
    // directory, so the range can be tested only after the entries and links are done. A thumbnail
    // that passes the end of the block is dropped whole.
    if (s.thumbnailOffset > 0 && s.thumbnailSize > 0 &&
        static_cast<uint64_t>(s.thumbnailOffset) + static_cast<uint64_t>(s.thumbnailSize) > nSize) {
        s.thumbnailOffset = 0;
        s.thumbnailSize = 0;
    }
    return true;
}

// Most tags simply assign, so one repeated in a later directory replaces the earlier value. The
// exceptions are the fallback tags for aperture and exposure time, and the image width, which
// keeps its maximum. The value's range was checked by ParseDirectory.
bool CExifReader::ApplyEntry(const Entry& e, int nDepth)
{
    ExifSummary& s = m_summary;
    const auto V = [&]() { return ValueAsDouble(e.nValue, e.nFormat); };
    switch (e.nTag) {
    case 271:
        s.cameraMake = CopyText(e.nValue, e.nByteCount, 31);
        break;
    case 272:
        s.cameraModel = CopyText(e.nValue, e.nByteCount, 39);
        break;
    case 36867:
        s.dateTime = CopyText(e.nValue, e.nByteCount, 19);
        break;
    case 0x9000:
        s.version = CopyText(e.nValue, e.nByteCount, 4);
        break;
    case 37510:
        s.comments = UserComment(m_tiff.substr(e.nValue, e.nByteCount));
        break;
    case 33437:
        s.apertureFNumber = static_cast<float>(V());
        break;
    case 37378:
    case 37381:
        // These tags hold the aperture as a base-2 logarithm, F = 2^(v/2), so 4 gives f/4. They
        // only fill a gap: tag 33437 wins in either order, since it assigns unconditionally.
        if (s.apertureFNumber == 0) {
            s.apertureFNumber = static_cast<float>(std::exp(V() * std::log(2.0) * 0.5));
        }
        break;
    case 37386:
        s.focalLength = static_cast<float>(V());
        break;
    case 37382:
        s.distance = static_cast<float>(V());
        break;
    case 33434:
        s.exposureTime = static_cast<float>(V());
        break;
    case 37377:
        // Shutter speed is stored as a logarithm, t = 1 / 2^v, so 7 gives 1/128 s. The direct
        // value of tag 33434 takes precedence whichever comes first.
        if (s.exposureTime == 0) {
            s.exposureTime = static_cast<float>(1.0 / std::exp(V() * std::log(2.0)));
        }
        break;
    case 37385:
        // The low three bits decide: 16 gives 0 (no flash), 25 gives 1 (flash used).
        s.flashUsed = (static_cast<int64_t>(V()) & 7) != 0 ? 1 : 0;
        break;
    case 274: {
        const int n = static_cast<int>(V());
        // A value outside 1 to 8 leaves a message but does not stop the decoding. Storing 0 for it
        // keeps the field a valid index for the orientation names in FillList.
        if (n < 1 || n > 8) {
            m_sError = "Undefined rotation value";
            s.orientation = 0;
        } else {
            s.orientation = n;
        }
        break;
    }
    case 41486:
        s.focalPlaneXRes = static_cast<float>(V());
        break;
    case 41487:
        s.focalPlaneYRes = static_cast<float>(V());
        break;
    case 41488:
        MillimetresPerUnit(static_cast<int>(V()), s.focalPlaneUnits);
        break;
    case 282:
        s.xResolution = static_cast<float>(V());
        break;
    case 283:
        s.yResolution = static_cast<float>(V());
        break;
    case 296:
        InchesPerUnit(static_cast<int>(V()), s.resolutionUnit);
        break;
    case 37380:
        s.exposureBias = static_cast<float>(V());
        break;
    case 37384:
        s.whiteBalance = static_cast<int>(V());
        break;
    case 37383:
        s.meteringMode = static_cast<int>(V());
        break;
    case 34850:
        s.exposureProgram = static_cast<int>(V());
        break;
    case 34855: {
        // Clamped before the cast because converting a double outside the int range is undefined;
        // the limit also leaves room for the multiplication. Values below 50 are scaled by 200, so
        // 2 becomes 400, while 50 and more stay as they are.
        int n = static_cast<int>(std::clamp(V(), -1e6, 1e6));
        if (n < 50) {
            n *= 200;
        }
        s.isoEquivalent = n;
        break;
    }
    case 37122:
        s.compressionLevel = static_cast<int>(std::clamp(V(), -1e6, 1e6));
        break;
    case 37379:
        s.brightness = static_cast<float>(V());
        break;
    case 513:
        s.thumbnailOffset = static_cast<int64_t>(V());
        break;
    case 514:
        s.thumbnailSize = static_cast<int>(std::clamp(V(), 0.0, 1e9));
        break;
    case 40962:
    case 40963: {
        const double d = V();
        // Width and height tags both feed this maximum, so a 3000 x 4000 picture gives 4000. The
        // upper bound keeps the cast within int.
        if (d > m_nExifImageWidth && d < 1e9) {
            m_nExifImageWidth = static_cast<int>(d);
        }
        break;
    }
    case 34665:
    case 40965: {
        // The link below is read as 32 bits whatever the entry's format, so a shorter value cannot
        // hold one.
        if (e.nByteCount < 4) {
            break;
        }
        const uint64_t nSub = Get32(e.nValue);
        if (nSub >= m_tiff.size()) {
            return Fail("Illegal subdirectory link");
        }
        if (!ParseDirectory(nSub, nDepth + 1)) {
            return false;
        }
        break;
    }
    default:
        break;
    }
    return true;
}

// Checks the header, sets the byte order, then walks the directories. The visited offsets are
// cleared because they count from the start of this block and mean nothing in another. Other
// summary fields keep what an earlier section gave them.
bool CExifReader::ParseExifSegment(std::string_view sData)
{
    m_summary.flashUsed = 0;
    m_summary.comments.clear();
    m_nExifImageWidth = 0;
    m_setVisited.clear();
    if (sData.size() < 6 || sData.compare(0, 6, std::string_view("Exif\0\0", 6)) != 0) {
        return Fail("Incorrect Exif header");
    }
    // A view, not a copy: Get16, Get32 and the other readers may run only while the caller's bytes
    // live. In ReadJpegFile these are a local buffer.
    m_tiff = sData.substr(6);
    if (m_tiff.size() < 8) {
        return Fail("Invalid Exif start(1)");
    }
    if (m_tiff.compare(0, 2, "II") == 0) {
        m_bMotorola = false;
    } else if (m_tiff.compare(0, 2, "MM") == 0) {
        m_bMotorola = true;
    } else {
        return Fail("Invalid Exif alignment marker.");
    }
    // The fixed number 42 is read with the byte order just chosen, so it also confirms that the
    // order mark fits the data.
    if (Get16(2) != 42) {
        return Fail("Invalid Exif start(1)");
    }
    const uint32_t nFirst = Get32(4);
    if (nFirst < 8 || nFirst > 16) {
        return Fail("Suspicious offset of first IFD value");
    }
    const bool bOk = ParseDirectory(8, 0);
    // Done after the directories because its three inputs may arrive in any order. Pixels times
    // millimetres per unit, divided by pixels per unit: 4000 * 25.4 / 5080 = 20 mm. The test
    // avoids a division by zero.
    if (bOk && m_summary.focalPlaneXRes != 0) {
        m_summary.ccdWidth =
            static_cast<float>(m_nExifImageWidth * m_summary.focalPlaneUnits / m_summary.focalPlaneXRes);
    }
    return bOk;
}

bool CExifReader::ReadJpegSections(std::string_view sBytes)
{
    m_summary = ExifSummary();
    m_sError.clear();
    // Plain char may be signed, in which case a byte 0xFF would never equal 0xFF in the tests
    // below.
    const auto* b = reinterpret_cast<const unsigned char*>(sBytes.data());
    const std::size_t nSize = sBytes.size();
    if (nSize < 2 || b[0] != 0xFF || b[1] != 0xD8) {
        return false;
    }
    std::size_t nPos = 2;
    bool bCommentSeen = false;
    for (int nSections = 0;; ++nSections) {
        if (nSections >= kMaxSections) {
            m_sError = "Too many file sections";
            break;
        }
        // The marker: one 0xFF and at most 6 more of padding.
        int nFF = 0;
        // Counting as far as 8 tells an accepted run of 7 from one that is too long. No 0xFF at
        // all means the position is not at a marker, and the reading ends without a message.
        while (nPos < nSize && b[nPos] == 0xFF && nFF < 8) {
            ++nPos;
            ++nFF;
        }
        if (nFF == 0 || nFF > 7 || nPos >= nSize) {
            break;
        }
        const int nMarker = b[nPos++];
        if (nPos + 2 > nSize) {
            m_sError = "Premature EOF";
            break;
        }
        // The length is big-endian whatever the Exif byte order and includes its own two bytes: 00
        // 10 is 16, hence 14 bytes of content. Less than 2 is therefore impossible, and advancing
        // by it would lose the section boundaries.
        const std::size_t nLen = (std::size_t(b[nPos]) << 8) | b[nPos + 1];
        if (nLen < 2) {
            m_sError = "Invalid marker";
            break;
        }
        if (nPos + nLen > nSize) {
            m_sError = "Premature EOF";
            break;
        }
        const std::string_view sec = sBytes.substr(nPos, nLen); // from the length field
        nPos += nLen;
        // After the start of scan comes compressed picture data, which has no section lengths to
        // follow.
        if (nMarker == 0xD9 || nMarker == 0xDA) {
            break;
        }
        if (IsStartOfFrame(nMarker)) {
            // Counted from the length field: precision at 2, height at 3 and 4, width at 5 and 6,
            // component count at 7. Eight bytes are thus the least that can be read.
            if (nLen >= 8) {
                const auto* p = reinterpret_cast<const unsigned char*>(sec.data());
                m_summary.height = (p[3] << 8) | p[4];
                m_summary.width = (p[5] << 8) | p[6];
                m_summary.isColor = p[7] == 3 ? 1 : 0;
                m_summary.process = nMarker;
            }
        } else if (nMarker == 0xE1) {
            // APP1 sections also carry other data, such as XMP. Testing the name here keeps those
            // from reaching ParseExifSegment, which would fail and turn exifOk false.
            if (nLen >= 8 && sec.compare(2, 4, "Exif") == 0) {
                m_summary.exifOk = ParseExifSegment(sec.substr(2));
            }
        } else if (nMarker == 0xFE && !bCommentSeen) {
            // Later comment sections are ignored. This text and the Exif UserComment share one
            // field: an Exif section that follows clears it, and one that came before is
            // overwritten here.
            bCommentSeen = true;
            std::string sComment;
            const std::string_view body = sec.substr(2);
            for (std::size_t a = 0; a < body.size() && sComment.size() < 999; ++a) {
                const unsigned char c = static_cast<unsigned char>(body[a]);
                // Drops the CR of a CR LF pair, so the LF alone ends the line. A lone CR falls
                // through and becomes '?', like other control characters except LF and tab; bytes
                // from 128 up are kept.
                if (c == '\r' && a + 1 < body.size() && body[a + 1] == '\n') {
                    continue;
                }
                sComment.push_back(c > 31 || c == '\n' || c == '\t' ? static_cast<char>(c) : '?');
            }
            m_summary.comments = sComment;
        }
    }
    return true;
}

// True means that the file was read, not that it is a JPEG: other content leaves the summary at
// its defaults. When reading fails, the summary is not reset and still holds what it held before.
bool CExifReader::ReadJpegFile(const std::string& sPath)
{
    std::string sBytes;
    if (!zu::ReadRegularFile(sPath, kHeaderBytes, sBytes, m_sError)) {
        return false;
    }
    ReadJpegSections(sBytes);
    return true;
}

// Zero or empty stands for "not given" in most fields and gives a row with a blank value. Since
// exifOk starts as true, a JPEG without an Exif block still gets its rows, with size and encoding
// filled from the frame section.
std::vector<std::pair<std::string, std::string>> CExifReader::FillList(const ExifSummary& s)
{
    std::vector<std::pair<std::string, std::string>> rows;
    if (!s.exifOk) {
        return rows;
    }
    // Trimming removes the padding that the fixed-width formats put in front, so " 72.0 (dpi)" is
    // listed as "72.0 (dpi)".
    auto add = [&](const char* pszEntry, std::string sValue) { rows.emplace_back(pszEntry, zu::Trim(sValue, " \t")); };
    if (!s.cameraMake.empty()) {
        add("Camera Make", s.cameraMake);
    }
    add("Camera Model", s.cameraMake.empty() ? std::string() : s.cameraModel);
    add("Date/Time", s.dateTime);
    {
        std::string v = s.version;
        while (!v.empty() && (v.back() == ' ' || v.back() == '\0')) {
            v.pop_back();
        }
        v = zu::Trim(v, " \t");
        // The four digits are a two-digit major and a two-digit minor number: "0220" becomes
        // "2.20". Anything of another shape is shown as it is.
        if (v.size() == 4 && v[0] == '0') {
            v = v.substr(1, 1) + "." + v.substr(2);
        }
        add("Exif Version", v);
    }
    add("Width x Height", fmt::sprintf("%d x %d", s.width, s.height));
    // Dots per unit divided by inches per unit gives dpi: 28.35 per centimetre / 0.3937008 is
    // about 72.0. A missing or unknown unit is 0, which must not reach the division, so the row
    // stays blank.
    if (s.resolutionUnit != 0 && s.xResolution != 0 && s.yResolution != 0) {
        add("Resolution X/Y",
            fmt::sprintf("%5.1f/%5.1f (dpi)", s.xResolution / s.resolutionUnit, s.yResolution / s.resolutionUnit));
    } else if (s.resolutionUnit != 0 && s.xResolution != 0) {
        add("Resolution X", fmt::sprintf("%5.1f (dpi)", s.xResolution / s.resolutionUnit));
    } else if (s.resolutionUnit != 0 && s.yResolution != 0) {
        add("Resolution Y", fmt::sprintf("%5.1f (dpi)", s.yResolution / s.resolutionUnit));
    } else {
        add("Resolution X/Y", "");
    }
    {
        static const char* const kOrient[] = {
            "",          "",          "Flip Horizontal", "Rotate 180", "Flip Vertical",
            "Transpose", "Rotate 90", "Transverse",      "Rotate 270"};
        std::string v;
        // The reader stores at most 8, but this method accepts a summary from any caller, so the
        // table index is bounded here as well. Values 0 and 1 give a blank.
        if (s.orientation > 8) {
            v = "Unknown";
        } else if (s.orientation > 1) {
            v = kOrient[s.orientation];
            if (s.orientation == 3 || s.orientation == 6 || s.orientation == 8) {
                v += "\xC2\xB0 CCW"; // the degree sign
            }
        }
        add("Orientation", v);
    }
    add("Color/bw", s.isColor ? "" : "Black and White");
    add("Flash used", s.flashUsed ? "Yes" : "No");
    if (s.focalLength == 0) {
        add("Focal Length", "");
    } else if (s.ccdWidth == 0) {
        add("Focal Length", fmt::sprintf("%4.1fmm", s.focalLength));
    } else {
        // Scales to the 36 mm width of a 35 mm film frame; the 0.5 makes the cast round to
        // nearest. A 10 mm lens on a 20 mm CCD gives 18.5, shown as 18.
        const double d = s.focalLength / s.ccdWidth * 36 + 0.5;
        add("Focal Length/35mm Equiv",
            fmt::sprintf("%4.1fmm/%dmm", s.focalLength, static_cast<int>(std::clamp(d, -1e9, 1e9))));
    }
    add("CCD Width", s.ccdWidth == 0 ? "" : fmt::sprintf("%4.2fmm", s.ccdWidth));
    if (s.exposureTime == 0) {
        add("Exposure Time", "");
    } else if (s.exposureTime <= 0.5) {
        add("Exposure Time",
            fmt::sprintf("1/%d Second", static_cast<int>(std::clamp(1.0 / s.exposureTime + 0.5, -1e9, 1e9))));
    } else {
        add("Exposure Time", fmt::sprintf("%6.3f Seconds", s.exposureTime));
    }
    add("Brightness", s.brightness == 0 ? "" : fmt::sprintf("%6.3f", s.brightness));
    add("Aperture", s.apertureFNumber == 0 ? "" : fmt::sprintf("f/%3.1f", s.apertureFNumber));
    add("Focus Distance", s.distance == 0 ? "" : s.distance < 0 ? "Infinite" : fmt::sprintf("%4.2fm", s.distance));
    add("ISO Equivalent", s.isoEquivalent == 0 ? "" : fmt::sprintf("%2d", s.isoEquivalent));
    add("Exposure Bias", s.exposureBias == 0 ? "" : fmt::sprintf("%4.2f", s.exposureBias));
    {
        std::string v;
        switch (s.whiteBalance) {
        case 0:
            break;
        case 1:
            v = "Daylight";
            break;
        case 2:
            v = "Fluorescent";
            break;
        case 3:
            v = "Tungsten";
            break;
        case 4:
            v = "Flash";
            break;
        case 17:
            v = "Standard Light A";
            break;
        case 18:
            v = "Standard Light B";
            break;
        case 19:
            v = "Standard Light C";
            break;
        case 20:
            v = "D55";
            break;
        case 21:
            v = "D65";
            break;
        case 22:
            v = "D75";
            break;
        case 255:
            v = "Other";
            break;
        default:
            v = "Cloudy";
            break;
        }
        add("Whitebalance", v);
    }
    // Unlike most rows, this one is left out rather than shown blank when there is no text.
    if (!s.comments.empty()) {
        add("Comments", s.comments);
    }
    {
        static const char* const kMeter[] = {
            "", "Average", "Center Weight Average", "Spot", "Multi-Spot", "Multi-Segment (Matrix)", "Partial"};
        // The range test guards the index into kMeter; 255, for instance, gives "Other".
        add("Metering Mode", s.meteringMode == 0                          ? ""
                             : s.meteringMode >= 1 && s.meteringMode <= 6 ? kMeter[s.meteringMode]
                                                                          : "Other");
    }
    add("Exposure", s.exposureProgram == 0   ? ""
                    : s.exposureProgram == 2 ? "Program (Auto)"
                    : s.exposureProgram == 3 ? "Aperture Priority (Semi-Auto)"
                    : s.exposureProgram == 4 ? "Shutter Priority (Semi-Auto)"
                                             : "Unknown");
    add("Jpeg Quality", s.compressionLevel == 0   ? ""
                        : s.compressionLevel == 1 ? "Basic"
                        : s.compressionLevel == 2 ? "Normal"
                        : s.compressionLevel == 4 ? "Fine"
                                                  : "Unknown");
    {
        const char* psz = "Unknown";
        // The cases are the frame markers in decimal, 192 being 0xC0. There is none for 196, 200
        // and 204, which IsStartOfFrame rejects, and 0 (no frame section read) stays "Unknown".
        switch (s.process) {
        case 192:
            psz = "Baseline";
            break;
        case 193:
            psz = "Extended Sequential";
            break;
        case 194:
            psz = "Progressive";
            break;
        case 195:
            psz = "Lossless";
            break;
        case 197:
            psz = "Differential Sequential";
            break;
        case 198:
            psz = "Differential Progressive";
            break;
        case 199:
            psz = "Differential Lossless";
            break;
        case 201:
            psz = "Extended Sequential, Arithmetic Coding";
            break;
        case 202:
            psz = "Progressive, Arithmetic Coding";
            break;
        case 203:
            psz = "Lossless, Arithmetic Coding";
            break;
        case 205:
            psz = "Differential Sequential, Arithmetic Coding";
            break;
        case 206:
            psz = "Differential Progressive, Arithmetic Coding";
            break;
        case 207:
            psz = "Differential Lossless, Arithmetic Coding";
            break;
        default:
            break;
        }
        add("Encoding", psz);
    }
    // The names compare byte by byte, so capitals come before small letters: "CCD Width" precedes
    // "Camera Make". The order of the add calls above therefore does not set the order of the
    // list.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return rows;
}
