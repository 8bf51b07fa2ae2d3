// File checksums for the viewer's "verify checksum" and the checksum dialog: the algorithms by their ids,
// which algorithms give a digest of a given length, and a file's digest as lower-case hex. The hashes come
// from nettle (MD2, MD4, MD5, SHA-1, SHA-2, GOST R 34.11-94 with its test parameters) and zlib (CRC-32).
//
// Threading: pure functions; HashFile reads the file on the calling thread (a worker's) and stops at its
// next block once its stop token is set.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

class CFileChecksum
{
public:
    // The algorithm ids (stable: callers store and pass them).
    enum HashId
    {
        kUnknown = 0,
        kCrc32 = 9,
        kGost = 10,
        kSha256 = 17,
        kSha384 = 18,
        kSha512 = 19,
        kMd2 = 111,
        kMd4 = 112,
        kMd5 = 113,
        kSha1 = 114,
    };
    struct Algorithm
    {
        std::string sName; // "MD5", "SHA2-256", or "Unknown_<length>" for a length no algorithm gives
        int nId = kUnknown;
    };

    // The algorithms whose hex digest has nChars characters, the usual choice last: 8 CRC32; 32 MD2, MD4,
    // MD5; 40 SHA1; 64 GOST, SHA2-256; 96 SHA2-384; 128 SHA2-512. Any other length but 0 gives one
    // "Unknown_<n>" entry with id kUnknown; 0 gives none.
    static std::vector<Algorithm> ForLength(std::size_t nChars);
    // The name of an id ("" for an id that is not an algorithm).
    static std::string Name(int nId);

    // The digest of sPath as lower-case hex. False, with the reason in sError, when the id is not an
    // algorithm, the file cannot be read, or the stop token was set (sError "Cancelled").
    // fnProgress (may be empty) gets the bytes read so far, after every block.
    static bool HashFile(int nId, const std::string& sPath, std::string& sHex, std::string& sError,
                         std::stop_token stop = {}, const std::function<void(uint64_t nRead)>& fnProgress = {});
    // The digest of a text (the same algorithms; false only for an id that is not an algorithm).
    static bool HashText(int nId, const std::string& sText, std::string& sHex);
    // True when sExpected, with its spaces removed and ignoring case, is sHex.
    static bool Matches(const std::string& sExpected, const std::string& sHex);
};
