// The compound-file writer of the tests (see CfbWriter.h).
#include "support/CfbWriter.h"

namespace zu::test {
namespace {

// Builds a compound file as one in-memory string from a tree of entries. Add records nodes, and
// parent and sibling links are kept as entry numbers. Build then works in two passes: it first
// sizes all regions and assigns their sector chains, then writes header, FAT, directory, mini FAT
// and stream data at the offsets that follow. The start sectors and the first directory sector
// stay in members, so EntryOffset and Start describe the file only after Build has run, and only
// until the next Add.
constexpr uint32_t kFree = kCfbFree, kEnd = kCfbEnd, kFatSect = kCfbFatSect;

} // namespace

// Writes the lowest byte first: 4096 in four bytes becomes 00 10 00 00. nBytes may be at most 8,
// since a larger shift would exceed the width of nValue.
void PutLe(std::string& s, size_t nOffset, uint64_t nValue, int nBytes)
{
    for (int k = 0; k < nBytes; ++k) {
        s[nOffset + static_cast<size_t>(k)] = static_cast<char>((nValue >> (8 * k)) & 0xFF);
    }
}

std::string Utf16(const std::string& sAscii)
{
    std::string s;
    for (char c : sAscii) {
        s.push_back(c);
        s.push_back('\0');
    }
    return s;
}

std::string CCfbWriter::Build()
{
    const size_t nEntries = m_arrNodes.size();
    const uint32_t nDirSectors = static_cast<uint32_t>((nEntries * 128 + 511) / 512);
    std::string sMini;
    std::vector<uint32_t> arrMiniFat;
    m_arrStart.assign(nEntries, kEnd);
    std::vector<uint32_t> arrBigSectors(nEntries, 0);
    for (size_t i = 1; i < nEntries; ++i) {
        const Node& n = m_arrNodes[i];
        if (n.nType != 2 || n.sData.empty()) {
            continue;
        }
        // The limit matches the cutoff written at header offset 0x38. A 100-byte stream takes two
        // 64-byte mini sectors and is padded to 128 bytes, while one of exactly 4096 bytes takes
        // eight ordinary sectors.
        if (n.sData.size() < 4096) {
            uint32_t nFirst = static_cast<uint32_t>(sMini.size() / 64);
            uint32_t nCount = static_cast<uint32_t>((n.sData.size() + 63) / 64);
            for (uint32_t k = 0; k < nCount; ++k) {
                arrMiniFat.push_back(k + 1 < nCount ? nFirst + k + 1 : kEnd);
            }
            m_arrStart[i] = nFirst;
            sMini += n.sData;
            sMini.resize(static_cast<size_t>(nFirst + nCount) * 64, '\0');
        } else {
            arrBigSectors[i] = static_cast<uint32_t>((n.sData.size() + 511) / 512);
        }
    }
    const uint32_t nMiniFatSectors = static_cast<uint32_t>((arrMiniFat.size() * 4 + 511) / 512);
    const uint32_t nMiniStreamSectors = static_cast<uint32_t>((sMini.size() + 511) / 512);
    uint32_t nOther = nDirSectors + nMiniFatSectors + nMiniStreamSectors;
    for (uint32_t n : arrBigSectors) {
        nOther += n;
    }
    uint32_t nFat = 1;
    // The FAT has to describe its own sectors too, 128 entries to a sector. With 127 other sectors
    // one FAT sector is enough (128 entries for 128 sectors); with 128 it takes two.
    while (nFat * 128 < nFat + nOther) {
        ++nFat;
    }
    const uint32_t nTotal = nFat + nOther;
    std::vector<uint32_t> arrFat(nFat * 128, kFree);
    uint32_t nNext = 0;
    // Hands out the next nCount consecutive sectors and links them. With nNext at 5, chain(3)
    // writes 5 to 6, 6 to 7 and 7 to the end mark, and returns 5. A count of zero takes nothing
    // and returns the end mark.
    auto chain = [&](uint32_t nCount) {
        uint32_t nFirst = nNext;
        for (uint32_t k = 0; k < nCount; ++k) {
            arrFat[nNext] = k + 1 < nCount ? nNext + 1 : kEnd;
            ++nNext;
        }
        return nCount ? nFirst : kEnd;
    };
    // The FAT takes sectors 0 to nFat - 1 before any chain is made, because FatOffset and the
    // header's sector list both count on it starting at sector 0.
    for (uint32_t k = 0; k < nFat; ++k) {
        arrFat[nNext++] = kFatSect;
    }
    m_nFirstDir = chain(nDirSectors);
    m_nFirstMiniFat = chain(nMiniFatSectors);
    uint32_t nMiniStreamStart = chain(nMiniStreamSectors);
    for (size_t i = 1; i < nEntries; ++i) {
        if (arrBigSectors[i]) {
            m_arrStart[i] = chain(arrBigSectors[i]);
        }
    }
    // The root entry has no data of its own; its start and size fields describe the mini stream.
    m_arrStart[0] = nMiniStreamStart;

    std::string s(512 + static_cast<size_t>(nTotal) * 512, '\0');
    s.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    PutLe(s, 0x18, 0x3E, 2);
    PutLe(s, 0x1A, 3, 2);
    PutLe(s, 0x1C, 0xFFFE, 2);
    PutLe(s, 0x1E, 9, 2);
    PutLe(s, 0x20, 6, 2);
    PutLe(s, 0x2C, nFat, 4);
    PutLe(s, 0x30, m_nFirstDir, 4);
    PutLe(s, 0x38, 4096, 4);
    PutLe(s, 0x3C, nMiniFatSectors ? m_nFirstMiniFat : kEnd, 4);
    PutLe(s, 0x40, nMiniFatSectors, 4);
    PutLe(s, 0x44, kEnd, 4);
    for (uint32_t k = 0; k < 109; ++k) {
        PutLe(s, 0x4C + 4 * k, k < nFat ? k : kFree, 4);
    }
    for (size_t k = 0; k < arrFat.size(); ++k) {
        PutLe(s, SectorOffset(0) + 4 * k, arrFat[k], 4);
    }
    for (size_t i = 0; i < nEntries; ++i) {
        const Node& n = m_arrNodes[i];
        size_t nOff = EntryOffset(i);
        std::string sName = Utf16(n.sName);
        s.replace(nOff, sName.size(), sName);
        // The length counts bytes and includes the two-byte terminator: "Root Entry" gives 22. The
        // size field follows 64 bytes after the name's start, so a name may have at most 31
        // characters.
        PutLe(s, nOff + 64, sName.size() + 2, 2);
        s[nOff + 66] = static_cast<char>(n.nType);
        s[nOff + 67] = 1;
        PutLe(s, nOff + 68, kFree, 4);
        PutLe(s, nOff + 72, m_arrRight.size() > i ? m_arrRight[i] : kFree, 4);
        PutLe(s, nOff + 76, n.arrChildren.empty() ? kFree : static_cast<uint32_t>(n.arrChildren[0]), 4);
        PutLe(s, nOff + 116, m_arrStart[i], 4);
        PutLe(s, nOff + 120, i == 0 ? sMini.size() : n.sData.size(), 8);
    }
    for (size_t k = 0; k < arrMiniFat.size(); ++k) {
        PutLe(s, SectorOffset(m_nFirstMiniFat) + 4 * k, arrMiniFat[k], 4);
    }
    if (!sMini.empty()) {
        s.replace(SectorOffset(nMiniStreamStart), sMini.size(), sMini);
    }
    for (size_t i = 1; i < nEntries; ++i) {
        if (arrBigSectors[i]) {
            s.replace(SectorOffset(m_arrStart[i]), m_arrNodes[i].sData.size(), m_arrNodes[i].sData);
        }
    }
    return s;
}

int CCfbWriter::Add(int nParent, const std::string& sName, int nType, const std::string& sData)
{
    int nId = static_cast<int>(m_arrNodes.size());
    m_arrNodes.push_back({sName, nType, sData, {}});
    // This reference is taken after the push_back, which may move the nodes and would leave an
    // earlier one dangling. nParent must be an existing entry number.
    std::vector<int>& arrSiblings = m_arrNodes[static_cast<size_t>(nParent)].arrChildren;
    // Siblings as a chain of right links: a valid (if unbalanced) tree.
    if (!arrSiblings.empty()) {
        m_arrRight.resize(m_arrNodes.size(), kFree);
        m_arrRight[static_cast<size_t>(arrSiblings.back())] = static_cast<uint32_t>(nId);
    }
    arrSiblings.push_back(nId);
    m_arrRight.resize(m_arrNodes.size(), kFree);
    return nId;
}

} // namespace zu::test
