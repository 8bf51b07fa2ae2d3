// Builds Exif blocks and JPEG files for the EXIF reader's tests: TIFF directories in either byte order,
// with links between them given by directory number, and a JPEG around the block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zu::test {

struct ExifEntry
{
    int nTag;
    int nFormat;
    uint32_t nCount;
    std::string sData;       // the value bytes (already in the block's byte order); empty with nLinkTo
    int nLinkTo = -1;        // >= 0: the value is the offset of directory nLinkTo
    int64_t nRawOffset = -1; // >= 0: the value field holds this number as it stands (hostile offsets)
};

struct ExifIfd
{
    std::vector<ExifEntry> arrEntries;
    int nNextIfd = -1;     // the directory that the next-link names; -1 = 0
    int64_t nRawNext = -1; // >= 0: the next-link holds this number
};

class ExifBuilder
{
public:
    explicit ExifBuilder(bool bMotorola) : m_bMotorola(bMotorola) {}

    std::string U16(uint32_t v) const
    {
        std::string s(2, '\0');
        s[m_bMotorola ? 0 : 1] = static_cast<char>((v >> 8) & 0xFF);
        s[m_bMotorola ? 1 : 0] = static_cast<char>(v & 0xFF);
        return s;
    }
    std::string U32(uint32_t v) const
    {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i) {
            s[m_bMotorola ? 3 - i : i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        }
        return s;
    }
    std::string Rational(uint32_t n, uint32_t d) const { return U32(n) + U32(d); }
    ExifEntry Short(int nTag, uint32_t v) const { return {nTag, 3, 1, U16(v) + std::string(2, '\0')}; }
    ExifEntry Long(int nTag, uint32_t v) const { return {nTag, 4, 1, U32(v)}; }
    ExifEntry Rat(int nTag, uint32_t n, uint32_t d) const { return {nTag, 5, 1, Rational(n, d)}; }
    static ExifEntry Ascii(int nTag, const std::string& s)
    {
        return {nTag, 2, static_cast<uint32_t>(s.size() + 1), s + std::string(1, '\0')};
    }
    static ExifEntry Link(int nTag, int nIfd) { return {nTag, 4, 1, "", nIfd}; }

    // The TIFF block (header and directories) followed by nothing else.
    std::string Tiff(const std::vector<ExifIfd>& arrIfds) const
    {
        // Pass 1: offsets of the directories, each followed by its out-of-line data.
        std::vector<uint32_t> arrOff;
        uint32_t nPos = 8;
        for (const auto& ifd : arrIfds) {
            arrOff.push_back(nPos);
            nPos += 2 + 12 * static_cast<uint32_t>(ifd.arrEntries.size()) + 4;
            for (const auto& e : ifd.arrEntries) {
                if (e.nLinkTo < 0 && e.nRawOffset < 0 && e.sData.size() > 4) {
                    nPos += static_cast<uint32_t>((e.sData.size() + 1) & ~std::size_t(1));
                }
            }
        }
        std::string s = (m_bMotorola ? std::string("MM") : std::string("II")) + U16(42) + U32(8);
        for (std::size_t k = 0; k < arrIfds.size(); ++k) {
            const auto& ifd = arrIfds[k];
            std::string sDir = U16(static_cast<uint32_t>(ifd.arrEntries.size()));
            std::string sData;
            uint32_t nData = arrOff[k] + 2 + 12 * static_cast<uint32_t>(ifd.arrEntries.size()) + 4;
            for (const auto& e : ifd.arrEntries) {
                sDir += U16(static_cast<uint32_t>(e.nTag)) + U16(static_cast<uint32_t>(e.nFormat)) + U32(e.nCount);
                if (e.nLinkTo >= 0) {
                    sDir += U32(arrOff[e.nLinkTo]);
                } else if (e.nRawOffset >= 0) {
                    sDir += U32(static_cast<uint32_t>(e.nRawOffset));
                } else if (e.sData.size() <= 4) {
                    sDir += e.sData + std::string(4 - e.sData.size(), '\0');
                } else {
                    sDir += U32(nData);
                    std::string d = e.sData;
                    if (d.size() % 2) {
                        d.push_back('\0');
                    }
                    sData += d;
                    nData += static_cast<uint32_t>(d.size());
                }
            }
            const uint32_t nNext = ifd.nRawNext >= 0   ? static_cast<uint32_t>(ifd.nRawNext)
                                   : ifd.nNextIfd >= 0 ? arrOff[ifd.nNextIfd]
                                                       : 0u;
            s += sDir + U32(nNext) + sData;
        }
        return s;
    }

    // "Exif\0\0" + the TIFF block.
    std::string Segment(const std::vector<ExifIfd>& arrIfds) const
    {
        return std::string("Exif\0\0", 6) + Tiff(arrIfds);
    }

    // A JPEG: start of image, the Exif section, a baseline frame of nWidth x nHeight with 3 components,
    // a start of scan and the end of image.
    static std::string Jpeg(const std::string& sSegment, int nWidth, int nHeight)
    {
        auto be16 = [](std::size_t v) {
            return std::string{static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
        };
        std::string s = "\xFF\xD8";
        s += std::string("\xFF\xE1") + be16(sSegment.size() + 2) + sSegment;
        std::string sof = std::string("\x08", 1) + be16(static_cast<std::size_t>(nHeight)) +
                          be16(static_cast<std::size_t>(nWidth)) + "\x03" +
                          std::string("\x01\x11\x00\x02\x11\x01\x03\x11\x01", 9);
        s += std::string("\xFF\xC0") + be16(sof.size() + 2) + sof;
        s += std::string("\xFF\xDA") + be16(2 + 10) + std::string(10, '\0');
        s += "\xFF\xD9";
        return s;
    }

private:
    bool m_bMotorola;
};

// The camera's directories: IFD0 with make, model, orientation, resolution and the Exif link; the Exif
// directory with exposure, aperture, ISO, date, version, focal length and the focal plane.
inline std::vector<ExifIfd> CameraIfds(const ExifBuilder& b)
{
    ExifIfd ifd0;
    ifd0.arrEntries = {ExifBuilder::Ascii(271, "Canon"),
                       ExifBuilder::Ascii(272, "EOS Test"),
                       b.Short(274, 6),
                       b.Rat(282, 2835, 100),
                       b.Rat(283, 2835, 100),
                       b.Short(296, 3),
                       ExifBuilder::Link(34665, 1)};
    ExifIfd exif;
    exif.arrEntries = {b.Rat(33434, 1, 250),   b.Rat(33437, 28, 10),
                       b.Short(34855, 2),      ExifBuilder::Ascii(36867, "2024:05:01 10:20:30"),
                       {0x9000, 7, 4, "0220"}, b.Rat(37386, 50, 1),
                       b.Long(40962, 4000),    b.Rat(41486, 4000, 36),
                       b.Short(41488, 4)};
    return {ifd0, exif};
}

} // namespace zu::test
