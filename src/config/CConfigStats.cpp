// The Statistics page's values.
#include "config/CConfigStats.h"

#include "app/CAppSettings.h"
#include "base/db/CZusPartition.h"
#include "base/db/MLiteDb.h"
#include "base/util/ZuStrings.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <thread>

// Turns the index database's rows and the current settings into the display strings of a
// statistics page. Refresh does the reading: it runs a few queries, takes the live file count and
// size from the settings object, and overwrites the placeholder strings one after the other. It
// ends by handing the newest history row to IndexUpdatedText, which only formats its arguments and
// so can be called without a database. A duration of 90000 ms comes out there as "1.50 Minutes",
// while 59999 ms stays below the limit and rounds to "60.00 Seconds".
std::string CConfigStats::IndexUpdatedText(const std::string& sLastChange, bool bHasPass, const std::string& sRoot,
                                           long long nDurationMs, int nAdded, int nModified, int nDeleted,
                                           const std::string& sDiag)
{
    if (sLastChange.empty()) {
        return "N/A";
    }
    std::string s = sLastChange;
    if (!bHasPass) {
        return s;
    }
    const double dSeconds = static_cast<double>(nDurationMs) / 1000.0;
    s += dSeconds >= 60.0 ? fmt::sprintf("  (%0.2f Minutes, ", dSeconds / 60.0)
                          : fmt::sprintf("  (%0.2f Seconds, ", dSeconds);
    s += fmt::sprintf("%d Adds, ", nAdded) + fmt::sprintf("%d Updates, ", nModified) +
         fmt::sprintf("%d Cleans", nDeleted);
    if (!sRoot.empty()) {
        s += "; Path=" + sRoot;
    }
    s += ")";
    s += "\r\n" + sDiag;
    return s;
}

void CConfigStats::Refresh(MLiteDb& db, CAppSettings& settings)
{
    // Without an open connection every value keeps its previous text, also those that need no
    // query, such as the processor count.
    if (!db.IsOpen()) {
        return;
    }
    sIndexCreated = db.Util_Query("SELECT CreatedDate FROM IndexInfo");
    if (MLiteStmtPtr pStmt = db.StmtGetPtr("SELECT SettingID,Value FROM SysSetting WHERE SettingID>=999")) {
        while (pStmt->Step_Row()) {
            const std::string sValue = pStmt->GetColumn_Text(1);
            switch (pStmt->GetColumn_Int(0)) {
            // The live count comes first and the stored value follows in brackets, so the two can
            // differ when the index has changed since the row was written.
            case 1003:
                sFiles = zu::GroupThousands(settings.m_nIndexedCountNow) + " (" + sValue + ")";
                break;
            case 1005:
                sExtensions = sValue;
                break;
            case 1006:
                sTextExtensions = sValue;
                break;
            case 1007:
                sPaths = sValue;
                break;
            default:
                break;
            }
        }
    }
    // The placeholder doubles as a marker: if it is still here, no row 1003 was seen, and the live
    // count is shown alone.
    if (sFiles == "Refreshing...") {
        sFiles = zu::GroupThousands(settings.m_nIndexedCountNow);
    }
    // No statistics row counts the distinct words; the value says so rather than staying "Refreshing...".
    sTextWords = "N/A";
    // The standard library returns 0 when it cannot tell the number, and the text is then "0".
    sCpus = fmt::sprintf("%d", static_cast<int>(std::thread::hardware_concurrency()));
    sIndexEngine = db.GetDbmsDesc();
    if (settings.m_nShowSearchDiag != 0) {
        sIndexEngine += " (" + CZusPartition().GetEngineDetails() + ")";
    }
    sIndexLocation = db.GetDbPathFile();
    std::string sSize;
    settings.GetDbSize(sSize, false);
    sIndexSize = sSize;
    const std::string sLast = db.Util_Query("SELECT LastIndexChange FROM IndexInfo");
    // Kept apart from the counters because zeros are a valid result: a pass that changed nothing
    // still gets its summary, whereas an empty history shows the date alone.
    bool bHasPass = false;
    std::string sRoot;
    std::string sDiag;
    long long nMs = 0;
    int nAdded = 0;
    int nModified = 0;
    int nDeleted = 0;
    if (MLiteStmtPtr pStmt = db.StmtGetPtr("SELECT RootDirectory,Duration_MS,ctFilesAdded,ctFilesModified,"
                                           "ctFilesDeleted,DiagText FROM IndexHistory ORDER BY IndexHistoryID Desc "
                                           "LIMIT 1")) {
        if (pStmt->Step_Row()) {
            bHasPass = true;
            sRoot = pStmt->GetColumn_Text(0);
            nMs = pStmt->GetColumn_Int64(1);
            nAdded = pStmt->GetColumn_Int(2);
            nModified = pStmt->GetColumn_Int(3);
            nDeleted = pStmt->GetColumn_Int(4);
            sDiag = pStmt->GetColumn_Text(5);
        }
    }
    sIndexUpdated = IndexUpdatedText(sLast, bHasPass, sRoot, nMs, nAdded, nModified, nDeleted, sDiag);
}
