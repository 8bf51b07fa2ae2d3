// Archives and zip-based documents through libarchive: the member names of any archive (loaders 801 and
// 804), and the XML parts of Docx (800), OpenDocument (802) and Apple Pages (803) files, with Apple's
// snappy-chunked IWA streams decoded here. Every read is bounded: members are decompressed up to the
// expanded bound, and an archive listing stops before skipping members would decompress past its bound.
#include "base/extract/ZuExtractDetail.h"

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>
#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace zu::extract_detail {

namespace {

// The decompression filters built into libarchive. A filter that libarchive lacks would be run as an
// external program (lrzip, lzop, grzip are never built in); worker threads must not start programs, so
// only the filters that register without that fallback are used. Probed once (a function-local static).
const std::vector<int (*)(archive*)>& BuiltInFilters()
{
    static const std::vector<int (*)(archive*)> s_arrFilters = [] {
        std::vector<int (*)(archive*)> arr;
        int (*const kCandidates[])(archive*) = {archive_read_support_filter_gzip, archive_read_support_filter_bzip2,
                                                archive_read_support_filter_xz,   archive_read_support_filter_lzma,
                                                archive_read_support_filter_lzip, archive_read_support_filter_zstd,
                                                archive_read_support_filter_lz4,  archive_read_support_filter_compress,
                                                archive_read_support_filter_uu,   archive_read_support_filter_rpm};
        for (auto fn : kCandidates) {
            archive* a = archive_read_new();
            if (a && fn(a) == ARCHIVE_OK) {
                arr.push_back(fn);
            }
            if (a) {
                archive_read_free(a);
            }
        }
        return arr;
    }();
    return s_arrFilters;
}

// libarchive callbacks over a CSource: pread on the file, or slices of the buffer.
struct CArchiveIo
{
    const CSource* pSrc = nullptr;
    int64_t nPos = 0;
    std::vector<char> buf;
};

la_ssize_t IoRead(archive* a, void* pData, const void** ppBuf)
{
    auto* pIo = static_cast<CArchiveIo*>(pData);
    const CSource& src = *pIo->pSrc;
    if (pIo->nPos >= src.nSize) {
        return 0;
    }
    if (src.InMemory()) {
        int64_t n = std::min<int64_t>(src.nSize - pIo->nPos, 1 << 20);
        *ppBuf = src.sMem.data() + pIo->nPos;
        pIo->nPos += n;
        return static_cast<la_ssize_t>(n);
    }
    ssize_t r;
    do {
        r = pread(src.nFd, pIo->buf.data(), pIo->buf.size(), pIo->nPos);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        archive_set_error(a, errno, "Read error: %s", std::strerror(errno));
        return -1;
    }
    pIo->nPos += r;
    *ppBuf = pIo->buf.data();
    return r;
}

la_int64_t IoSkip(archive*, void* pData, la_int64_t nRequest)
{
    auto* pIo = static_cast<CArchiveIo*>(pData);
    int64_t n = std::clamp<int64_t>(nRequest, 0, std::max<int64_t>(pIo->pSrc->nSize - pIo->nPos, 0));
    pIo->nPos += n;
    return n;
}

la_int64_t IoSeek(archive*, void* pData, la_int64_t nOffset, int nWhence)
{
    auto* pIo = static_cast<CArchiveIo*>(pData);
    int64_t nBase = nWhence == SEEK_SET ? 0 : nWhence == SEEK_CUR ? pIo->nPos : pIo->pSrc->nSize;
    int64_t nNew = nBase + nOffset;
    if (nNew < 0) {
        return ARCHIVE_FATAL;
    }
    pIo->nPos = std::min<int64_t>(nNew, pIo->pSrc->nSize);
    return pIo->nPos;
}

// The formats a reader accepts: any archive, zip only (the zip-based documents), or one compressed stream.
enum class EFormats
{
    Archives,
    Zip,
    Raw
};

// One libarchive reader over a source, freed with the object.
class CArchiveReader
{
public:
    explicit CArchiveReader(const CSource& src)
    {
        m_io.pSrc = &src;
        if (!src.InMemory()) {
            m_io.buf.resize(64 * 1024);
        }
    }
    ~CArchiveReader()
    {
        if (m_pArchive) {
            archive_read_free(m_pArchive);
        }
    }
    CArchiveReader(const CArchiveReader&) = delete;
    CArchiveReader& operator=(const CArchiveReader&) = delete;

