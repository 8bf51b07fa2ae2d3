// The compound file reader and the Outlook message layer on top of it.
#include "base/extract/COleMsgReader.h"

#include "base/extract/CRtfReader.h"
#include "base/extract/ZuExtractDetail.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <ctime>

using namespace zu::extract_detail;

namespace {

// Reads a compound file, a small file system of sectors inside one file, and turns the Outlook
// message it holds into plain text with a short header. Open must come first: it loads the FAT,
// then the directory found through it, then the mini FAT and mini stream that hold small streams.
// The other methods work on those tables: a property becomes a stream name, the name an entry of
// the directory tree, and the entry a chain of sectors to join. Damage that leaves something
// readable becomes a note, and ReadMessage puts these notes at the head of its message.
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr size_t kHeaderSize = 512;
constexpr size_t kEntrySize = 128;
constexpr size_t kMaxHeaderString = 64 * 1024; // subject, names and addresses are short

// The Le functions do no bounds check: the caller makes sure that the 2, 4 or 8 bytes at nOffset
// lie inside s.
uint16_t Le16(std::string_view s, size_t nOffset)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(s[nOffset]) | static_cast<unsigned char>(s[nOffset + 1])
                                                                              << 8);
}

uint32_t Le32(std::string_view s, size_t nOffset)
{
    return uint32_t(static_cast<unsigned char>(s[nOffset])) |
           uint32_t(static_cast<unsigned char>(s[nOffset + 1])) << 8 |
           uint32_t(static_cast<unsigned char>(s[nOffset + 2])) << 16 |
           uint32_t(static_cast<unsigned char>(s[nOffset + 3])) << 24;
}

uint64_t Le64(std::string_view s, size_t nOffset)
{
    return uint64_t(Le32(s, nOffset)) | uint64_t(Le32(s, nOffset + 4)) << 32;
}

// Independent of the locale; bytes from 0x80 up pass unchanged, so UTF-8 names compare byte for
// byte outside ASCII.
char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

bool StartsNoCase(std::string_view s, std::string_view sPrefix)
{
    return s.size() >= sPrefix.size() && EqualNoCase(s.substr(0, sPrefix.size()), sPrefix);
}

// One line of a header field: line breaks and tabs become blanks, surrounding blanks go.
std::string OneLine(std::string s)
{
    for (char& c : s) {
        if (c == '\r' || c == '\n' || c == '\t') {
            c = ' ';
        }
    }
    size_t nFirst = s.find_first_not_of(' ');
    if (nFirst == std::string::npos) {
        return "";
    }
    size_t nLast = s.find_last_not_of(' ');
    return s.substr(nFirst, nLast - nFirst + 1);
}

// The dictionary that compressed RTF starts with.
constexpr char kRtfPrefix[] = "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern "
                              "\\fscript \\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0"
                              "\\green0\\blue0\r\n\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
// DecompressRtf begins writing right behind this text, and references in the data count positions
// from its start, so one character more or less would garble the output. The -1 leaves out the
// terminating zero.
static_assert(sizeof(kRtfPrefix) - 1 == 207, "the compressed-RTF dictionary prefix is 207 bytes");

} // namespace

