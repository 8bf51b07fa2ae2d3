// The viewer's text load.
#include "viewer/CViewerLoad.h"

#include "base/extract/ZuExtract.h"
#include "base/index/CFullTextIndexer.h"
#include "base/index/CFullTextTypes.h"
#include "base/index/CTextCache.h"
#include "base/util/CFormatNumeric.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>

CViewerLoadLimits::CViewerLoadLimits()
    : nTimeLimitMs(CFullTextIndexer::kFileTimeLimitMs), nMemLimitBytes(CFullTextIndexer::kFileMemLimitBytes)
{
}

namespace zu::viewer {

std::string FormatBytes(int64_t nBytes)
{
    if (nBytes < 1024) {
        return fmt::format("{} bytes", nBytes);
    }
    return CFormatNumeric::SmartSize(static_cast<double>(nBytes) / 1024.0, 1);
}

std::string PartialLoadNote(int64_t nShownBytes, int64_t nFileBytes)
{
    return fmt::format("Showing the first {} of {}; click here to load the entire file", FormatBytes(nShownBytes),
                       FormatBytes(nFileBytes));
}

namespace {

// The kept text of the file, cut as an extraction with the first-load cap nCap (0: entire) would cut it.
// False when the cache does not hold the file as it is now, or cannot give what that extraction would.
bool LoadFromCache(CTextCache& cache, int nFtsAppID, const std::string& sPath, int64_t nCap, CViewerLoadResult& r)
{
    if (!CTextCache::MayKeep(nFtsAppID)) {
        return false; // plain text and the content filter are read again, never kept
    }
    CTextCache::CKey key;
    if (!CTextCache::CKey::Of(sPath, nFtsAppID, key)) {
        return false;
    }
    // A document loader cuts the document's text at the cap; a text loader reads the first nCap bytes of the
    // file, which the whole text stands for only when the file is no longer (its text is then cut at no less
    // than kMinExpandedBytes).
    const bool bDocument = CTextCache::IsDocumentLoader(nFtsAppID);
    if (nCap > 0 && !bDocument && key.nSize > nCap) {
        return false;
    }
    if (!cache.Find(key, r.sText, &r.nEncoding)) {
        return false;
    }
    // "Any filter" reads by content, as a document or as text: its kept text serves uncut only.
    if (nCap > 0 && nFtsAppID == CFullTextTypes::kIFilter && static_cast<int64_t>(r.sText.size()) > nCap) {
        r.sText.clear();
        return false;
    }
    r.status = zu::Status::Success();
    r.bFromCache = true;
    r.nLoadState = 2;
    if (nCap > 0 && zu::CutExtractedText(r.sText, bDocument ? nCap : std::max(nCap, zu::kMinExpandedBytes))) {
        r.nLoadState = 1;
        r.sNote = PartialLoadNote(nCap, key.nSize);
    }
    return true;
}

} // namespace

std::string GaveUpNote(bool bTooBig, bool bTimedOut, const CViewerLoadLimits& limits, int64_t nShownBytes)
{
    const std::string sWhy =
        bTimedOut ? fmt::format("it passed the time limit of {} s", limits.nTimeLimitMs / 1000)
        : bTooBig ? fmt::format("it needed more than the memory limit of {} MB", limits.nMemLimitBytes / (1024 * 1024))
                  : std::string("it failed");
    return fmt::format("The file's reader gave up ({}); showing the {} read before", sWhy, FormatBytes(nShownBytes));
}

CViewerLoadResult LoadViewerText(int nFtsAppID, const std::string& sPath, int64_t nFirstLoadBytes, bool bEntire,
                                 CTextCache* pCache, const CViewerLoadLimits& limits)
{
    const auto t0 = std::chrono::steady_clock::now();
    CViewerLoadResult r;
    const int64_t nCap = bEntire ? 0 : (nFirstLoadBytes > 0 ? nFirstLoadBytes : zu::kDefaultMaxBytes);
    if (pCache != nullptr && LoadFromCache(*pCache, nFtsAppID, sPath, nCap, r)) {
        r.nDurMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        return r;
    }
    std::error_code ec;
    const auto nFileSize = std::filesystem::file_size(sPath, ec);
    zu::CExtractOptions opt;
    opt.eSizeRule = zu::ESizeRule::Prefix;
    if (bEntire) {
        // The whole file, and as much text as it holds (a compressed file's text is larger than the file).
        const int64_t nAll = ec ? std::numeric_limits<int32_t>::max() : static_cast<int64_t>(nFileSize) + 1;
        opt.nMaxBytes = std::max<int64_t>(nAll, zu::kMinExpandedBytes);
        opt.nMaxExpandedBytes = opt.nMaxBytes;
    } else {
        opt.nMaxBytes = nFirstLoadBytes > 0 ? nFirstLoadBytes : zu::kDefaultMaxBytes;
    }
    opt.nTimeLimitMs = limits.nTimeLimitMs;
    opt.nMemLimitBytes = limits.nMemLimitBytes;
    opt.pCancel = limits.pCancel;
    zu::CExtractResult x;
    const bool bOpened = zu::ExtractText(nFtsAppID, sPath, opt, x);
    const auto nElapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    r.sText = std::move(x.sText);
    // A reader that failed without a word must not pass for an empty file.
    r.status = bOpened ? zu::Status::Success()
                       : zu::Status::IoError(x.sMessage.empty() ? "The file could not be read" : x.sMessage);
    r.nEncoding = x.nTagEncoding;
    if (bOpened && x.bGaveUp) {
        // Nothing more is to be had by asking for the entire file: the same limits hold.
        r.nLoadState = 2;
        r.sNote = GaveUpNote(x.bTooBig, x.bTooBig && nElapsedMs >= limits.nTimeLimitMs, limits,
                             static_cast<int64_t>(r.sText.size()));
    } else if (bOpened && x.bPartial && !bEntire) {
        r.nLoadState = 1;
        r.sNote = PartialLoadNote(opt.nMaxBytes, ec ? 0 : static_cast<int64_t>(nFileSize));
    } else {
        r.nLoadState = 2;
    }
    r.nDurMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    return r;
}

} // namespace zu::viewer