    bool Open(EFormats eFormats)
    {
        m_pArchive = archive_read_new();
        if (!m_pArchive) {
            return false;
        }
        for (auto fn : BuiltInFilters()) {
            fn(m_pArchive);
        }
        switch (eFormats) {
        case EFormats::Raw:
            archive_read_support_format_raw(m_pArchive);
            break;
        case EFormats::Zip:
            archive_read_support_format_zip(m_pArchive);
            break;
        case EFormats::Archives:
            // Every archive format but mtree, whose entries name files on this machine that reading their
            // data would open (a FIFO among them), and raw, which is any file at all.
            for (auto fn :
                 {archive_read_support_format_7zip, archive_read_support_format_ar, archive_read_support_format_cab,
                  archive_read_support_format_cpio, archive_read_support_format_empty,
                  archive_read_support_format_iso9660, archive_read_support_format_lha, archive_read_support_format_rar,
                  archive_read_support_format_rar5, archive_read_support_format_tar, archive_read_support_format_warc,
                  archive_read_support_format_xar, archive_read_support_format_zip}) {
                fn(m_pArchive);
            }
            break;
        }
        archive_read_set_read_callback(m_pArchive, IoRead);
        archive_read_set_skip_callback(m_pArchive, IoSkip);
        archive_read_set_seek_callback(m_pArchive, IoSeek);
        archive_read_set_callback_data(m_pArchive, &m_io);
        return archive_read_open1(m_pArchive) == ARCHIVE_OK;
    }
    archive* Get() const { return m_pArchive; }
    std::string Error() const
    {
        const char* psz = m_pArchive ? archive_error_string(m_pArchive) : nullptr;
        return psz && *psz ? psz : "unknown error";
    }

private:
    CArchiveIo m_io;
    archive* m_pArchive = nullptr;
};

// The name of an entry as UTF-8 without line breaks. Names that libarchive cannot convert come as raw
// bytes: kept when they are UTF-8, else read in the zip's code page 437 or in Windows-1252.
std::string EntryName(archive* a, archive_entry* pEntry)
{
    std::string sName;
    const char* psz = archive_entry_pathname_utf8(pEntry);
    if (psz) {
        sName = psz;
    } else if ((psz = archive_entry_pathname(pEntry)) != nullptr) {
        CExtractResult tmp;
        DecodeTextImpl(psz, false, (archive_format(a) & 0xFF0000) == ARCHIVE_FORMAT_ZIP ? "ibm-437" : nullptr, tmp);
        sName = tmp.sText;
    }
    for (char& c : sName) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return sName;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char ca = a[i], cb = b[i];
        ca = (ca >= 'A' && ca <= 'Z') ? static_cast<char>(ca + 32) : ca;
        cb = (cb >= 'A' && cb <= 'Z') ? static_cast<char>(cb + 32) : cb;
        if (ca != cb) {
            return false;
        }
    }
    return true;
}

// The file's name without a compression suffix: what a lone compressed file holds.
std::string StripCompressionSuffix(const std::string& sName)
{
    std::string sBase = sName.substr(sName.find_last_of('/') + 1);
    static constexpr const char* kSuffixes[] = {".gz", ".bz2", ".xz", ".lzma", ".lz", ".zst", ".lz4", ".Z", ".uu"};
    for (const char* psz : kSuffixes) {
        size_t n = std::strlen(psz);
        if (sBase.size() > n && EqualNoCase(std::string_view(sBase).substr(sBase.size() - n), psz)) {
            return sBase.substr(0, sBase.size() - n);
        }
    }
    return sBase.empty() ? "data" : sBase;
}

