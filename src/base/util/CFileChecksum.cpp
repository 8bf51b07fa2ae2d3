// File checksums over nettle and zlib.
#include "base/util/CFileChecksum.h"
#include "platform/ZuRegularFile.h"

#include <nettle/gosthash94.h>
#include <nettle/md2.h>
#include <nettle/md4.h>
#include <nettle/md5.h>
#include <nettle/sha1.h>
#include <nettle/sha2.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// This table drives both lookups: ForLength filters it by nHexChars and Name searches it by nId. A
// new algorithm needs a row here and a case in each of CDigest's three switches. Row order
// matters, since ForLength keeps it: length 32 yields MD2, MD4, MD5, and 64 yields GOST before
// SHA2-256.
const struct
{
    int nId;
    const char* pszName;
    std::size_t nHexChars;
} kAlgorithms[] = {
    // In the order a length's choices are offered; the last of a length is its usual choice.
    {CFileChecksum::kCrc32, "CRC32", 8},       {CFileChecksum::kMd2, "MD2", 32},
    {CFileChecksum::kMd4, "MD4", 32},          {CFileChecksum::kMd5, "MD5", 32},
    {CFileChecksum::kSha1, "SHA1", 40},        {CFileChecksum::kGost, "GOST", 64},
    {CFileChecksum::kSha256, "SHA2-256", 64},  {CFileChecksum::kSha384, "SHA2-384", 96},
    {CFileChecksum::kSha512, "SHA2-512", 128},
};

// One running digest of any of the algorithms.
class CDigest
{
public:
    // An id outside the switch is stored as kUnknown, which makes Valid false and turns Update
    // into a no-op and Hex into an empty string. Callers therefore test Valid before feeding data.
    explicit CDigest(int nId) : m_nId(nId)
    {
        switch (nId) {
        case CFileChecksum::kCrc32:
            m_nCrc = crc32(0L, Z_NULL, 0);
            break;
        case CFileChecksum::kMd2:
            md2_init(&m_ctx.md2);
            break;
        case CFileChecksum::kMd4:
            md4_init(&m_ctx.md4);
            break;
        case CFileChecksum::kMd5:
            md5_init(&m_ctx.md5);
            break;
        case CFileChecksum::kSha1:
            sha1_init(&m_ctx.sha1);
            break;
        case CFileChecksum::kGost:
            gosthash94_init(&m_ctx.gost);
            break;
        case CFileChecksum::kSha256:
            sha256_init(&m_ctx.sha256);
            break;
        case CFileChecksum::kSha384:
            // SHA-384 runs on the SHA-512 state with other starting values and a shorter digest,
            // so it shares that union member here, in Update and in Hex.
            sha384_init(&m_ctx.sha512);
            break;
        case CFileChecksum::kSha512:
            sha512_init(&m_ctx.sha512);
            break;
        default:
            m_nId = CFileChecksum::kUnknown;
            break;
        }
    }
    bool Valid() const { return m_nId != CFileChecksum::kUnknown; }

    void Update(const void* p, std::size_t n)
    {
        const auto* pb = static_cast<const uint8_t*>(p);
        switch (m_nId) {
        case CFileChecksum::kCrc32:
            // Steps of at most 1 GiB keep the cast to uInt from cutting off a larger length; 2.5
            // GiB goes through as 1, 1 and 0.5 GiB, each step continuing from the previous CRC.
            while (n > 0) { // zlib takes the length as uInt
                const uInt nStep = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
                m_nCrc = crc32(m_nCrc, pb, nStep);
                pb += nStep;
                n -= nStep;
            }
            break;
        case CFileChecksum::kMd2:
            md2_update(&m_ctx.md2, n, pb);
            break;
        case CFileChecksum::kMd4:
            md4_update(&m_ctx.md4, n, pb);
            break;
        case CFileChecksum::kMd5:
            md5_update(&m_ctx.md5, n, pb);
            break;
        case CFileChecksum::kSha1:
            sha1_update(&m_ctx.sha1, n, pb);
            break;
        case CFileChecksum::kGost:
            gosthash94_update(&m_ctx.gost, n, pb);
            break;
        case CFileChecksum::kSha256:
            sha256_update(&m_ctx.sha256, n, pb);
            break;
        case CFileChecksum::kSha384:
            sha384_update(&m_ctx.sha512, n, pb);
            break;
        case CFileChecksum::kSha512:
            sha512_update(&m_ctx.sha512, n, pb);
            break;
        default:
            break;
        }
    }