// Returns false with sError when there is no usable header, DIFAT chain, directory or root entry.
// Lesser damage only adds a note, so that the readable streams can still be used. The steps depend
// on each other: the directory is found through the FAT, and the mini stream through the root
// entry.
bool COleMsgReader::Open(std::string_view sData, std::string& sError)
{
    *this = COleMsgReader();
    m_sData = sData;
    if (sData.size() < kHeaderSize) {
        sError = "The file is too small for a compound file";
        return false;
    }
    if (sData.substr(0, 8) != std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
        sError = "The file is not a compound file";
        return false;
    }
    uint16_t nMajor = Le16(sData, 0x1A);
    uint16_t nSectorShift = Le16(sData, 0x1E);
    uint16_t nMiniShift = Le16(sData, 0x20);
    if (Le16(sData, 0x1C) != 0xFFFE || (nSectorShift != 9 && nSectorShift != 12) || nMiniShift != 6) {
        sError = "The compound file header is damaged";
        return false;
    }
    m_nSectorSize = 1u << nSectorShift;
    m_nMiniSectorSize = 1u << nMiniShift;
    uint32_t nCutoff = Le32(sData, 0x38);
    // A cutoff outside 512 to 65536 is replaced by 4096, because ReadStream picks the mini stream
    // or the full sectors by this number.
    m_nMiniCutoff = nCutoff >= 512 && nCutoff <= 65536 ? nCutoff : 4096;
    // The header takes the place of one sector and a partial last sector counts as one: 1600 bytes
    // in 512-byte sectors give 3, the last with 64 bytes. This count bounds the loops and tables
    // below by the real file size, whatever the header claims.
    m_nSectorCount =
        sData.size() > m_nSectorSize ? (sData.size() - m_nSectorSize + m_nSectorSize - 1) / m_nSectorSize : 0;
    const uint32_t nPerSector = m_nSectorSize / 4;

    // The FAT sectors: 109 in the header, the rest in the DIFAT chain.
    uint64_t nFatSectors = Le32(sData, 0x2C);
    if (nFatSectors > m_nSectorCount) {
        AddNote("The header counts more FAT sectors than the file holds");
        nFatSectors = m_nSectorCount;
    }
    std::vector<uint32_t> arrFatSectors;
    for (uint32_t k = 0; k < 109 && arrFatSectors.size() < nFatSectors; ++k) {
        arrFatSectors.push_back(Le32(sData, 0x4C + 4 * k));
    }
    uint32_t nDifat = Le32(sData, 0x44);
    std::vector<bool> arrDifatSeen(static_cast<size_t>(m_nSectorCount), false);
    // Each DIFAT sector holds FAT sector numbers and, in its last 4 bytes, the number of the next
    // DIFAT sector: 127 numbers and a link for 512-byte sectors. The seen list stops a chain that
    // returns to an earlier sector.
    while (arrFatSectors.size() < nFatSectors && nDifat != kEndOfChain) {
        if (nDifat >= m_nSectorCount || arrDifatSeen[nDifat]) {
            sError = nDifat >= m_nSectorCount ? "A DIFAT sector lies outside the file" : "The DIFAT chain loops";
            return false;
        }
        arrDifatSeen[nDifat] = true;
        std::string_view sSector = Sector(nDifat);
        for (uint32_t k = 0; k + 1 < nPerSector && arrFatSectors.size() < nFatSectors; ++k) {
            arrFatSectors.push_back(4 * k + 4 <= sSector.size() ? Le32(sSector, 4 * k) : 0xFFFFFFFF);
        }
        // A sector cut off by the end of the file has no link to read, so the chain ends there.
        nDifat = sSector.size() >= m_nSectorSize ? Le32(sSector, m_nSectorSize - 4) : kEndOfChain;
    }
    m_arrFat.reserve(arrFatSectors.size() * nPerSector);
    if (std::any_of(arrFatSectors.begin(), arrFatSectors.end(), [&](uint32_t n) { return n >= m_nSectorCount; })) {
        AddNote("The FAT lists sectors outside the file");
    }
    // Entry n of m_arrFat must describe sector n, so each listed sector adds exactly nPerSector
    // entries, even a missing one. With 512-byte sectors the second FAT sector covers sectors 128
    // to 255; leaving out the first would shift all of these links.
    for (uint32_t nSector : arrFatSectors) {
        std::string_view sSector = nSector < m_nSectorCount ? Sector(nSector) : std::string_view();
        for (uint32_t k = 0; k < nPerSector; ++k) {
            // A FAT sector outside the file reads as free sectors: chains through it then fail.
            m_arrFat.push_back(4 * k + 4 <= sSector.size() ? Le32(sSector, 4 * k) : 0xFFFFFFFF);
        }
    }

    // The directory.
    std::vector<uint32_t> arrDir;
    std::string sChainError;
    // Chain keeps the sectors it collected before a failure, so a damaged directory is still used
    // up to the break; only one with no sector at all is fatal.
    if (!Chain(Le32(sData, 0x30), m_arrFat, m_nSectorCount, arrDir, sChainError)) {
        if (arrDir.empty()) {
            sError = "The directory cannot be read: " + sChainError;
            return false;
        }
        AddNote("The directory chain is damaged: " + sChainError);
    }
    for (uint32_t nSector : arrDir) {
        std::string_view sSector = Sector(nSector);
        for (size_t nOff = 0; nOff + kEntrySize <= sSector.size(); nOff += kEntrySize) {
            CEntry e;
            // The stored length is in bytes and includes the two-byte terminator, which is
            // dropped: a ten-letter name has length 22 and 20 bytes are converted. The cap of 64
            // is the size of the name field.
            size_t nNameBytes = std::min<size_t>(Le16(sSector, nOff + 64), 64);
            if (nNameBytes >= 2) {
                e.sName = Utf16ToUtf8(sSector.substr(nOff, nNameBytes - 2), false);
            }
            e.nType = static_cast<uint8_t>(sSector[nOff + 66]);
            e.nLeft = Le32(sSector, nOff + 68);
            e.nRight = Le32(sSector, nOff + 72);
            e.nChild = Le32(sSector, nOff + 76);
            e.nStart = Le32(sSector, nOff + 116);
            e.nSize = Le64(sSector, nOff + 120);
            if (nMajor == 3) {
                e.nSize &= 0xFFFFFFFFu; // version 3 files leave the high half undefined
            }
            // Empty entries are kept too, because the left, right and child links are indexes into
            // this array.
            m_arrEntries.push_back(std::move(e));
        }
    }
    // From here on entry 0 is taken to be the root, by CheckTree, by the mini stream below and by
    // the message methods.
    if (m_arrEntries.empty() || m_arrEntries[0].nType != kTypeRoot) {
        sError = "The compound file has no root entry";
        return false;
    }
    CheckTree();

    // The mini FAT and the mini stream (the root entry's data). Damage here only affects small streams.
    std::vector<uint32_t> arrMiniFatSectors;
    if (Le32(sData, 0x3C) != kEndOfChain &&
        !Chain(Le32(sData, 0x3C), m_arrFat, m_nSectorCount, arrMiniFatSectors, sChainError)) {
        AddNote("The mini FAT chain is damaged: " + sChainError);
    }
    for (uint32_t nSector : arrMiniFatSectors) {
        std::string_view sSector = Sector(nSector);
        for (size_t nOff = 0; nOff + 4 <= sSector.size(); nOff += 4) {
            m_arrMiniFat.push_back(Le32(sSector, nOff));
        }
    }
    const CEntry& root = m_arrEntries[0];
    // The size in the entry may be wrong, so it is capped by the file's own size before it sets
    // the number of links.
    uint64_t nMiniSize = std::min<uint64_t>(root.nSize, sData.size());
    std::vector<uint32_t> arrMini;
    if (nMiniSize > 0 &&
        !Chain(root.nStart, m_arrFat, (nMiniSize + m_nSectorSize - 1) / m_nSectorSize, arrMini, sChainError)) {
        AddNote("The mini stream chain is damaged: " + sChainError);
    }
    for (uint32_t nSector : arrMini) {
        m_sMiniStream.append(Sector(nSector));
    }
    // Drops the unused tail of the last sector, so that a mini sector wholly beyond the root
    // entry's size is refused in ReadStream.
    if (m_sMiniStream.size() > nMiniSize) {
        m_sMiniStream.resize(static_cast<size_t>(nMiniSize));
    }
    return true;
}