// Reads the rest of the current entry's data without keeping it; adds the bytes to nPassed and stops once
// nPassed exceeds nBound. False when the bound stopped it.
bool PassEntryData(archive* a, CContext& ctx, int64_t& nPassed, int64_t nBound)
{
    const void* p;
    size_t n;
    la_int64_t nOffset;
    for (;;) {
        int r = archive_read_data_block(a, &p, &n, &nOffset);
        if (r == ARCHIVE_EOF || r < ARCHIVE_WARN) {
            return true; // a damaged or encrypted member: the next header tells whether listing goes on
        }
        nPassed += static_cast<int64_t>(n);
        if (nPassed > nBound || ctx.Canceled()) {
            return false;
        }
    }
}

// A wanted member of a zip-based document.
struct CMember
{
    CMember(const char* pszName) : sName(pszName) {}
    std::string sName;
    std::string sData;
    bool bFound = false;
    bool bCut = false;  // its data passed the bound and was cut
    std::string sError; // a read error (damaged, encrypted)
};

// Reads the wanted members of the archive, all together at most nCap bytes. False with sError when the
// source is no archive that libarchive reads.
bool ReadMembers(const CSource& src, CContext& ctx, std::vector<CMember>& arrMembers, std::string& sError)
{
    CArchiveReader reader(src);
    if (!reader.Open(EFormats::Zip)) {
        sError = reader.Error();
        return false;
    }
    archive* a = reader.Get();
    int64_t nLeft = ctx.MaxExpanded();
    size_t nFound = 0;
    bool bAnyHeader = false;
    std::vector<char> buf(64 * 1024);
    while (nFound < arrMembers.size()) {
        if (ctx.Canceled()) {
            ctx.NoteCanceled();
            break;
        }
        archive_entry* pEntry;
        int r = archive_read_next_header(a, &pEntry);
        if (r == ARCHIVE_EOF) {
            break;
        }
        if (r < ARCHIVE_WARN) {
            if (!bAnyHeader) {
                sError = reader.Error();
                return false;
            }
            ctx.AddMessage("The archive is damaged: " + reader.Error());
            break;
        }
        bAnyHeader = true;
        std::string sName = EntryName(a, pEntry);
        while (sName.rfind("./", 0) == 0) {
            sName.erase(0, 2);
        }
        auto it = std::find_if(arrMembers.begin(), arrMembers.end(),
                               [&](const CMember& m) { return !m.bFound && EqualNoCase(m.sName, sName); });
        if (it == arrMembers.end()) {
            continue;
        }
        it->bFound = true;
        ++nFound;
        for (;;) {
            la_ssize_t nRead = archive_read_data(a, buf.data(), buf.size());
            if (nRead < 0) {
                it->sError = reader.Error();
                break;
            }
            if (nRead == 0) {
                break;
            }
            if (static_cast<int64_t>(nRead) > nLeft) {
                it->sData.append(buf.data(), static_cast<size_t>(nLeft));
                nLeft = 0;
                it->bCut = true;
                break;
            }
            it->sData.append(buf.data(), static_cast<size_t>(nRead));
            nLeft -= nRead;
            if (ctx.Canceled()) {
                break;
            }
        }
        if (nLeft == 0) {
            break;
        }
    }
    return true;
}

// Notes a member's read error or cut in the result.
void NoteMember(CContext& ctx, const CMember& m)
{
    if (!m.sError.empty()) {
        ctx.AddMessage(m.sName + ": " + m.sError);
    }
    if (m.bCut) {
        ctx.Out().bPartial = true;
        ctx.AddMessage(fmt::format("{} expands beyond {} bytes; the text is cut", m.sName, ctx.MaxExpanded()));
    }
}

