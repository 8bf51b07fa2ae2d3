// The PE version-resource reader. Layout: the DOS header's e_lfanew (at 0x3C) points at "PE\0\0", the
// COFF header (20 bytes: machine, section count, ..., optional header size) and the optional header whose
// magic (0x10B PE32, 0x20B PE32+) fixes where the data directories start; directory 2 is the resource
// table (an RVA), mapped to a file offset through the section table. The resource tree has three levels
// (type, name, language); under type 16 (version) the first entry of each level leads to a data entry
// whose RVA holds VS_VERSIONINFO: three 16-bit fields, the UTF-16 key "VS_VERSION_INFO", padding to 4
// bytes and VS_FIXEDFILEINFO (signature 0xFEEF04BD, then the versions).
#include "platform/CPeVersion.h"

#include "platform/CUniqueFd.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace zu {

namespace {

constexpr uint32_t kVersionType = 16;
constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr uint16_t kMaxDirEntries = 0xFFFF;

// Little-endian reads that fail instead of reading past the end.
class CBytes
{
public:
    explicit CBytes(std::string_view b) : m_b(b) {}
    bool Has(uint64_t nOff, uint64_t nLen) const { return nOff <= m_b.size() && nLen <= m_b.size() - nOff; }
    bool U16(uint64_t nOff, uint16_t& n) const
    {
        if (!Has(nOff, 2)) {
            return false;
        }
        n = static_cast<uint16_t>(Byte(nOff) | Byte(nOff + 1) << 8);
        return true;
    }
    bool U32(uint64_t nOff, uint32_t& n) const
    {
        if (!Has(nOff, 4)) {
            return false;
        }
        n = Byte(nOff) | Byte(nOff + 1) << 8 | Byte(nOff + 2) << 16 | static_cast<uint32_t>(Byte(nOff + 3)) << 24;
        return true;
    }
    std::string_view Span(uint64_t nOff, uint64_t nLen) const { return m_b.substr(nOff, nLen); }

private:
    uint32_t Byte(uint64_t n) const { return static_cast<unsigned char>(m_b[n]); }
    std::string_view m_b;
};

struct CSection
{
    uint32_t nVirtAddr, nVirtSize, nRawSize, nRawPtr;
};

bool Fail(std::string& sError, const char* psz)
{
    sError = psz;
    return false;
}

// The file offset of an RVA, given the section table at nSecTable with nSections entries.
bool RvaToOffset(const CBytes& b, uint64_t nSecTable, uint16_t nSections, uint32_t nRva, uint64_t& nOff)
{
    for (uint16_t i = 0; i < nSections; ++i) {
        const uint64_t p = nSecTable + 40ull * i;
        CSection s{};
        if (!b.U32(p + 8, s.nVirtSize) || !b.U32(p + 12, s.nVirtAddr) || !b.U32(p + 16, s.nRawSize) ||
            !b.U32(p + 20, s.nRawPtr)) {
            return false;
        }
        const uint64_t nSize = std::max(s.nVirtSize, s.nRawSize);
        if (nRva >= s.nVirtAddr && nRva - static_cast<uint64_t>(s.nVirtAddr) < nSize) {
            nOff = static_cast<uint64_t>(s.nRawPtr) + (nRva - s.nVirtAddr);
            return true;
        }
    }
    return false;
}

// The first entry of a resource directory at nDir (an offset in the file), preferring id nWantId when
// it is not 0. Returns the entry's second word (offset to a subdirectory or data entry, with its high bit).
bool FirstEntry(const CBytes& b, uint64_t nDir, uint32_t nWantId, uint32_t& nTarget)
{
    uint16_t nNamed = 0, nIds = 0;
    if (!b.U16(nDir + 12, nNamed) || !b.U16(nDir + 14, nIds)) {
        return false;
    }
    const uint32_t nCount = static_cast<uint32_t>(nNamed) + nIds;
    if (nCount == 0 || nCount > kMaxDirEntries || !b.Has(nDir + 16, 8ull * nCount)) {
        return false;
    }
    for (uint32_t i = 0; i < nCount; ++i) {
        uint32_t nName = 0, nOff = 0;
        b.U32(nDir + 16 + 8ull * i, nName);
        b.U32(nDir + 20 + 8ull * i, nOff);
        if (nWantId == 0 || (!(nName & 0x80000000u) && nName == nWantId)) {
            nTarget = nOff;
            return true;
        }
    }
    return false;
}

} // namespace

std::string CPeFileVersion::Text() const
{
    return fmt::format("{}.{}.{}.{}", nFileVersionMS >> 16, nFileVersionMS & 0xFFFF, nFileVersionLS >> 16,
                       nFileVersionLS & 0xFFFF);
}

