// The Statistics page's values, read from the index: counts (the statistics rows that the post-install
// pass and every re-index write), the index's creation and last change with a summary of the newest
// index pass, its engine, size and location, and the machine's processor count.
//
// Threading: the thread that owns the connection.
#pragma once

#include <string>

class CAppSettings;
class MLiteDb;

struct CConfigStats
{
    std::string sFiles = "Refreshing...";
    std::string sPaths = "Refreshing...";
    std::string sExtensions = "Refreshing...";
    std::string sTextExtensions = "Refreshing...";
    std::string sTextWords = "Refreshing...";
    std::string sCpus = "Refreshing...";
    std::string sIndexSize = "Refreshing...";
    std::string sIndexEngine = "Refreshing...";
    std::string sIndexLocation = "Refreshing...";
    std::string sIndexCreated = "Refreshing...";
    std::string sIndexUpdated = "Refreshing...";

    // Fills every value it can read; a failed query leaves its value as it was.
    void Refresh(MLiteDb& db, CAppSettings& settings);

    // "Index Updated": sLastChange, then the newest pass's summary: "  (%0.2f Seconds, " or, from 60
    // seconds on, "  (%0.2f Minutes, ", "%d Adds, %d Updates, %d Cleans", "; Path=<root>" when there is a
    // root, ")", and on a new line the pass's diagnostic text. "N/A" without a last change.
    static std::string IndexUpdatedText(const std::string& sLastChange, bool bHasPass, const std::string& sRoot,
                                        long long nDurationMs, int nAdded, int nModified, int nDeleted,
                                        const std::string& sDiag);
};