// Decompresses a gzip (or other filter) stream held in memory, at most nCap bytes.
bool DecompressBuffer(std::string_view sIn, int64_t nCap, std::string& sOut, bool& bCut, std::string& sError)
{
    CSource src;
    src.sMem = sIn;
    src.nSize = static_cast<int64_t>(sIn.size());
    CArchiveReader reader(src);
    archive_entry* pEntry;
    if (!reader.Open(EFormats::Raw) || archive_read_next_header(reader.Get(), &pEntry) != ARCHIVE_OK) {
        sError = reader.Error();
        return false;
    }
    std::vector<char> buf(64 * 1024);
    for (;;) {
        la_ssize_t n = archive_read_data(reader.Get(), buf.data(), buf.size());
        if (n < 0) {
            sError = reader.Error();
            return !sOut.empty();
        }
        if (n == 0) {
            return true;
        }
        if (static_cast<int64_t>(sOut.size()) + n > nCap) {
            sOut.append(buf.data(), static_cast<size_t>(nCap - static_cast<int64_t>(sOut.size())));
            bCut = true;
            return true;
        }
        sOut.append(buf.data(), static_cast<size_t>(n));
    }
}

uint64_t ReadVarint(std::string_view s, size_t& i, bool& bOk)
{
    uint64_t nValue = 0;
    for (int nShift = 0; nShift < 64; nShift += 7) {
        if (i >= s.size()) {
            bOk = false;
            return 0;
        }
        auto b = static_cast<unsigned char>(s[i++]);
        nValue |= uint64_t(b & 0x7F) << nShift;
        if (!(b & 0x80)) {
            bOk = true;
            return nValue;
        }
    }
    bOk = false;
    return 0;
}

// Decodes one raw snappy block (no framing), appending to sOut while it stays within nCap.
bool DecodeSnappyBlock(std::string_view s, size_t nCap, std::string& sOut, bool& bCut, std::string& sError)
{
    size_t i = 0;
    bool bOk;
    uint64_t nLength = ReadVarint(s, i, bOk);
    if (!bOk || nLength > 0xFFFFFFFFu) {
        sError = "bad snappy length";
        return false;
    }
    size_t nStart = sOut.size();
    size_t nTarget = nStart + static_cast<size_t>(nLength);
    if (nTarget > nCap) {
        nTarget = nCap;
        bCut = true;
    }
    auto le = [&](size_t nBytes) {
        uint32_t v = 0;
        for (size_t k = 0; k < nBytes; ++k) {
            v |= uint32_t(static_cast<unsigned char>(s[i + k])) << (8 * k);
        }
        i += nBytes;
        return v;
    };
    while (i < s.size() && sOut.size() < nTarget) {
        auto nTag = static_cast<unsigned char>(s[i++]);
        size_t nLen;
        size_t nOffset = 0;
        switch (nTag & 3) {
        case 0: {
            nLen = nTag >> 2;
            if (nLen >= 60) {
                size_t nBytes = nLen - 59;
                if (i + nBytes > s.size()) {
                    sError = "snappy data cut short";
                    return false;
                }
                nLen = le(nBytes);
            }
            nLen += 1;
            if (nLen > s.size() - i) {
                sError = "snappy data cut short";
                return false;
            }
            sOut.append(s.substr(i, std::min(nLen, nTarget - sOut.size())));
            i += nLen;
            continue;
        }
        case 1:
            if (i >= s.size()) {
                sError = "snappy data cut short";
                return false;
            }
            nLen = 4 + ((nTag >> 2) & 7);
            nOffset = (size_t(nTag >> 5) << 8) | static_cast<unsigned char>(s[i++]);
            break;
        case 2:
            if (i + 2 > s.size()) {
                sError = "snappy data cut short";
                return false;
            }
            nLen = 1 + (nTag >> 2);
            nOffset = le(2);
            break;
        default:
            if (i + 4 > s.size()) {
                sError = "snappy data cut short";
                return false;
            }
            nLen = 1 + (nTag >> 2);
            nOffset = le(4);
            break;
        }
        if (nOffset == 0 || nOffset > sOut.size() - nStart) {
            sError = "bad snappy copy offset";
            return false;
        }
        for (size_t k = 0; k < nLen && sOut.size() < nTarget; ++k) {
            sOut.push_back(sOut[sOut.size() - nOffset]); // copies may overlap their own output
        }
    }
    return true;
}

