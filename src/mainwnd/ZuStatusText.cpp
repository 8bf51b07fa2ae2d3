// The status-line texts of a search run.
#include "mainwnd/ZuStatusText.h"

#include "base/util/ZuStrings.h"
#include <fmt/printf.h>

#include <cctype>

namespace zu {

// Formats a search run's figures into display strings, a diagnostics block and the name of a
// result sound. Each function works from its arguments alone and shares no state with the others,
// so they can be called in any order.
std::string BuildStatusLine(const CStatusInputs& in)
{
    const char* pszPrefix = in.nResult == 3 ? "Search canceled after " : in.nResult == 4 ? "Search failed after " : "";
    std::string sCount;
    // Above the limit both figures come from the row counts and nFound is not shown; a list
    // exactly at the limit still takes the other branch.
    if (in.nListRows > in.nMaxRows) {
        sCount = fmt::sprintf("%s returned / %s found", GroupThousands(in.nMaxRows), GroupThousands(in.nListRows));
    } else {
        sCount = GroupThousands(in.nFound);
    }
    std::string sIndexed;
    // Simple mode rounds millions to one decimal, so 1234567 gives "1.2 million". Thousands use
    // integer division, which cuts off: 999999 gives "999 thousand", never "1000 thousand".
    if (in.bSimple && in.nIndexed >= 1000000) {
        sIndexed = fmt::sprintf("%0.1f million", in.nIndexed * 0.000001);
    } else if (in.bSimple && in.nIndexed >= 1000) {
        sIndexed = fmt::sprintf("%d thousand", in.nIndexed / 1000);
    } else {
        sIndexed = GroupThousands(in.nIndexed);
    }
    // The cast to unsigned char is needed because isspace is undefined for negative char values,
    // which UTF-8 bytes can be.
    std::string sRate = in.sFilesPerSec;
    while (!sRate.empty() && std::isspace(static_cast<unsigned char>(sRate.back()))) {
        sRate.pop_back();
    }
    while (!sRate.empty() && std::isspace(static_cast<unsigned char>(sRate.front()))) {
        sRate.erase(sRate.begin());
    }
    if (sRate.empty()) {
        sRate = "N/A";
    }
    const std::string sRatePart = in.nLogLevel > 1 ? ", at " + sRate + " per second" : "";
    // The unit is singular for anything below one second: 0.153 gives "0.153 second", 1.0 gives
    // "1.000 seconds".
    return fmt::sprintf("%s%s %s  (%s %s %s in %s second%s%s)", pszPrefix, sCount, in.nFound == 1 ? "File" : "Files",
                        in.bQueryRan ? "Searched" : "", sIndexed, in.nIndexed == 1 ? "file" : "files",
                        fmt::sprintf("%.3f", in.dSeconds), in.dSeconds < 1.0 ? "" : "s", sRatePart);
}

std::string FilteredStatus(int nRows, const std::string& sExt)
{
    return fmt::sprintf("Filtered %d%s Files", nRows, sExt.empty() ? "" : " " + sExt);
}

std::string EmptyListMessage(const std::string& sPath, bool bUnrooted, int nPathOp)
{
    // The path is named only when it is given, rooted and rated 2; failing one of these gives the
    // general message.
    if (sPath.empty() || bUnrooted || nPathOp != 2) {
        return "No Matches Found";
    }
    return "Path is not indexed: " + sPath;
}

std::string ResultSoundName(bool bSimple, bool bSoundsOn, int nListRows)
{
    if (bSimple || !bSoundsOn) {
        return "";
    }
    return nListRows > 0 ? "Click.wav" : "Clunk.wav";
}

std::string SearchCompletionDiag(const std::string& sEngineDetails, bool bV2, int64_t nSearchMs, int64_t nDeepMs)
{
    // fmt formats by the argument's real type, so %d prints the 64-bit durations in full.
    return "********* Search Completion *************************\r\n"
           "Engine Details     =" +
           sEngineDetails + "\r\nEngine             =" + (bV2 ? "v2" : "v1") + "\r\n" +
           fmt::sprintf("Duration Search    =%d\r\nDuration DeepSearch=%d\r\n", nSearchMs, nDeepMs);
}

} // namespace zu
