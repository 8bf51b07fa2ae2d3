// The viewer's text load: a file's text through the same extractors as the indexer (base/extract), read up
// to the first-load cap or entirely, with the note that the viewer shows when it holds only the first part.
//
// A document whose text the pass kept (base/index/CTextCache.h) comes from the text cache when it holds the
// file as it is now, cut as the extractor would cut it; otherwise it is extracted. The loaders that cannot
// be bounded from inside (PDF) run in the indexer's limited child process, under the indexer's limits of
// time, memory and produced text; a load that passes one keeps what was read and says so in its note, and a
// load that its caller cancels stops at once (the child is killed).
//
// Threading: any thread; the viewer calls it on its loading thread.
#pragma once

#include "platform/ZuStatus.h"

#include <atomic>
#include <cstdint>
#include <string>

class CTextCache;

struct CViewerLoadResult
{
    std::string sText; // UTF-8, line ends '\n'
    // Ok when the file could be opened and read; else an I/O error whose message the viewer shows in place
    // of the file (the reader's, or "The file could not be read" when it gave none).
    zu::Status status = zu::Status::Failed("");
    std::string sNote;       // set with a partial load: what the status line offers
    int nLoadState = 0;      // 1 partial first load, 2 entire (also for a file under the cap)
    int nEncoding = 0;       // TagEncoding
    bool bFromCache = false; // the text came from the text cache
    int64_t nDurMs = 0;
};

// The bounds of one load; the defaults are the indexer's.
struct CViewerLoadLimits
{
    int64_t nTimeLimitMs;                       // the child's time (PDF)
    int64_t nMemLimitBytes;                     // the child's memory (PDF)
    const std::atomic<bool>* pCancel = nullptr; // set: stop now (the user moved on or closed the viewer)
    CViewerLoadLimits();
};

namespace zu::viewer {

// Loads the text of sPath with loader nFtsAppID: the first nFirstLoadBytes bytes (0: the extractor's
// default) unless bEntire, which reads the whole file, within limits; pCache: the kept texts to look in first.
// Never throws.
CViewerLoadResult LoadViewerText(int nFtsAppID, const std::string& sPath, int64_t nFirstLoadBytes, bool bEntire,
                                 CTextCache* pCache = nullptr, const CViewerLoadLimits& limits = {});
// The note of a load whose reader gave up (bTimedOut: its time, bTooBig: its memory, neither: it failed),
// nShownBytes being the text it read before.
std::string GaveUpNote(bool bTooBig, bool bTimedOut, const CViewerLoadLimits& limits, int64_t nShownBytes);

// The note of a partial load: "Showing the first <size> of <size>; click here to load the entire file".
std::string PartialLoadNote(int64_t nShownBytes, int64_t nFileBytes);
// A byte count as "512 bytes" below 1 KB, else as CFormatNumeric::SmartSize with one decimal ("4.0 KB",
// "12.3 MB", "2.0 TB").
std::string FormatBytes(int64_t nBytes);

} // namespace zu::viewer
