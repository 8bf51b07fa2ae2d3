// Sound keys of the dictionary's words.
#include "base/index/ZuWordKeys.h"

#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/text/ZuMString.h"
#include "base/text/ZuText.h"

#include <fmt/format.h>

#include <unordered_set>

namespace zu {

std::vector<std::string> WordSoundKeys(const std::string& sWordLower)
{
    std::string sPrimary;
    std::string sAlternate;
    ZuMString::DoubleMetaphone(sWordLower, sPrimary, sAlternate, false);
    std::vector<std::string> arr;
    if (sAlternate == sPrimary) {
        sAlternate.clear(); // filed once
    }
    for (std::string* pKey : {&sPrimary, &sAlternate}) {
        if (!pKey->empty()) {
            arr.push_back(std::move(*pKey));
        }
    }
    return arr;
}

bool FillMissingWordKeys(MLiteDb& db, int64_t& nWords, std::string& sError)
{
    nWords = 0;
    std::unordered_set<std::string> setTables;
    {
        MLiteStmtPtr p = db.StmtGetPtr("SELECT name FROM sqlite_master WHERE type='table' AND name LIKE 'FtsMeta\\_%' "
                                       "ESCAPE '\\'");
        if (!p) {
            sError = "cannot list the key tables";
            return false;
        }
        while (p->Step_Row()) {
            setTables.insert(p->GetColumn_Text(0));
        }
    }
    for (int n = 0; n < kPartitionCount; ++n) {
        const std::string sMeta = fmt::format("FtsMeta_{}", n);
        if (setTables.count(sMeta) == 0) {
            continue;
        }
        // The words that have keys, read once: the table's WordID index may not exist yet.
        std::unordered_set<int64_t> setKeyed;
        MLiteStmtPtr pKeyed = db.StmtGetPtr("SELECT DISTINCT WordID FROM " + sMeta);
        MLiteStmtPtr pWords = db.StmtGetPtr(fmt::format("SELECT WordID,WordTextLower FROM FtsWord_{}", n));
        MLiteStmtPtr pIns = db.StmtGetPtr("INSERT OR IGNORE INTO " + sMeta + "(WordID,WordMeta)VALUES(?1,?2)");
        if (!pKeyed || !pWords || !pIns) {
            sError = "cannot read or write " + sMeta;
            return false;
        }
        while (pKeyed->Step_Row()) {
            setKeyed.insert(pKeyed->GetColumn_Int64(0));
        }
        while (pWords->Step_Row()) {
            const int64_t nWordID = pWords->GetColumn_Int64(0);
            if (setKeyed.count(nWordID) != 0) {
                continue;
            }
            const auto arrKeys = WordSoundKeys(pWords->GetColumn_Text(1));
            for (const std::string& sKey : arrKeys) {
                pIns->Bind_Int64(1, nWordID);
                pIns->Bind_TextStatic(2, sKey);
                if (!pIns->ExecSl()) {
                    sError = "cannot write " + sMeta + ": " + db.GetLastErrorText();
                    return false;
                }
            }
            nWords += arrKeys.empty() ? 0 : 1;
        }
        if (pKeyed->HasError() || pWords->HasError()) {
            sError = "cannot read the words of partition " + std::to_string(n);
            return false;
        }
    }
    return true;
}

bool ClusterWordKeys(MLiteDb& db, int& nTables, std::string& sError)
{
    nTables = 0;
    std::unordered_set<std::string> setOld;
    std::unordered_set<std::string> setKeyed;
    {
        MLiteStmtPtr p = db.StmtGetPtr("SELECT type,name,tbl_name,sql FROM sqlite_master WHERE tbl_name LIKE "
                                       "'FtsMeta\\_%' ESCAPE '\\'");
        if (!p) {
            sError = "cannot list the key tables";
            return false;
        }
        while (p->Step_Row()) {
            const std::string sType = p->GetColumn_Text(0);
            if (sType == "table" && p->GetColumn_Text(3).find("WITHOUT ROWID") == std::string::npos) {
                setOld.insert(p->GetColumn_Text(1));
            } else if (sType == "index" && p->GetColumn_Text(1) == "IDX_" + p->GetColumn_Text(2) + "_WordMeta") {
                setKeyed.insert(p->GetColumn_Text(2));
            }
        }
    }
    for (int n = 0; n < kPartitionCount; ++n) {
        const std::string sMeta = fmt::format("FtsMeta_{}", n);
        if (setOld.count(sMeta) == 0) {
            continue;
        }
        // Through a temporary copy: a rename would rewrite the whole schema (thousands of tables) each time.
        std::string sSql = "DROP TABLE IF EXISTS temp.ZuKeysCopy;"
                           "CREATE TEMP TABLE ZuKeysCopy AS SELECT DISTINCT WordID,WordMeta FROM " +
                           sMeta + ";DROP TABLE " + sMeta + ";" + CIndexSchema::PartitionTablesSql(n) + "INSERT INTO " +
                           sMeta +
                           "(WordID,WordMeta) SELECT WordID,WordMeta FROM temp.ZuKeysCopy ORDER BY WordID,WordMeta;"
                           "DROP TABLE temp.ZuKeysCopy;";
        if (setKeyed.count(sMeta) != 0) {
            sSql += CIndexSchema::PartitionKeysSql(n);
        }
        if (!db.Exec_NoRowCt(sSql)) {
            sError = "cannot rewrite " + sMeta + ": " + db.GetLastErrorText();
            return false;
        }
        ++nTables;
    }
    return true;
}

} // namespace zu