bool LooksLikeText(std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t i = 0, nChars = 0;
    bool bLetter = false;
    while (i < s.size()) {
        char32_t c;
        int nLen = DecodeUtf8Char(p + i, s.size() - i, c);
        if (nLen <= 0 || (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0xFFFD) {
            return false;
        }
        bLetter |= (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0xC0;
        ++nChars;
        i += static_cast<size_t>(nLen);
    }
    return nChars >= 2 && bLetter;
}

} // namespace

bool DecodeIwa(std::string_view sIn, size_t nCap, std::string& sOut, bool& bCut, std::string& sError)
{
    size_t i = 0;
    while (i < sIn.size()) {
        if (sIn.size() - i < 4) {
            sError = "IWA chunk header cut short";
            return !sOut.empty();
        }
        if (sIn[i] != 0) {
            sError = "not an IWA chunk";
            return !sOut.empty();
        }
        size_t nLen = size_t(static_cast<unsigned char>(sIn[i + 1])) |
                      size_t(static_cast<unsigned char>(sIn[i + 2])) << 8 |
                      size_t(static_cast<unsigned char>(sIn[i + 3])) << 16;
        i += 4;
        if (nLen > sIn.size() - i) {
            sError = "IWA chunk cut short";
            nLen = sIn.size() - i;
        }
        if (!DecodeSnappyBlock(sIn.substr(i, nLen), nCap, sOut, bCut, sError)) {
            return !sOut.empty();
        }
        i += nLen;
        if (bCut) {
            break;
        }
    }
    return true;
}

std::string IwaStrings(std::string_view s, size_t nCap)
{
    // Protobuf strings are length-delimited fields: a tag with wire type 2, a varint length, the bytes.
    // Every place that reads as such a field and holds printable UTF-8 with a letter is taken as text.
    std::string sOut;
    size_t i = 0;
    while (i < s.size() && sOut.size() < nCap) {
        size_t k = i;
        bool bOk;
        uint64_t nTag = ReadVarint(s, k, bOk);
        if (bOk && k - i <= 3 && (nTag & 7) == 2 && (nTag >> 3) > 0) {
            uint64_t nLen = ReadVarint(s, k, bOk);
            if (bOk && nLen >= 2 && nLen <= s.size() - k) {
                std::string_view sValue = s.substr(k, static_cast<size_t>(nLen));
                if (LooksLikeText(sValue)) {
                    sOut.append(sValue);
                    sOut.push_back('\n');
                    i = k + static_cast<size_t>(nLen);
                    continue;
                }
            }
        }
        ++i;
    }
    return sOut;
}

namespace {

// A file that is one gzip member, inflated whole with libdeflate straight into sOut: the common case of a
// manual page or a compressed document, without libarchive's filter search, buffers and copies. True when
// it was read so, which gives what libarchive gives for the same file: the member ends the file, holds
// something, is no larger than nCap and kWholeBytes (its stated size, which the output must match) and its
// checksum is right. False for every other case, which libarchive reads: several members, trailing bytes,
// damage, an empty member, more than the cap or than one read in memory should take.
bool InflateLoneGzip(const CSource& src, int64_t nCap, std::size_t nSpare, std::string& sOut)
{
    constexpr int64_t kWholeBytes = 64LL * 1024 * 1024;
    sOut.clear();
    if (src.nSize < 18 || src.nSize > kWholeBytes) {
        return false;
    }
    std::string sFile;
    std::string_view sIn = src.sMem;
    if (!src.InMemory()) {
        std::string sError;
        if (!ReadPrefix(src, src.nSize, sFile, sError) || static_cast<int64_t>(sFile.size()) != src.nSize) {
            return false;
        }
        sIn = sFile;
    }
    if (sIn[0] != '\x1F' || sIn[1] != '\x8B' || sIn[2] != 8) {
        return false;
    }
    const auto* pTail = reinterpret_cast<const unsigned char*>(sIn.data() + sIn.size() - 4);
    const uint32_t nStated = pTail[0] | (pTail[1] << 8) | (pTail[2] << 16) | (static_cast<uint32_t>(pTail[3]) << 24);
    if (nStated == 0 || nStated > nCap || nStated > kWholeBytes) {
        return false;
    }
    libdeflate_decompressor* pDec = libdeflate_alloc_decompressor();
    if (pDec == nullptr) {
        return false;
    }
    sOut.reserve(nStated + nSpare);
    sOut.resize(nStated);
    std::size_t nInUsed = 0, nOutMade = 0;
    const libdeflate_result r =
        libdeflate_gzip_decompress_ex(pDec, sIn.data(), sIn.size(), sOut.data(), sOut.size(), &nInUsed, &nOutMade);
    libdeflate_free_decompressor(pDec);
    if (r != LIBDEFLATE_SUCCESS || nInUsed != sIn.size() || nOutMade != nStated) {
        sOut.clear();
        return false;
    }
    return true;
}

} // namespace

EDecompress DecompressStream(const CSource& src, CContext& ctx, int64_t nCap, std::string& sOut, std::string& sError,
                             std::size_t nSpare)
{
    if (!ctx.Canceled() && InflateLoneGzip(src, nCap, nSpare, sOut)) {
        return EDecompress::Done;
    }
    sOut.clear();
    CArchiveReader reader(src);
    archive_entry* pEntry;
    if (!reader.Open(EFormats::Raw) || archive_filter_count(reader.Get()) <= 1 ||
        archive_read_next_header(reader.Get(), &pEntry) != ARCHIVE_OK) {
        sError = archive_filter_count(reader.Get()) <= 1 ? "no compression that libarchive reads" : reader.Error();
        return EDecompress::Failed;
    }
    // Decompression takes time in proportion to what comes out, so the bound on the bytes bounds the time;
    // a time limit stops it as well, for slow formats and a loaded machine.
    const int64_t nLimitMs = ctx.Options().nTimeLimitMs;
    const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nLimitMs);
    std::vector<char> buf(64 * 1024);
    for (;;) {
        if (ctx.Canceled()) {
            return EDecompress::Canceled;
        }
        if (nLimitMs > 0 && std::chrono::steady_clock::now() > tEnd) {
            return EDecompress::TimedOut;
        }
        la_ssize_t n = archive_read_data(reader.Get(), buf.data(), buf.size());
        if (n < 0) {
            sError = reader.Error();
            return sOut.empty() ? EDecompress::Failed : EDecompress::Damaged;
        }
        if (n == 0) {
            return EDecompress::Done;
        }
        if (static_cast<int64_t>(sOut.size()) + n > nCap) {
            sOut.append(buf.data(), static_cast<size_t>(nCap - static_cast<int64_t>(sOut.size())));
            return EDecompress::Cut;
        }
        sOut.append(buf.data(), static_cast<size_t>(n));
    }
}

