// Test support: a small PE image built byte by byte, with one section ".rsrc" holding a version resource
// whose fixed file information carries the given file and product versions. Offsets of the image are
// returned, so a test can damage exactly one field.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace zu::test {

struct PeImage
{
    std::string sBytes;
    std::size_t nLfanew = 0;   // offset of "PE\0\0"
    std::size_t nSecTable = 0; // offset of the section table
    std::size_t nRsrc = 0;     // file offset of the resource directory
    std::size_t nVersion = 0;  // file offset of VS_VERSIONINFO
    std::size_t nFixed = 0;    // file offset of VS_FIXEDFILEINFO
};

inline void PutU16(std::string& s, std::size_t nOff, uint16_t n)
{
    if (s.size() < nOff + 2) {
        s.resize(nOff + 2, '\0');
    }
    s[nOff] = static_cast<char>(n & 0xFF);
    s[nOff + 1] = static_cast<char>(n >> 8);
}

inline void PutU32(std::string& s, std::size_t nOff, uint32_t n)
{
    PutU16(s, nOff, static_cast<uint16_t>(n & 0xFFFF));
    PutU16(s, nOff + 2, static_cast<uint16_t>(n >> 16));
}

// bPlus: a PE32+ (64-bit) optional header instead of PE32.
inline PeImage BuildPe(uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint32_t nProductMS = 0x00090009,
                       bool bPlus = false)
{
    PeImage pe;
    std::string& s = pe.sBytes;
    s.assign(0x400, '\0');
    PutU16(s, 0, 0x5A4D); // "MZ"
    pe.nLfanew = 0x80;
    PutU32(s, 0x3C, static_cast<uint32_t>(pe.nLfanew));
    PutU32(s, pe.nLfanew, 0x00004550); // "PE\0\0"
    const std::size_t nCoff = pe.nLfanew + 4;
    PutU16(s, nCoff, bPlus ? 0x8664 : 0x14C);
    PutU16(s, nCoff + 2, 1); // one section
    const uint16_t nOptSize = bPlus ? 240 : 224;
    PutU16(s, nCoff + 16, nOptSize);
    const std::size_t nOpt = nCoff + 20;
    PutU16(s, nOpt, bPlus ? 0x20B : 0x10B);
    const std::size_t nDirs = nOpt + (bPlus ? 112 : 96);
    PutU32(s, nDirs - 4, 16); // NumberOfRvaAndSizes
    const uint32_t nRsrcRva = 0x2000;
    pe.nSecTable = nOpt + nOptSize;
    pe.nRsrc = 0x200;
    // The resource tree: type 16 -> name 1 -> language 0x409 -> data entry.
    const std::size_t r = pe.nRsrc;
    PutU16(s, r + 14, 1);
    PutU32(s, r + 16, 16);
    PutU32(s, r + 20, 0x80000000u | 0x18);
    PutU16(s, r + 0x18 + 14, 1);
    PutU32(s, r + 0x18 + 16, 1);
    PutU32(s, r + 0x18 + 20, 0x80000000u | 0x30);
    PutU16(s, r + 0x30 + 14, 1);
    PutU32(s, r + 0x30 + 16, 0x409);
    PutU32(s, r + 0x30 + 20, 0x48); // a data entry
    const uint32_t nVerOffInRsrc = 0x60;
    PutU32(s, r + 0x48, nRsrcRva + nVerOffInRsrc);
    pe.nVersion = r + nVerOffInRsrc;
    // VS_VERSIONINFO: lengths, type 0, the key, padding, VS_FIXEDFILEINFO.
    const std::u16string sKey = u"VS_VERSION_INFO";
    const std::size_t v = pe.nVersion;
    PutU16(s, v + 2, 52);
    for (std::size_t i = 0; i <= sKey.size(); ++i) {
        PutU16(s, v + 6 + 2 * i, i < sKey.size() ? static_cast<uint16_t>(sKey[i]) : 0);
    }
    pe.nFixed = v + ((6 + 2 * (sKey.size() + 1) + 3) & ~std::size_t{3});
    PutU32(s, pe.nFixed, 0xFEEF04BD);
    PutU32(s, pe.nFixed + 4, 0x00010000);
    PutU32(s, pe.nFixed + 8, static_cast<uint32_t>(a) << 16 | b);
    PutU32(s, pe.nFixed + 12, static_cast<uint32_t>(c) << 16 | d);
    PutU32(s, pe.nFixed + 16, nProductMS);
    PutU32(s, pe.nFixed + 20, 0);
    const uint32_t nVerSize = static_cast<uint32_t>(pe.nFixed + 52 - v);
    PutU16(s, v, static_cast<uint16_t>(nVerSize));
    PutU32(s, r + 0x48 + 4, nVerSize);
    // The resource data directory and the one section over it.
    PutU32(s, nDirs + 16, nRsrcRva);
    PutU32(s, nDirs + 20, 0x200);
    std::memcpy(&s[pe.nSecTable], ".rsrc\0\0\0", 8);
    PutU32(s, pe.nSecTable + 8, 0x200); // virtual size
    PutU32(s, pe.nSecTable + 12, nRsrcRva);
    PutU32(s, pe.nSecTable + 16, 0x200); // raw size
    PutU32(s, pe.nSecTable + 20, static_cast<uint32_t>(pe.nRsrc));
    s.resize(0x400, '\0');
    return pe;
}

} // namespace zu::test
