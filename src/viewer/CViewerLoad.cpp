// The viewer's text load.
#include "viewer/CViewerLoad.h"

#include "base/extract/ZuExtract.h"

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <limits>

namespace zu::viewer {

std::string FormatBytes(int64_t nBytes)
{
    if (nBytes >= 1024LL * 1024 * 1024) {
        return fmt::format("{:.1f} GB", nBytes / (1024.0 * 1024 * 1024));
    }
    if (nBytes >= 1024LL * 1024) {
        return fmt::format("{:.1f} MB", nBytes / (1024.0 * 1024));
    }
    if (nBytes >= 1024) {
        return fmt::format("{:.1f} KB", nBytes / 1024.0);
    }
    return fmt::format("{} bytes", nBytes);
}

std::string PartialLoadNote(int64_t nShownBytes, int64_t nFileBytes)
{
    return fmt::format("Showing the first {} of {}; click here to load the entire file", FormatBytes(nShownBytes),
                       FormatBytes(nFileBytes));
}

CViewerLoadResult LoadViewerText(int nFtsAppID, const std::string& sPath, int64_t nFirstLoadBytes, bool bEntire)
{
    const auto t0 = std::chrono::steady_clock::now();
    CViewerLoadResult r;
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
    zu::CExtractResult x;
    r.bOpened = zu::ExtractText(nFtsAppID, sPath, opt, x);
    r.sText = std::move(x.sText);
    r.sMessage = r.bOpened ? std::string() : x.sMessage;
    r.nEncoding = x.nTagEncoding;
    if (r.bOpened && x.bPartial && !bEntire) {
        r.nLoadState = 1;
        r.sNote = PartialLoadNote(opt.nMaxBytes, ec ? 0 : static_cast<int64_t>(nFileSize));
    } else {
        r.nLoadState = 2;
    }
    r.nDurMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    return r;
}

} // namespace zu::viewer