std::string LoneMemberName(const std::string& sName)
{
    return StripCompressionSuffix(sName);
}

void ExtractArchiveNames(const CSource& src, CContext& ctx)
{
    CExtractResult& out = ctx.Out();
    CArchiveReader reader(src);
    bool bOpened = reader.Open(EFormats::Archives);
    archive* a = reader.Get();
    const int64_t nSkipBound = std::max<int64_t>(ctx.MaxExpanded(), 32 * src.nSize);
    const size_t nCap = ctx.TextCap();
    int64_t nPassed = 0; // member bytes decompressed only to reach the next header
    size_t nNames = 0;
    bool bEncrypted = false;
    int nRetries = 0;
    std::string sError = bOpened ? "" : reader.Error();
    while (bOpened) {
        if (ctx.Canceled()) {
            ctx.NoteCanceled();
            break;
        }
        archive_entry* pEntry;
        int r = archive_read_next_header(a, &pEntry);
        if (r == ARCHIVE_EOF) {
            break;
        }
        if (r == ARCHIVE_RETRY && ++nRetries < 3) {
            continue;
        }
        if (r < ARCHIVE_WARN) {
            sError = reader.Error();
            if (nNames > 0) {
                out.bPartial = true;
                ctx.AddMessage(fmt::format("The archive is damaged after {} names: {}", nNames, sError));
            }
            break;
        }
        ++nNames;
        out.sText += EntryName(a, pEntry);
        out.sText.push_back('\n');
        bEncrypted |= archive_entry_is_encrypted(pEntry) != 0;
        if (out.sText.size() > nCap) {
            out.bPartial = true;
            ctx.AddMessage(fmt::format("The list of names was cut after {} names", nNames));
            break;
        }
        // Zip and 7z reach the next header without decompressing (central directory, header block); other
        // formats, and any archive inside a compression filter, decompress what they skip.
        int nFormat = archive_format(a) & 0xFF0000;
        bool bFreeSkip =
            archive_filter_count(a) <= 1 &&
            (nFormat == ARCHIVE_FORMAT_ZIP || nFormat == ARCHIVE_FORMAT_7ZIP || nFormat == ARCHIVE_FORMAT_TAR ||
             nFormat == ARCHIVE_FORMAT_CPIO || nFormat == ARCHIVE_FORMAT_ISO9660 || nFormat == ARCHIVE_FORMAT_AR);
        bool bStop = false;
        if (archive_entry_size_is_set(pEntry)) {
            if (!bFreeSkip) {
                nPassed += archive_entry_size(pEntry);
                bStop = nPassed > nSkipBound;
            }
        } else {
            bStop = !PassEntryData(a, ctx, nPassed, nSkipBound);
        }
        if (bStop) {
            if (ctx.Canceled()) {
                ctx.NoteCanceled();
            } else {
                out.bPartial = true;
                ctx.AddMessage(fmt::format("The listing stopped after {} names: the rest would mean decompressing "
                                           "more than {} bytes",
                                           nNames, nSkipBound));
            }
            break;
        }
    }
    if (nNames == 0 && !out.bPartial) {
        if (bOpened && sError.empty()) {
            out.bNoData = true; // an empty archive
            ctx.AddMessage("The archive is empty");
            return;
        }
        // Not an archive: a lone compressed file holds one member, the file's name without its suffix.
        CArchiveReader raw(src);
        archive_entry* pEntry;
        if (raw.Open(EFormats::Raw) && archive_filter_count(raw.Get()) > 1 &&
            archive_read_next_header(raw.Get(), &pEntry) == ARCHIVE_OK) {
            out.sText = StripCompressionSuffix(ctx.Name());
            return;
        }
        out.bNoData = true;
        ctx.AddMessage("The archive could not be read: " + sError);
        return;
    }
    if (bEncrypted || archive_read_has_encrypted_entries(a) > 0) {
        ctx.AddMessage("The archive has encrypted members; their names were read");
    }
}