// Sector 0 starts one sector into the file, behind the header: for 512-byte sectors, sector 2 is
// at 1536. The product is taken in 64 bits because a large sector number would wrap in 32. The
// view is shorter than a sector at the end of the file and empty beyond it.
std::string_view COleMsgReader::Sector(uint32_t nSector) const
{
    uint64_t nOffset = (uint64_t(nSector) + 1) * m_nSectorSize;
    if (nOffset >= m_sData.size()) {
        return {};
    }
    return m_sData.substr(static_cast<size_t>(nOffset), std::min<size_t>(m_nSectorSize, m_sData.size() - nOffset));
}

// Follows the links from nStart: with a table of {2, end, 1} and start 0 it collects 0, 2, 1. It
// is also true when nMaxLinks stops it, or when the chain ends before that many, so callers that
// need a length must check it. On false, arrOut holds the sectors before the break. arrOut is
// appended to, not cleared.
bool COleMsgReader::Chain(uint32_t nStart, const std::vector<uint32_t>& arrFat, uint64_t nMaxLinks,
                          std::vector<uint32_t>& arrOut, std::string& sError) const
{
    std::vector<bool> arrSeen(arrFat.size(), false);
    uint32_t nSector = nStart;
    while (nSector != kEndOfChain && arrOut.size() < nMaxLinks) {
        if (nSector >= arrFat.size()) {
            sError = fmt::format("sector {} is outside the allocation table", nSector);
            return false;
        }
        // A sector met twice means a loop, which would otherwise repeat the same data until
        // nMaxLinks is reached.
        if (arrSeen[nSector]) {
            sError = fmt::format("the sector chain loops at sector {}", nSector);
            return false;
        }
        arrSeen[nSector] = true;
        arrOut.push_back(nSector);
        nSector = arrFat[nSector];
    }
    return true;
}