bool ReadPeVersion(std::string_view bytes, CPeFileVersion& ver, std::string& sError)
{
    const CBytes b(bytes);
    uint16_t nMz = 0;
    if (!b.U16(0, nMz) || nMz != 0x5A4D) {
        return Fail(sError, "not an executable (no MZ header)");
    }
    uint32_t nPe = 0, nSig = 0;
    if (!b.U32(0x3C, nPe) || !b.U32(nPe, nSig) || nSig != 0x00004550) {
        return Fail(sError, "not a PE image");
    }
    const uint64_t nCoff = static_cast<uint64_t>(nPe) + 4;
    uint16_t nSections = 0, nOptSize = 0, nMagic = 0;
    if (!b.U16(nCoff + 2, nSections) || !b.U16(nCoff + 16, nOptSize)) {
        return Fail(sError, "truncated COFF header");
    }
    const uint64_t nOpt = nCoff + 20;
    if (!b.U16(nOpt, nMagic)) {
        return Fail(sError, "truncated optional header");
    }
    uint64_t nDirs = 0;
    uint64_t nCountAt = 0;
    if (nMagic == 0x10B) {
        nCountAt = nOpt + 92;
        nDirs = nOpt + 96;
    } else if (nMagic == 0x20B) {
        nCountAt = nOpt + 108;
        nDirs = nOpt + 112;
    } else {
        return Fail(sError, "unknown optional header");
    }
    uint32_t nDirCount = 0, nResRva = 0, nResSize = 0;
    if (!b.U32(nCountAt, nDirCount) || nDirCount < 3 || nDirs + 3 * 8 > nOpt + nOptSize ||
        !b.U32(nDirs + 16, nResRva) || !b.U32(nDirs + 20, nResSize)) {
        return Fail(sError, "no resource directory");
    }
    if (nResRva == 0 || nResSize == 0) {
        return Fail(sError, "no resources");
    }
    const uint64_t nSecTable = nOpt + nOptSize;
    if (!b.Has(nSecTable, 40ull * nSections)) {
        return Fail(sError, "truncated section table");
    }
    uint64_t nRes = 0;
    if (!RvaToOffset(b, nSecTable, nSections, nResRva, nRes) || !b.Has(nRes, 16)) {
        return Fail(sError, "resource directory outside the file");
    }
    // Three levels: type (the version type), name and language (the first of each). Each step must lead
    // to a subdirectory, except the last, which must lead to a data entry; offsets are from nRes.
    uint32_t nEntry = 0;
    uint64_t nDir = nRes;
    for (int nLevel = 0; nLevel < 3; ++nLevel) {
        if (!FirstEntry(b, nDir, nLevel == 0 ? kVersionType : 0, nEntry)) {
            return Fail(sError, nLevel == 0 ? "no version resource" : "damaged resource directory");
        }
        const bool bSubdir = (nEntry & 0x80000000u) != 0;
        if (bSubdir != (nLevel < 2)) {
            return Fail(sError, "damaged resource directory");
        }
        nDir = nRes + (nEntry & 0x7FFFFFFFu);
        if (!b.Has(nDir, 16)) {
            return Fail(sError, "resource entry outside the file");
        }
    }
    uint32_t nDataRva = 0, nDataSize = 0;
    b.U32(nDir, nDataRva);
    b.U32(nDir + 4, nDataSize);
    uint64_t nData = 0;
    if (!RvaToOffset(b, nSecTable, nSections, nDataRva, nData) || !b.Has(nData, nDataSize)) {
        return Fail(sError, "version resource outside the file");
    }
    // VS_VERSIONINFO: wLength, wValueLength, wType, then the key (32 bytes with its NUL) and padding.
    const CBytes v(b.Span(nData, nDataSize));
    uint16_t nLength = 0, nValueLength = 0;
    static const char16_t s_szKey[] = u"VS_VERSION_INFO";
    if (!v.U16(0, nLength) || !v.U16(2, nValueLength) || !v.Has(6, sizeof s_szKey)) {
        return Fail(sError, "truncated version resource");
    }
    for (std::size_t i = 0; i < sizeof s_szKey / 2; ++i) {
        uint16_t c = 0;
        v.U16(6 + 2 * i, c);
        if (c != static_cast<uint16_t>(s_szKey[i])) {
            return Fail(sError, "not a version resource");
        }
    }
    const uint64_t nFixed = (6 + sizeof s_szKey + 3) & ~uint64_t{3};
    uint32_t nFixedSig = 0;
    if (nValueLength < 52 || !v.U32(nFixed, nFixedSig) || nFixedSig != kFixedSignature || !v.Has(nFixed, 52)) {
        return Fail(sError, "no fixed file information");
    }
    v.U32(nFixed + 8, ver.nFileVersionMS);
    v.U32(nFixed + 12, ver.nFileVersionLS);
    v.U32(nFixed + 16, ver.nProductVersionMS);
    v.U32(nFixed + 20, ver.nProductVersionLS);
    return true;
}

bool ReadPeVersionFile(const std::string& sPath, CPeFileVersion& ver, std::string& sError)
{
    const CUniqueFd fd(::open(sPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        sError = std::strerror(errno);
        return false;
    }
    struct stat st
    {
    };
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        sError = "not a regular file";
        return false;
    }
    std::string buf(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), kMaxPeBytes), '\0');
    std::size_t nGot = 0;
    while (nGot < buf.size()) {
        const ssize_t n = ::read(fd.Get(), buf.data() + nGot, buf.size() - nGot);
        if (n <= 0) {
            break;
        }
        nGot += static_cast<std::size_t>(n);
    }
    buf.resize(nGot);
    return ReadPeVersion(buf, ver, sError);
}

} // namespace zu
