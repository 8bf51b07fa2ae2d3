// The viewer's text load: a file's text through the same extractors as the indexer (base/extract), read up
// to the first-load cap or entirely, with the note that the viewer shows when it holds only the first part.
//
// Threading: any thread; the viewer calls it on the UI thread while no search runs.
#pragma once

#include <cstdint>
#include <string>

struct CViewerLoadResult
{
    std::string sText;    // UTF-8, line ends '\n'
    std::string sMessage; // an error (the load failed) or what the extractor noted; empty when all went well
    std::string sNote;    // set with a partial load: what the status line offers
    int nLoadState = 0;   // 1 partial first load, 2 entire (also for a file under the cap)
    int nEncoding = 0;    // TagEncoding
    bool bOpened = false; // the file could be opened and read
    int64_t nDurMs = 0;
};

namespace zu::viewer {

// Loads the text of sPath with loader nFtsAppID: the first nFirstLoadBytes bytes (0: the extractor's
// default) unless bEntire, which reads the whole file. Never throws.
CViewerLoadResult LoadViewerText(int nFtsAppID, const std::string& sPath, int64_t nFirstLoadBytes, bool bEntire);

// The note of a partial load: "Showing the first <size> of <size>; click here to load the entire file".
std::string PartialLoadNote(int64_t nShownBytes, int64_t nFileBytes);
// A byte count as "12.3 MB", "4.0 KB" or "512 bytes".
std::string FormatBytes(int64_t nBytes);

} // namespace zu::viewer
