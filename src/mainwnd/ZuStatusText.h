// The texts of the main window's status line after a search, built from the run's figures without a
// widget: "25 Files  (Searched 1.2 million files in 0.153 second)", with the prefixes of a cancelled or
// failed run and the "returned / found" count when the list was cut at the row limit.
//
// Threading: pure functions.
#pragma once

#include <cstdint>
#include <string>

struct CStatusInputs
{
    int nResult = 1;          // the run's result code: 1 ran, 2 nothing to run, 3 cancelled, 4 failed
    bool bQueryRan = true;    // a query ran (the "Searched" word)
    int nListRows = 0;        // rows in the list
    int nMaxRows = 5000;      // the row limit of the run
    int nFound = 0;           // the engine's found count
    int nIndexed = 0;         // indexed files searched
    bool bSimple = false;     // Simple mode (indexed count in words)
    double dSeconds = 0;      // the engine's seconds
    std::string sFilesPerSec; // the engine's rate text
    int nLogLevel = 0;        // the log's diagnostics level; above 1 adds the rate
};

namespace zu {

// The status line of a finished run.
std::string BuildStatusLine(const CStatusInputs& in);
// "Filtered %d%s Files": the list's rows and, when given, a blank and the extension.
std::string FilteredStatus(int nRows, const std::string& sExt);
// The empty-list message after a run that listed nothing: "No Matches Found", or "Path is not
// indexed: " with the path when nPathOp says the path lies outside every indexed folder (2).
std::string EmptyListMessage(const std::string& sPath, bool bUnrooted, int nPathOp);

// The diagnostics block after a query ran: the "Search Completion" banner, "Engine Details     =" with the
// partition engine's description, "Engine             =v2" (or v1), "Duration Search    =%d" (the search's
// milliseconds without the phrase checks) and "Duration DeepSearch=%d" (the phrase checks' milliseconds),
// each line ending in "\r\n".
std::string SearchCompletionDiag(const std::string& sEngineDetails, bool bV2, int64_t nSearchMs, int64_t nDeepMs);

// The sound a finished run asks for: none in Simple mode or with the result sounds off; else "Click.wav"
// when the list has rows, "Clunk.wav" when it has none or no query ran.
std::string ResultSoundName(bool bSimple, bool bSoundsOn, int nListRows);

} // namespace zu