    // Finishes the digest and writes it as two lower-case digits per byte. Call it once, after the
    // last Update: nettle's digest functions also reset their context, so a second call would not
    // repeat the result.
    std::string Hex()
    {
        // Sized for the longest digest, SHA-512's 64 bytes; n then tells how many of them the
        // chosen algorithm filled.
        uint8_t arr[SHA512_DIGEST_SIZE] = {};
        std::size_t n = 0;
        switch (m_nId) {
        case CFileChecksum::kCrc32:
            // The CRC is taken from its highest byte down, giving the usual written form:
            // 0xCBF43926 becomes the bytes cb, f4, 39, 26 and the text "cbf43926".
            for (int i = 0; i < 4; ++i) {
                arr[i] = static_cast<uint8_t>(m_nCrc >> (24 - 8 * i));
            }
            n = 4;
            break;
        case CFileChecksum::kMd2:
            n = MD2_DIGEST_SIZE;
            md2_digest(&m_ctx.md2, n, arr);
            break;
        case CFileChecksum::kMd4:
            n = MD4_DIGEST_SIZE;
            md4_digest(&m_ctx.md4, n, arr);
            break;
        case CFileChecksum::kMd5:
            n = MD5_DIGEST_SIZE;
            md5_digest(&m_ctx.md5, n, arr);
            break;
        case CFileChecksum::kSha1:
            n = SHA1_DIGEST_SIZE;
            sha1_digest(&m_ctx.sha1, n, arr);
            break;
        case CFileChecksum::kGost:
            n = GOSTHASH94_DIGEST_SIZE;
            gosthash94_digest(&m_ctx.gost, n, arr);
            break;
        case CFileChecksum::kSha256:
            n = SHA256_DIGEST_SIZE;
            sha256_digest(&m_ctx.sha256, n, arr);
            break;
        case CFileChecksum::kSha384:
            n = SHA384_DIGEST_SIZE;
            sha384_digest(&m_ctx.sha512, n, arr);
            break;
        case CFileChecksum::kSha512:
            n = SHA512_DIGEST_SIZE;
            sha512_digest(&m_ctx.sha512, n, arr);
            break;
        default:
            break;
        }
        static const char kDigits[] = "0123456789abcdef";
        std::string s;
        s.reserve(n * 2);
        for (std::size_t i = 0; i < n; ++i) {
            // The high half of the byte comes first, so 0xf4 gives 'f' and then '4'.
            s.push_back(kDigits[arr[i] >> 4]);
            s.push_back(kDigits[arr[i] & 15]);
        }
        return s;
    }

private:
    int m_nId;
    uLong m_nCrc = 0;
    // The contexts share storage because one digest runs one algorithm; m_nId tells which member
    // is live. CRC32 uses none of them and keeps its state in m_nCrc.
    union Ctx {
        md2_ctx md2;
        md4_ctx md4;
        md5_ctx md5;
        sha1_ctx sha1;
        gosthash94_ctx gost;
        sha256_ctx sha256;
        sha512_ctx sha512; // SHA-384 too
    } m_ctx{};
};

} // namespace

std::vector<CFileChecksum::Algorithm> CFileChecksum::ForLength(std::size_t nChars)
{
    std::vector<Algorithm> arr;
    // Without this early return, length 0 would match no row and come back as an "Unknown_0"
    // entry.
    if (nChars == 0) {
        return arr;
    }
    for (const auto& a : kAlgorithms) {
        if (a.nHexChars == nChars) {
            arr.push_back({a.pszName, a.nId});
        }
    }
    if (arr.empty()) {
        arr.push_back({"Unknown_" + std::to_string(nChars), kUnknown});
    }
    return arr;
}

std::string CFileChecksum::Name(int nId)
{
    for (const auto& a : kAlgorithms) {
        if (a.nId == nId) {
            return a.pszName;
        }
    }
    return {};
}

// Hashes the string's bytes as they are, with no terminator or line-break conversion. An empty
// text is valid input: its CRC32 is "00000000". sHex is left untouched when the id is refused.
bool CFileChecksum::HashText(int nId, const std::string& sText, std::string& sHex)
{
    CDigest digest(nId);
    if (!digest.Valid()) {
        return false;
    }
    digest.Update(sText.data(), sText.size());
    sHex = digest.Hex();
    return true;
}

bool CFileChecksum::HashFile(int nId, const std::string& sPath, std::string& sHex, std::string& sError,
                             std::stop_token stop, const std::function<void(uint64_t)>& fnProgress)
{
    CDigest digest(nId);
    if (!digest.Valid()) {
        sError = "Unknown checksum algorithm";
        return false;
    }
    zu::UniqueFile pFile = zu::OpenRegularStream(sPath, sError);
    if (!pFile) {
        return false;
    }
    // The file passes through one 1 MiB buffer, so memory use does not grow with its size; this is
    // also the interval between stop checks and progress calls.
    std::vector<char> buf(1 << 20);
    uint64_t nRead = 0;
    for (;;) {
        if (stop.stop_requested()) {
            sError = "Cancelled";
            return false;
        }
        const std::size_t nGot = std::fread(buf.data(), 1, buf.size(), pFile.get());
        // The block is hashed before the error check below, which does no harm because sHex is
        // written only after the loop ends normally.
        digest.Update(buf.data(), nGot);
        nRead += nGot;
        if (fnProgress) {
            fnProgress(nRead);
        }
        // A short read means end of file or an error, and ferror tells them apart. A file of
        // exactly 2 MiB needs a third read that returns 0, so fnProgress gets 2097152 twice; an
        // empty file reports 0 once.
        if (nGot < buf.size()) {
            if (std::ferror(pFile.get()) != 0) {
                sError = std::strerror(errno);
                return false;
            }
            break;
        }
    }
    sHex = digest.Hex();
    return true;
}

// Only sExpected is normalised, so sHex must already be lower case, as Hex makes it. "AB CD"
// matches "abcd", while a tab or line break in sExpected stays and prevents a match.
bool CFileChecksum::Matches(const std::string& sExpected, const std::string& sHex)
{
    std::string s;
    for (char c : sExpected) {
        if (c != ' ') {
            s.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
        }
    }
    // An empty or all-space expectation never matches, even against an empty sHex.
    return !s.empty() && s == sHex;
}
