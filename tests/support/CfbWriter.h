// A writer of compound files for the tests (version 3, 512-byte sectors, a mini stream for streams below
// 4096 bytes): a root storage with streams and storages below it, siblings chained by right links (a
// valid, if unbalanced, tree). The message reader's tests damage what it writes through the layout
// accessors; the indexing fixtures write a whole message with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zu::test {

// The sector numbers with a meaning of their own: a free sector, the end of a chain, a FAT sector.
inline constexpr uint32_t kCfbFree = 0xFFFFFFFF, kCfbEnd = 0xFFFFFFFE, kCfbFatSect = 0xFFFFFFFD;

// Writes nValue as nBytes little-endian bytes at s[nOffset] (s must be long enough).
void PutLe(std::string& s, size_t nOffset, uint64_t nValue, int nBytes);

// sAscii as UTF-16LE (each byte followed by a zero byte).
std::string Utf16(const std::string& sAscii);

class CCfbWriter
{
public:
    CCfbWriter() { m_arrNodes.push_back({"Root Entry", 5, "", {}}); }

    // A storage or a stream below nParent (0: the root); its entry number.
    int AddStorage(int nParent, const std::string& sName) { return Add(nParent, sName, 1, ""); }
    int AddStream(int nParent, const std::string& sName, const std::string& sData)
    {
        return Add(nParent, sName, 2, sData);
    }

    // The file; also fills the layout that the accessors below give.
    std::string Build();

    static size_t SectorOffset(uint32_t nSector) { return 512 + static_cast<size_t>(nSector) * 512; }
    size_t EntryOffset(size_t nEntry) const { return SectorOffset(m_nFirstDir) + nEntry * 128; }
    static size_t FatOffset(uint32_t nSector) { return SectorOffset(0) + 4 * nSector; } // first FAT sector
    uint32_t Start(int nEntry) const { return m_arrStart[static_cast<size_t>(nEntry)]; }

private:
    struct Node
    {
        std::string sName;
        int nType;
        std::string sData;
        std::vector<int> arrChildren;
    };
    int Add(int nParent, const std::string& sName, int nType, const std::string& sData);

    std::vector<Node> m_arrNodes;
    std::vector<uint32_t> m_arrRight;
    std::vector<uint32_t> m_arrStart;
    uint32_t m_nFirstDir = 0, m_nFirstMiniFat = 0;
};

} // namespace zu::test