const COleMsgReader::CEntry* COleMsgReader::Entry(uint32_t nId) const
{
    return nId < m_arrEntries.size() ? &m_arrEntries[nId] : nullptr;
}

// Lists the siblings of one storage, a binary tree linked by nLeft and nRight, in order: entry 5
// with left 3 and right 8 gives 3, 5, 8. It uses its own stack instead of recursion, so a long
// damaged tree cannot exhaust the call stack. arrSeen is the caller's and is marked here, which
// makes each entry appear once at most, also over several calls that share it.
std::vector<uint32_t> COleMsgReader::WalkSiblings(uint32_t nFirst, std::vector<bool>& arrSeen, bool& bDamaged) const
{
    std::vector<uint32_t> arrOut;
    std::vector<uint32_t> arrStack;
    uint32_t nCur = nFirst;
    auto usable = [&](uint32_t nId) {
        if (nId == kNoStream) {
            return false;
        }
        if (nId >= m_arrEntries.size() || arrSeen[nId]) {
            bDamaged = true;
            return false;
        }
        return true;
    };
    for (;;) {
        while (usable(nCur)) {
            arrSeen[nCur] = true;
            arrStack.push_back(nCur);
            nCur = m_arrEntries[nCur].nLeft;
        }
        if (arrStack.empty()) {
            break;
        }
        nCur = arrStack.back();
        arrStack.pop_back();
        // An empty entry is left out of the list, but its links are still followed, so entries
        // behind it stay reachable.
        if (m_arrEntries[nCur].nType != kTypeEmpty) {
            arrOut.push_back(nCur);
        } else {
            bDamaged = true;
        }
        nCur = m_arrEntries[nCur].nRight;
    }
    return arrOut;
}

std::vector<uint32_t> COleMsgReader::Children(uint32_t nStorage) const
{
    const CEntry* pStorage = Entry(nStorage);
    if (!pStorage || (pStorage->nType != kTypeStorage && pStorage->nType != kTypeRoot)) {
        return {};
    }
    std::vector<bool> arrSeen(m_arrEntries.size(), false);
    // Marking the storage itself keeps a damaged link back to it from listing it as its own child.
    arrSeen[nStorage] = true;
    bool bDamaged = false;
    // The damage flag is dropped here, since CheckTree has already noted such links during Open.
    return WalkSiblings(pStorage->nChild, arrSeen, bDamaged);
}

// Only reports: it walks all storages from the root with one shared arrSeen, so an entry reached
// from two places shows up as damage. Nothing is repaired or removed, and the later walks do their
// own checks.
void COleMsgReader::CheckTree()
{
    // Every entry reachable once from the root; streams have no children.
    std::vector<bool> arrSeen(m_arrEntries.size(), false);
    arrSeen[0] = true;
    bool bDamaged = false;
    std::vector<uint32_t> arrStorages = {0};
    while (!arrStorages.empty()) {
        uint32_t nStorage = arrStorages.back();
        arrStorages.pop_back();
        for (uint32_t nId : WalkSiblings(m_arrEntries[nStorage].nChild, arrSeen, bDamaged)) {
            const CEntry& e = m_arrEntries[nId];
            if (e.nType == kTypeStorage) {
                arrStorages.push_back(nId);
            } else if (e.nChild != kNoStream) {
                bDamaged = true;
            }
        }
    }
    if (bDamaged) {
        AddNote("The directory has links that loop or point nowhere");
    }
}