bool PeekArchiveNames(const CSource& src, size_t nMax, std::string& sNames)
{
    CArchiveReader reader(src);
    if (!reader.Open(EFormats::Archives)) {
        return false;
    }
    archive* a = reader.Get();
    size_t nCount = 0;
    archive_entry* pEntry;
    int r;
    while (nCount < nMax && (r = archive_read_next_header(a, &pEntry)) >= ARCHIVE_WARN && r != ARCHIVE_EOF) {
        sNames += EntryName(a, pEntry);
        sNames.push_back('\n');
        ++nCount;
    }
    return nCount > 0;
}

namespace {

// Reads the members of a zip-based document; false, with the file marked as having no data and the
// reason noted, when the archive does not read or (with bNeedFirst) its first member, the document's
// body, is missing.
bool ReadDocumentMembers(const CSource& src, CContext& ctx, std::vector<CMember>& arr, bool bNeedFirst)
{
    std::string sError;
    if (!ReadMembers(src, ctx, arr, sError)) {
        ctx.Out().bNoData = true;
        ctx.AddMessage("The file is not a readable zip archive: " + sError);
        return false;
    }
    if (bNeedFirst && !arr[0].bFound) {
        ctx.Out().bNoData = true;
        ctx.AddMessage("The file has no " + arr[0].sName);
        return false;
    }
    return true;
}

} // namespace

