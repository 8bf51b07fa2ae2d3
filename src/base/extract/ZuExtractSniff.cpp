// The content filter's sniffing: the MIME type of a file's first bytes as the system's magic database
// (libmagic) names it, mapped to one of the loaders. One magic handle for the process, loaded on its first
// use and asked under a lock, because a handle is not safe to use from two threads at once.
#include "base/extract/ZuExtractDetail.h"

#include <magic.h>

#include <memory>
#include <mutex>
#include <string>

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

// The process's one handle, loaded on the first sniff; nullptr when the magic database cannot be loaded
// (the caller then sniffs alone). A handle keeps what its matches compiled (the database's regular
// expressions and their automata, some 0.7 MB), so one for each worker held that many times over for the few
// files of a pass that their name does not type (39 of 39,674 real files, 4 ms each). Used under
// MagicLock().
magic_set* ProcessMagic()
{
    static const CMagicPtr s_pMagic = [] {
        CMagicPtr p(magic_open(kMagicFlags));
        if (p && magic_load(p.get(), nullptr) != 0) {
            p.reset();
        }
        return p;
    }();
    return s_pMagic.get();
}

std::mutex& MagicLock()
{
    static std::mutex s_mx;
    return s_mx;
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
    magic_set* pMagic = ProcessMagic();
    if (pMagic == nullptr) {
        return false;
    }
    std::lock_guard lock(MagicLock());
    const char* psz = magic_buffer(pMagic, sHead.data(), sHead.size());
    if (psz == nullptr) {
        return false;
    }
    sMime = psz;
    return true;
}

} // namespace zu::extract_detail