void COleMsgReader::AddNote(const std::string& sNote)
{
    m_sNotes += m_sNotes.empty() ? "" : "; ";
    m_sNotes += sNote;
}

// Compares the name with each child in turn rather than descending by the tree's sort order, so an
// entry in the wrong place is still found. Case is ignored for ASCII letters, and the first match
// wins.
uint32_t COleMsgReader::FindChild(uint32_t nStorage, std::string_view sName) const
{
    for (uint32_t nId : Children(nStorage)) {
        if (EqualNoCase(m_arrEntries[nId].sName, sName)) {
            return nId;
        }
    }
    return kNoStream;
}

// Reads at most nMax bytes; stopping at nMax is not an error. On false, sOut still holds what was
// read before the damage, and the property readers make use of it.
bool COleMsgReader::ReadStream(uint32_t nId, size_t nMax, std::string& sOut, std::string& sError) const
{
    sOut.clear();
    const CEntry* pEntry = Entry(nId);
    if (!pEntry || pEntry->nType != kTypeStream) {
        sError = "not a stream";
        return false;
    }
    uint64_t nWant = std::min<uint64_t>(pEntry->nSize, nMax);
    if (nWant == 0) {
        return true;
    }
    std::vector<uint32_t> arrChain;
    bool bOk;
    // The full size decides where a stream lives, not nWant: a stream of 10000 bytes read with an
    // nMax of 100 still lies in full sectors.
    if (pEntry->nSize < m_nMiniCutoff) {
        bOk =
            Chain(pEntry->nStart, m_arrMiniFat, (nWant + m_nMiniSectorSize - 1) / m_nMiniSectorSize, arrChain, sError);
        // Runs even if Chain failed, to keep the part before the break. For 100 bytes in 64-byte
        // mini sectors two are joined, and the 28 spare bytes are cut off below.
        for (uint32_t nMini : arrChain) {
            uint64_t nOffset = uint64_t(nMini) * m_nMiniSectorSize;
            if (nOffset >= m_sMiniStream.size()) {
                sError = fmt::format("mini sector {} is outside the mini stream", nMini);
                bOk = false;
                break;
            }
            sOut.append(std::string_view(m_sMiniStream).substr(static_cast<size_t>(nOffset), m_nMiniSectorSize));
        }
    } else {
        bOk = Chain(pEntry->nStart, m_arrFat, (nWant + m_nSectorSize - 1) / m_nSectorSize, arrChain, sError);
        for (uint32_t nSector : arrChain) {
            std::string_view sSector = Sector(nSector);
            if (sSector.empty()) {
                sError = fmt::format("sector {} lies outside the file", nSector);
                bOk = false;
                break;
            }
            sOut.append(sSector);
        }
    }
    if (sOut.size() > nWant) {
        sOut.resize(static_cast<size_t>(nWant));
    }
    // Chain also succeeds when the links end early, so the length is checked here. An earlier,
    // more exact error is left in place.
    if (bOk && sOut.size() < nWant) {
        sError = "the stream is shorter than its size";
        bOk = false;
    }
    return bOk;
}

// Tells a message from any other compound file by its property streams directly under the root.
bool COleMsgReader::HasMessageStreams() const
{
    for (uint32_t nId : Children(0)) {
        if (StartsNoCase(m_arrEntries[nId].sName, "__substg1.0_")) {
            return true;
        }
    }
    return false;
}

std::string COleMsgReader::ReadStringProperty(uint32_t nStorage, uint16_t nPropId, int nCodePage,
                                              std::string& sMessage) const
{
    return ReadStringPropertyMax(nStorage, nPropId, nCodePage, kMaxHeaderString, sMessage);
}

