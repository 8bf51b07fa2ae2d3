// The content filter's sniffing: the MIME type of a file's first bytes as the system's magic database
// (libmagic) names it, mapped to one of the loaders. One magic handle per thread, loaded on its first use,
// because a handle is not safe to share between threads.
#include "base/extract/ZuExtractDetail.h"

#include <magic.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace zu::extract_detail {

namespace {

struct CMagicClose
{
    void operator()(magic_set* p) const { magic_close(p); }
};
using CMagicPtr = std::unique_ptr<magic_set, CMagicClose>;

// The flags: the MIME type only; compression is recognised here before the database is asked, and the
// checks that read past the buffer (ELF notes) or that no loader needs (CSV) are skipped.
constexpr int kMagicFlags = MAGIC_MIME_TYPE | MAGIC_NO_CHECK_COMPRESS | MAGIC_NO_CHECK_ELF | MAGIC_NO_CHECK_CSV;

// The whole of a file, false when it cannot be read.
bool ReadWholeFile(const std::string& sFile, std::string& sOut)
{
    std::ifstream in(sFile, std::ios::binary | std::ios::ate);
    if (!in) {
        return false;
    }
    const std::streamoff nSize = in.tellg();
    if (nSize <= 0) {
        return false;
    }
    sOut.resize(static_cast<std::size_t>(nSize));
    in.seekg(0);
    return static_cast<bool>(in.read(sOut.data(), nSize));
}

// True when a text magic file holds no rule (it is missing, or comments and blank lines only).
bool HoldsNoRule(const std::string& sFile)
{
    std::ifstream in(sFile);
    std::string sLine;
    while (std::getline(in, sLine)) {
        const std::size_t n = sLine.find_first_not_of(" \t\r");
        if (n != std::string::npos && sLine[n] != '#') {
            return false;
        }
    }
    return true;
}

// The compiled databases of the default magic path, read once for the whole process: every thread's handle
// reads them in place (magic_load_buffers), where a handle loaded from the files maps its own copy (8 MB
// for each worker that sniffs). Empty when a part of the path is a text file with rules (only a loaded
// handle reads those), or a database cannot be read or is not in this machine's byte order (a handle
// would turn it round in place, under the other threads); the handles then load the files each.
const std::vector<std::string>& SharedDatabases()
{
    static const std::vector<std::string> s_arrDbs = [] {
        std::vector<std::string> arr;
        const char* pszPaths = magic_getpath(nullptr, 0);
        const std::string sPaths = pszPaths != nullptr ? pszPaths : "";
        std::size_t nStart = 0;
        while (nStart < sPaths.size()) {
            const std::size_t nEnd = std::min(sPaths.find(':', nStart), sPaths.size());
            const std::string sPart = sPaths.substr(nStart, nEnd - nStart);
            nStart = nEnd + 1;
            if (sPart.empty()) {
                continue;
            }
            const std::string sDbFile = sPart.ends_with(".mgc") ? sPart : sPart + ".mgc";
            std::string sDb;
            constexpr uint32_t kMagicNo = 0xF11E041C; // the first word of a compiled database
            uint32_t nFirst = 0;
            if (ReadWholeFile(sDbFile, sDb)) {
                if (sDb.size() <= sizeof nFirst ||
                    (std::memcpy(&nFirst, sDb.data(), sizeof nFirst), nFirst != kMagicNo)) {
                    return std::vector<std::string>();
                }
                arr.push_back(std::move(sDb));
            } else if (!HoldsNoRule(sPart)) {
                return std::vector<std::string>();
            }
        }
        return arr;
    }();
    return s_arrDbs;
}

// This thread's handle; nullptr when the magic database cannot be loaded (the caller then sniffs alone).
magic_set* ThreadMagic()
{
    thread_local CMagicPtr s_pMagic;
    thread_local bool s_bTried = false;
    if (!s_bTried) {
        s_bTried = true;
        const std::vector<std::string>& arrDbs = SharedDatabases();
        std::vector<void*> arrBuffers; // read only: their byte order is the machine's
        std::vector<std::size_t> arrSizes;
        for (const std::string& sDb : arrDbs) {
            arrBuffers.push_back(const_cast<char*>(sDb.data()));
            arrSizes.push_back(sDb.size());
        }
        CMagicPtr p(magic_open(kMagicFlags));
        if (p && !arrDbs.empty() &&
            magic_load_buffers(p.get(), arrBuffers.data(), arrSizes.data(), arrBuffers.size()) == 0) {
            s_pMagic = std::move(p);
        } else if ((p = CMagicPtr(magic_open(kMagicFlags))) && magic_load(p.get(), nullptr) == 0) {
            s_pMagic = std::move(p);
        }
    }
    return s_pMagic.get();
}

bool StartsWith(std::string_view s, std::string_view sPrefix)
{
    return s.substr(0, sPrefix.size()) == sPrefix;
}

struct CMimeRule
{
    const char* pszMime; // a whole type, or a prefix when it ends with '*'
    ESniffKind eKind;
};

// Longest prefixes first where they overlap (the table is read in order).
const CMimeRule kMimeRules[] = {
    {"application/pdf", ESniffKind::Pdf},
    {"text/html", ESniffKind::Html},
    {"application/xhtml+xml", ESniffKind::Html},
    {"text/xml", ESniffKind::Xml},
    {"application/xml", ESniffKind::Xml},
    {"image/svg+xml", ESniffKind::Xml},
    {"text/rtf", ESniffKind::Rtf},
    {"text/troff", ESniffKind::Roff},
    {"text/*", ESniffKind::Text},
    {"application/json", ESniffKind::Text},
    {"application/javascript", ESniffKind::Text},
    {"application/x-ndjson", ESniffKind::Text},
    {"application/postscript", ESniffKind::Text},
    {"application/pgp-keys", ESniffKind::Text},
    {"application/pgp-signature", ESniffKind::Text},
    {"application/x-wine-extension-ini", ESniffKind::Text},
    {"application/zip", ESniffKind::Zip},
    {"application/epub+zip", ESniffKind::Zip},
    {"application/java-archive", ESniffKind::Zip},
    {"application/vnd.openxmlformats-officedocument.*", ESniffKind::Zip},
    {"application/vnd.oasis.opendocument.*", ESniffKind::Zip},
    {"application/vnd.apple.*", ESniffKind::Zip},
    {"application/x-iwork-*", ESniffKind::Zip},
    {"application/vnd.ms-outlook", ESniffKind::Ole},
    {"application/x-ole-storage", ESniffKind::Ole},
    {"application/CDFV2", ESniffKind::Ole},
    {"application/msword", ESniffKind::Ole},
    {"application/vnd.ms-*", ESniffKind::Ole},
    {"application/x-7z-compressed", ESniffKind::SevenZip},
    {"application/x-tar", ESniffKind::Archive},
    {"application/x-gtar", ESniffKind::Archive},
    {"application/x-rar", ESniffKind::Archive},
    {"application/vnd.rar", ESniffKind::Archive},
    {"application/x-cpio", ESniffKind::Archive},
    {"application/x-archive", ESniffKind::Archive},
    {"application/vnd.debian.binary-package", ESniffKind::Archive},
    {"application/x-iso9660-image", ESniffKind::Archive},
    {"application/vnd.ms-cab-compressed", ESniffKind::Archive},
    {"application/x-lha", ESniffKind::Archive},
    {"application/x-xar", ESniffKind::Archive},
};

} // namespace

bool IsCompressedStream(std::string_view sHead)
{
    return StartsWith(sHead, "\x1F\x8B") ||
           (StartsWith(sHead, "BZh") && sHead.size() > 3 && sHead[3] >= '1' && sHead[3] <= '9') ||
           StartsWith(sHead, std::string_view("\xFD"
                                              "7zXZ\0",
                                              6)) ||
           StartsWith(sHead, "\x28\xB5\x2F\xFD");
}

ESniffKind SniffKindOfMime(std::string_view sMime)
{
    for (const CMimeRule& rule : kMimeRules) {
        std::string_view sRule = rule.pszMime;
        if (sRule.ends_with('*') ? StartsWith(sMime, sRule.substr(0, sRule.size() - 1)) : sMime == sRule) {
            return rule.eKind;
        }
    }
    return ESniffKind::Unknown;
}

bool SniffMime(std::string_view sHead, std::string& sMime)
{
    sMime.clear();
    magic_set* pMagic = ThreadMagic();
    if (pMagic == nullptr) {
        return false;
    }
    const char* psz = magic_buffer(pMagic, sHead.data(), sHead.size());
    if (psz == nullptr) {
        return false;
    }
    sMime = psz;
    return true;
}

} // namespace zu::extract_detail
