// The SysSetting rows: loading the index-wide settings and writing the statistics (see CSysSettings.h).
#include "base/db/CSysSettings.h"

#include "base/db/MLiteDb.h"
#include "base/util/CFormatNumeric.h"

#include <fmt/format.h>

#include <algorithm>

// The query gives no order, so each row carries its own id: it is looked up among the verbs first
// and in the switch after. Ids up to the limit that have no field here pass through unused.
bool CSysSettings::Load(MLiteDb& db)
{
    MLiteStmtPtr pStmt =
        db.StmtGetPtr(fmt::format("SELECT Value,SettingID FROM SysSetting WHERE SettingID<={}", zu::sys::kLastLoaded));
    if (!pStmt) {
        return false;
    }
    while (pStmt->Step_Row()) {
        const int nValue = pStmt->GetColumn_Int(0);
        const int nId = pStmt->GetColumn_Int(1);
        // The place in kVerbIds is also the slot in nVerbs: id 9 stands second there, so its value
        // goes to nVerbs[1]. Change the order of one array and the other must follow.
        const auto itVerb = std::find(zu::sys::kVerbIds.begin(), zu::sys::kVerbIds.end(), nId);
        if (itVerb != zu::sys::kVerbIds.end()) {
            nVerbs[static_cast<size_t>(itVerb - zu::sys::kVerbIds.begin())] = nValue;
            continue;
        }
        switch (nId) {
        case zu::sys::kNoSearch:
            nNoSearch = nValue;
            break;
        case zu::sys::kDefaultTextMaxKb:
            nDefaultTextMaxKb = nValue;
            break;
        case zu::sys::kPostInstallDone:
            nPostInstallDone = nValue;
            break;
        case zu::sys::kSetting15:
            nSetting15 = nValue;
            break;
        case zu::sys::kInterruptedIndex:
            nInterruptedIndex = nValue;
            break;
        default:
            break;
        }
    }
    // Taken after the last row, so that the two arrays differ just by what is changed after
    // loading.
    nVerbsOrig = nVerbs;
    return true;
}

void CSysSettings::WriteStats(MLiteDb& db, bool bCounts, bool bSize, int& nIndexedCountNow,
                              const std::function<void(const std::string&, int, int)>& fnStep)
{
    if (bSize) {
        if (fnStep) {
            fnStep("  Scanning Words...", 10, 20);
        }
        double dTotal = 0.0;
        if (MLiteStmtPtr pStmt = db.StmtGetPtr("SELECT SUM(SizeBytes) FROM Uri")) {
            if (pStmt->Step_Row()) {
                dTotal = pStmt->GetColumn_Double(0);
            }
        }
        // SizeBytes counts bytes while SizeText expects KiB: a total of 1536 is passed on as 1.5.
        db.SysSetting_Update(zu::sys::kIndexSize, SizeText(dTotal / 1024.0));
    }
    if (bCounts) {
        nIndexedCountNow = db.QueryRowCt("Uri");
        if (fnStep) {
            fnStep("  Scanning Extensions...", 40, 44);
        }
        db.SysSetting_Update(zu::sys::kExtensionCount, db.QueryRowCt_s("Extension"));
        db.SysSetting_Update(zu::sys::kPathCount, db.QueryRowCt_s("Path"));
    }
    int nFts = 0;
    // A failed query leaves nFts at 0 and logs nothing; the row is then written as 0.
    db.QueryOneInt("SELECT COUNT(*) FROM Extension WHERE IsFtsExt=1", nFts, false);
    db.SysSetting_Update(zu::sys::kFtsExtCount, fmt::format("{}", nFts));
}

std::string CSysSettings::SizeText(double dKb)
{
    return CFormatNumeric::SmartSize(dKb, 2);
}