// The last four digits of the name give the form: 001F for UTF-16, tried first, and 001E for 8-bit
// text in nCodePage. Property 0x0037 is thus looked up as "__substg1.0_0037001F". A missing
// property gives "" without a message, while a damaged one adds a message and returns the part
// that could be read.
std::string COleMsgReader::ReadStringPropertyMax(uint32_t nStorage, uint16_t nPropId, int nCodePage, size_t nMax,
                                                 std::string& sMessage) const
{
    std::string sRaw, sError;
    uint32_t nId = FindChild(nStorage, fmt::format("__substg1.0_{:04X}001F", nPropId));
    bool bWide = nId != kNoStream;
    if (!bWide) {
        nId = FindChild(nStorage, fmt::format("__substg1.0_{:04X}001E", nPropId));
    }
    if (nId == kNoStream) {
        return "";
    }
    // nMax counts characters of the stored form, hence twice the bytes for UTF-16. The UTF-8
    // result can be longer than nMax, so ReadMessage cuts its text once more at the end.
    if (!ReadStream(nId, bWide ? 2 * nMax : nMax, sRaw, sError)) {
        sMessage += sMessage.empty() ? "" : "; ";
        sMessage += m_arrEntries[nId].sName + ": " + sError;
    }
    std::string sText;
    if (bWide) {
        sText = Utf16ToUtf8(sRaw, false);
    } else {
        const char* pszCharset = CharsetOfCodePage(nCodePage);
        // An unknown code page, or bytes that do not decode in it, fall back to windows-1252.
        if (!DecodeCharset(sRaw, pszCharset ? pszCharset : "windows-1252", sText)) {
            DecodeCharset(sRaw, "windows-1252", sText);
        }
    }
    while (!sText.empty() && sText.back() == '\0') {
        sText.pop_back();
    }
    return sText;
}

// True means that there are bytes to use, even if the stream was damaged and a message was added.
// A missing property returns false and leaves sOut as it was.
bool COleMsgReader::ReadBinaryProperty(uint32_t nStorage, uint16_t nPropId, size_t nMax, std::string& sOut,
                                       std::string& sMessage) const
{
    uint32_t nId = FindChild(nStorage, fmt::format("__substg1.0_{:04X}0102", nPropId));
    if (nId == kNoStream) {
        return false;
    }
    std::string sError;
    if (!ReadStream(nId, nMax, sOut, sError)) {
        sMessage += sMessage.empty() ? "" : "; ";
        sMessage += m_arrEntries[nId].sName + ": " + sError;
    }
    return !sOut.empty();
}