void ExtractDocx(const CSource& src, CContext& ctx)
{
    std::vector<CMember> arr = {{"word/document.xml"}, {"word/footnotes.xml"}, {"word/endnotes.xml"}};
    if (!ReadDocumentMembers(src, ctx, arr, true)) {
        return;
    }
    for (CMember& m : arr) {
        if (!m.bFound) {
            continue;
        }
        NoteMember(ctx, m);
        std::string sParseError;
        std::string sText = DocumentXmlToText(std::move(m.sData), EXmlDialect::Docx, sParseError);
        if (!sParseError.empty() && !m.bCut && m.sError.empty()) {
            ctx.AddMessage(m.sName + ": " + sParseError);
        }
        if (!IsBlank(sText)) {
            if (!ctx.Out().sText.empty()) {
                ctx.Out().sText.push_back('\n');
            }
            ctx.Out().sText += sText;
        }
    }
}

void ExtractOpenDocument(const CSource& src, CContext& ctx)
{
    std::vector<CMember> arr = {{"content.xml"}};
    if (!ReadDocumentMembers(src, ctx, arr, true)) {
        return;
    }
    NoteMember(ctx, arr[0]);
    std::string sParseError;
    ctx.Out().sText = DocumentXmlToText(std::move(arr[0].sData), EXmlDialect::OpenDocument, sParseError);
    if (!sParseError.empty() && !arr[0].bCut && arr[0].sError.empty()) {
        ctx.AddMessage("content.xml: " + sParseError);
    }
}

void ExtractPages(const CSource& src, CContext& ctx)
{
    enum
    {
        kIndexXml,
        kIndexXmlGz,
        kDocumentIwa,
        kPreviewPdf,
        kPreviewPdf2
    };
    std::vector<CMember> arr = {
        {"index.xml"}, {"index.xml.gz"}, {"Index/Document.iwa"}, {"QuickLook/Preview.pdf"}, {"preview.pdf"}};
    if (!ReadDocumentMembers(src, ctx, arr, false)) {
        return;
    }
    std::string sError;
    CExtractResult& out = ctx.Out();
    std::string sParseError;
    if (arr[kIndexXml].bFound) {
        NoteMember(ctx, arr[kIndexXml]);
        out.sText = DocumentXmlToText(std::move(arr[kIndexXml].sData), EXmlDialect::PagesXml, sParseError);
    } else if (arr[kIndexXmlGz].bFound) {
        NoteMember(ctx, arr[kIndexXmlGz]);
        std::string sXml;
        bool bCut = false;
        if (!DecompressBuffer(arr[kIndexXmlGz].sData, ctx.MaxExpanded(), sXml, bCut, sError)) {
            ctx.AddMessage("index.xml.gz: " + sError);
        }
        if (bCut) {
            out.bPartial = true;
            ctx.AddMessage(fmt::format("index.xml.gz expands beyond {} bytes; the text is cut", ctx.MaxExpanded()));
        }
        out.sText = DocumentXmlToText(std::move(sXml), EXmlDialect::PagesXml, sParseError);
    } else if (arr[kDocumentIwa].bFound) {
        NoteMember(ctx, arr[kDocumentIwa]);
        std::string sData;
        bool bCut = false;
        if (!DecodeIwa(arr[kDocumentIwa].sData, static_cast<size_t>(ctx.MaxExpanded()), sData, bCut, sError) ||
            !sError.empty()) {
            ctx.AddMessage("Index/Document.iwa: " + sError);
        }
        if (bCut) {
            out.bPartial = true;
            ctx.AddMessage(
                fmt::format("Index/Document.iwa expands beyond {} bytes; the text is cut", ctx.MaxExpanded()));
        }
        out.sText = IwaStrings(sData, ctx.TextCap());
    }
    if (IsBlank(out.sText)) {
        for (int k : {kPreviewPdf, kPreviewPdf2}) {
            if (arr[k].bFound && !arr[k].bCut && !arr[k].sData.empty()) {
                CSource pdf;
                pdf.sMem = arr[k].sData;
                pdf.nSize = static_cast<int64_t>(pdf.sMem.size());
                ExtractPdf(pdf, ctx);
                return;
            }
        }
        out.bNoData = true;
        ctx.AddMessage("No text found in the Pages document");
    }
}

} // namespace zu::extract_detail