// Builds header lines, a blank line and the body. It is false only when the root holds no property
// streams; damage found later goes into sMessage, and the text is made from what remains.
bool COleMsgReader::ReadMessage(size_t nMaxText, std::string& sText, std::string& sMessage, bool& bCut) const
{
    sText.clear();
    bCut = false;
    sMessage = m_sNotes;
    if (!HasMessageStreams()) {
        sMessage += sMessage.empty() ? "" : "; ";
        sMessage += "The compound file holds no message properties";
        return false;
    }
    // Fixed-size properties: the code page of 8-bit strings and the dates.
    int nCodePage = 1252;
    uint64_t nFileTime = 0;
    uint32_t nProps = FindChild(0, "__properties_version1.0");
    std::string sProps, sError;
    if (nProps != kNoStream) {
        ReadStream(nProps, 1 << 20, sProps, sError);
        int nInternetCpid = 0, nMessageCp = 0;
        uint64_t nDelivery = 0;
        // Records of 16 bytes follow a 32-byte head, each with its tag at 0 and its value at 8: a
        // stream of 64 bytes has records at 32 and 48. An incomplete last record is skipped.
        for (size_t nOff = 32; nOff + 16 <= sProps.size(); nOff += 16) {
            uint32_t nTag = Le32(sProps, nOff);
            if (nTag == 0x3FFD0003) {
                nMessageCp = static_cast<int>(Le32(sProps, nOff + 8));
            } else if (nTag == 0x3FDE0003) {
                nInternetCpid = static_cast<int>(Le32(sProps, nOff + 8));
            } else if (nTag == 0x00390040) {
                nFileTime = Le64(sProps, nOff + 8);
            } else if (nTag == 0x0E060040) {
                nDelivery = Le64(sProps, nOff + 8);
            }
        }
        // A code page counts only if CharsetOfCodePage knows it, so an absent value or an odd
        // number passes the choice on to the next one. This must be settled before the first 8-bit
        // string is read.
        nCodePage = CharsetOfCodePage(nMessageCp)      ? nMessageCp
                    : CharsetOfCodePage(nInternetCpid) ? nInternetCpid
                                                       : 1252;
        if (!nFileTime) {
            nFileTime = nDelivery;
        }
    }
    // Reads a property of the message itself as one line, so that a line break inside a value
    // cannot look like a further header line.
    auto str = [&](uint16_t nId) { return OneLine(ReadStringProperty(0, nId, nCodePage, sMessage)); };
    std::string sSubject = str(0x0037);
    std::string sSenderName = str(0x0C1A);
    if (sSenderName.empty()) {
        sSenderName = str(0x0042);
    }
    std::string sSenderAddr = str(0x5D01);
    for (uint16_t nId : {uint16_t(0x0C1F), uint16_t(0x0065)}) {
        if (sSenderAddr.empty()) {
            sSenderAddr = str(nId);
        }
    }
    std::string sFrom = sSenderName;
    // The address stands in angle brackets behind the name, alone if there is no name, and is left
    // out if it only repeats the name.
    if (!sSenderAddr.empty() && sSenderAddr != sSenderName) {
        sFrom += sFrom.empty() ? sSenderAddr : " <" + sSenderAddr + ">";
    }
    std::string sAttachments;
    for (uint32_t nId : Children(0)) {
        const CEntry& e = m_arrEntries[nId];
        if (e.nType != kTypeStorage || !StartsNoCase(e.sName, "__attach_version1.0_")) {
            continue;
        }
        std::string sName;
        // The first of the three properties that gives a name wins; the later ones are not read
        // then.
        for (uint16_t nProp : {uint16_t(0x3707), uint16_t(0x3704), uint16_t(0x3001)}) {
            if (sName.empty()) {
                sName = OneLine(ReadStringProperty(nId, nProp, nCodePage, sMessage));
            }
        }
        if (!sName.empty()) {
            sAttachments += sAttachments.empty() ? sName : "; " + sName;
        }
    }

    std::string sHeader;
    auto line = [&](const char* pszLabel, const std::string& sValue) {
        if (!sValue.empty()) {
            sHeader += pszLabel;
            sHeader += sValue;
            sHeader.push_back('\n');
        }
    };
    line("Subject: ", sSubject);
    line("From: ", sFrom);
    line("To: ", str(0x0E04));
    line("Cc: ", str(0x0E03));
    line("Bcc: ", str(0x0E02));
    // The time counts 100-nanosecond steps from 1601, and this bound is the start of 1970. A
    // missing time (0) or an earlier one gets no line, and the unsigned subtraction below cannot
    // wrap. As an example, 116444736600000000 is 60 seconds later and gives "1970-01-01 00:01
    // UTC".
    if (nFileTime > 116444736000000000ULL) {
        time_t nUnix = static_cast<time_t>(nFileTime / 10000000ULL - 11644473600ULL);
        struct tm tmUtc;
        if (gmtime_r(&nUnix, &tmUtc)) {
            line("Date: ", fmt::format("{:04}-{:02}-{:02} {:02}:{:02} UTC", tmUtc.tm_year + 1900, tmUtc.tm_mon + 1,
                                       tmUtc.tm_mday, tmUtc.tm_hour, tmUtc.tm_min));
        }
    }
    line("Attachments: ", sAttachments);

    // The body: plain text, else the HTML body, else the compressed RTF body.
    std::string sBody = ReadStringPropertyMax(0, 0x1000, nCodePage, nMaxText, sMessage);
    if (IsBlank(sBody)) {
        std::string sHtml = ReadStringPropertyMax(0, 0x1013, nCodePage, nMaxText, sMessage);
        // The HTML body may be stored as a string or as raw bytes. Raw bytes go through
        // DecodeMarkup instead of the message's code page.
        if (sHtml.empty()) {
            std::string sBytes;
            if (ReadBinaryProperty(0, 0x1013, nMaxText, sBytes, sMessage)) {
                zu::CExtractResult decoded;
                DecodeMarkup(sBytes, true, false, decoded);
                sHtml = std::move(decoded.sText);
            }
        }
        sBody = HtmlToText(sHtml);
    }
    if (IsBlank(sBody)) {
        std::string sCompressed, sRtf;
        if (ReadBinaryProperty(0, 0x1009, nMaxText, sCompressed, sMessage)) {
            // A failed decompression is only reported: sRtf keeps the text unpacked before the
            // error, and the reader below still gets it.
            if (!DecompressRtf(sCompressed, nMaxText, sRtf, sError)) {
                sMessage += sMessage.empty() ? "" : "; ";
                sMessage += "Compressed RTF body: " + sError;
            }
            CRtfReader rtf;
            std::string sRtfNote;
            bool bRtfCut = false;
            rtf.Read(sRtf, nMaxText, sBody, sRtfNote, bRtfCut);
        }
    }
    sText = sHeader;
    if (!IsBlank(sBody)) {
        sText.push_back('\n');
        sText += sBody;
    }
    // The parts were limited one by one, so header and body together can still exceed nMaxText.
    if (sText.size() > nMaxText) {
        bCut = true;
        sText.resize(nMaxText);
    }
    return true;
}

// Unpacks by copying from a 4096-byte ring of recent output that starts out filled with
// kRtfPrefix. Output stops at nMax or at the raw size in the header, whichever is smaller. On
// false, sOut may hold the part unpacked so far.
bool COleMsgReader::DecompressRtf(std::string_view sIn, size_t nMax, std::string& sOut, std::string& sError)
{
    sOut.clear();
    if (sIn.size() < 16) {
        sError = "the compressed RTF header is cut short";
        return false;
    }
    uint32_t nCompSize = Le32(sIn, 0);
    uint32_t nRawSize = Le32(sIn, 4);
    uint32_t nType = Le32(sIn, 8);
    size_t nTarget = std::min<size_t>(nRawSize, nMax);
    if (nType == 0x414C454D) { // "MELA": stored
        sOut.assign(sIn.substr(16, nTarget));
        return true;
    }
    if (nType != 0x75465A4C) { // "LZFu"
        sError = "unknown RTF compression";
        return false;
    }
    unsigned char dict[4096] = {};
    std::memcpy(dict, kRtfPrefix, sizeof(kRtfPrefix) - 1);
    size_t nWrite = sizeof(kRtfPrefix) - 1;
    // The compressed size does not count its own 4-byte field: a value of 50 ends the data at byte
    // 54. The sum is made in size_t so that a huge value does not wrap, and the real input length
    // caps it.
    size_t nEnd = std::min<size_t>(sIn.size(), size_t(nCompSize) + 4);
    size_t p = 16;
    // The reserve is capped at 1 MB, because the raw size comes from the file and may be far too
    // large.
    sOut.reserve(std::min<size_t>(nTarget, 1 << 20));
    while (p < nEnd && sOut.size() < nTarget) {
        auto nFlags = static_cast<unsigned char>(sIn[p++]);
        // One flag byte describes up to eight items, lowest bit first: 1 is a two-byte reference
        // into the ring, 0 a literal byte.
        for (int nBit = 0; nBit < 8 && p < nEnd && sOut.size() < nTarget; ++nBit) {
            if (nFlags & (1u << nBit)) {
                if (p + 2 > nEnd) {
                    sError = "the compressed RTF is cut short";
                    return false;
                }
                unsigned nRef =
                    unsigned(static_cast<unsigned char>(sIn[p])) << 8 | static_cast<unsigned char>(sIn[p + 1]);
                p += 2;
                // The upper 12 bits are a position in the ring, the lower 4 the length less 2.
                // Bytes 00 13 mean position 1 and length 5, which in the fresh ring is "\rtf1".
                size_t nOffset = nRef >> 4;
                size_t nLen = (nRef & 15) + 2;
                if (nOffset == nWrite) {
                    return true; // the end mark
                }
                // Must go byte by byte, since a reference may run into bytes it writes itself:
                // position 299 with nWrite at 300 and length 4 repeats the last byte four times.
                // The mask of 4095 wraps both positions at the end of the ring.
                for (size_t k = 0; k < nLen && sOut.size() < nTarget; ++k) {
                    unsigned char c = dict[(nOffset + k) & 4095];
                    sOut.push_back(static_cast<char>(c));
                    dict[nWrite] = c;
                    nWrite = (nWrite + 1) & 4095;
                }
            } else {
                unsigned char c = static_cast<unsigned char>(sIn[p++]);
                sOut.push_back(static_cast<char>(c));
                dict[nWrite] = c;
                nWrite = (nWrite + 1) & 4095;
            }
        }
    }
    return true;
}
