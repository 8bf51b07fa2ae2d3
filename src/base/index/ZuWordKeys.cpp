// Sound keys of the dictionary's words.
#include "base/index/ZuWordKeys.h"

#include "base/db/CIndexSchema.h"
#include "base/db/CSysSettings.h"
#include "base/db/MLiteDb.h"
#include "base/db/sqlite/ZuMetaWords.h"
#include "base/text/ZuMString.h"
#include "base/text/ZuText.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <unordered_set>

namespace zu {

namespace {

// The key table of partition n and its key in the layout of version 55 (the table clustered on
// (WordID, WordMeta)); version 56 brings all partitions' keys to one table.
std::string PartKeyTableSql(int n)
{
    // ClusterWordKeys searches a table's stored SQL for the words WITHOUT ROWID to tell the
    // clustered layout from the older one, so their spelling here must stay. The closing semicolon
    // lets the text be joined into a longer script.
    return fmt::format("CREATE TABLE IF NOT EXISTS FtsMeta_{0}(WordID INTEGER NOT NULL, WordMeta TEXT NOT NULL, "
                       "PRIMARY KEY(WordID, WordMeta)) WITHOUT ROWID;\n",
                       n);
}

// The index name is a contract: ClusterWordKeys compares it in full and MergeWordKeys finds it by
// the pattern IDX_FtsMeta_*_WordMeta. For n = 3 it is IDX_FtsMeta_3_WordMeta on FtsMeta_3.
std::string PartKeySql(int n)
{
    return fmt::format("CREATE INDEX IF NOT EXISTS IDX_FtsMeta_{0}_WordMeta ON FtsMeta_{0}(WordMeta);\n", n);
}

} // namespace

std::vector<std::string> WordSoundKeys(const std::string& sWordLower)
{
    std::string sPrimary;
    std::string sAlternate;
    ZuMString::DoubleMetaphone(sWordLower, sPrimary, sAlternate, false);
    std::vector<std::string> arr;
    // Without this a word with one pronunciation would return the same key twice.
    if (sAlternate == sPrimary) {
        sAlternate.clear(); // filed once
    }
    // Empty keys are left out, so the result holds no key, one, or two with the primary first.
    for (std::string* pKey : {&sPrimary, &sAlternate}) {
        if (!pKey->empty()) {
            arr.push_back(std::move(*pKey));
        }
    }
    return arr;
}

// A word counts as done as soon as one key row carries its id, so a second run adds nothing for
// it. A word that yields no key is looked at again on each run and is not counted in nWords.
bool FillMissingWordKeys(MLiteDb& db, int64_t& nWords, std::string& sError)
{
    nWords = 0;
    std::unordered_set<std::string> setTables;
    {
        // LIKE takes a bare underscore as any one character; escaped, the pattern asks for a real
        // underscore, so a name such as FtsMetaWords does not match.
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
        // All three statements are made before the first row is read, so a partition lacking its
        // word table stops here with none of its keys written.
        if (!pKeyed || !pWords || !pIns) {
            sError = "cannot read or write " + sMeta;
            return false;
        }
        // The set is filled completely before the first insert, so the rows written below cannot
        // change which words count as keyed.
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
            // Words are counted, not keys: a word filed under two keys adds 1, one without keys
            // adds 0.
            nWords += arrKeys.empty() ? 0 : 1;
        }
        // Step_Row ends its loop both at the last row and on a failure; this check keeps a broken
        // read from passing for a finished partition.
        if (pKeyed->HasError() || pWords->HasError()) {
            sError = "cannot read the words of partition " + std::to_string(n);
            return false;
        }
    }
    return true;
}

// Tables that are clustered already are not put in setOld, so running this again rewrites nothing
// and leaves nTables at 0.
bool ClusterWordKeys(MLiteDb& db, int& nTables, std::string& sError)
{
    nTables = 0;
    std::unordered_set<std::string> setOld;
    std::unordered_set<std::string> setKeyed;
    {
        // In sqlite_master an index row names its table in tbl_name and a table row names itself
        // there, so one query brings the tables and their indexes.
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
                // This has to be noted before the rewrite, because dropping a table drops its
                // indexes too and nothing would then tell that the partition had one.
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
                           sMeta + ";DROP TABLE " + sMeta + ";" + PartKeyTableSql(n) + "INSERT INTO " + sMeta +
                           "(WordID,WordMeta) SELECT WordID,WordMeta FROM temp.ZuKeysCopy ORDER BY WordID,WordMeta;"
                           "DROP TABLE temp.ZuKeysCopy;";
        // The index comes last in the script: the rows are in place by then and it is built once,
        // instead of being kept up to date through the whole INSERT.
        if (setKeyed.count(sMeta) != 0) {
            sSql += PartKeySql(n);
        }
        // The script drops the old table before the new one is filled, so after a failure in
        // between, the rows come back only through a rollback of the caller's transaction.
        if (!db.Exec_NoRowCt(sSql)) {
            sError = "cannot rewrite " + sMeta + ": " + db.GetLastErrorText();
            return false;
        }
        ++nTables;
    }
    return true;
}

bool MergeWordKeys(MLiteDb& db, int& nTables, std::string& sError)
{
    nTables = 0;
    std::unordered_set<std::string> setTables;
    // Counts the WordMeta indexes of the partitions together. With one fewer than kPartitionCount
    // the rows are still moved, but FtsMeta is left without its key.
    int nKeyed = 0;
    {
        // Two patterns are needed because the index names begin with IDX_. In GLOB the underscore
        // stands for itself and needs no escape. The merged table's own name, FtsMeta, matches
        // neither pattern.
        MLiteStmtPtr p = db.StmtGetPtr("SELECT type,name FROM sqlite_master WHERE name LIKE 'FtsMeta\\_%' ESCAPE '\\' "
                                       "OR name GLOB 'IDX_FtsMeta_*_WordMeta'");
        if (!p) {
            sError = "cannot list the key tables";
            return false;
        }
        while (p->Step_Row()) {
            if (p->GetColumn_Text(0) == "table") {
                setTables.insert(p->GetColumn_Text(1));
            } else if (p->GetColumn_Text(0) == "index") {
                ++nKeyed;
            }
        }
    }
    if (setTables.empty()) {
        return true; // a new index: its keys are in the lists of the layout now
    }
    // The target must exist before the first partition is moved, since each move below inserts
    // into it and drops its source in the same script.
    if (!db.Exec_NoRowCt(CIndexSchema::KeyRowTableSql())) {
        sError = "cannot make FtsMeta: " + db.GetLastErrorText();
        return false;
    }
    for (int n = 0; n < kPartitionCount; ++n) {
        const std::string sMeta = fmt::format("FtsMeta_{}", n);
        if (setTables.count(sMeta) == 0) {
            continue;
        }
        // In key order: the partitions one after the other, each table's rows in its clustered order.
        if (!db.Exec_NoRowCt(
                fmt::format("INSERT OR IGNORE INTO FtsMeta(Part,WordID,WordMeta) SELECT {0},WordID,WordMeta "
                            "FROM {1} ORDER BY WordID,WordMeta;DROP TABLE {1};",
                            n, sMeta))) {
            sError = "cannot move " + sMeta + ": " + db.GetLastErrorText();
            return false;
        }
        ++nTables;
    }
    // The key comes with the merged table where every partition had its own; an index whose keys were
    // not all made gets it from the partitioning of its install.
    if (nKeyed >= kPartitionCount && !db.Exec_NoRowCt(CIndexSchema::KeyingSql())) {
        sError = "cannot make the key of FtsMeta: " + db.GetLastErrorText();
        return false;
    }
    return true;
}

// The rows are read sorted by partition, key and id, so the words of one key lie together and are
// collected in arrIds until the key changes. Rows (0, A, 3), (0, A, 7), (0, B, 3) give the lists
// A: 3, 7 and B: 3, and nKeys 2.
bool ListWordKeys(MLiteDb& db, int64_t& nKeys, std::string& sError)
{
    nKeys = 0;
    int nRowTable = 0;
    int nKeyIndex = 0;
    bool bKeyed = false;
    // The order matters: WordKeysClustered is asked only once nRowTable is known to be above 0, so
    // an index without FtsMeta does not reach it.
    if (!db.QueryOneInt("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='FtsMeta'", nRowTable) ||
        !db.QueryOneInt_s("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name=?1",
                          CIndexSchema::kKeyIndexName, nKeyIndex) ||
        (nRowTable > 0 && !db.WordKeysClustered(bKeyed))) {
        sError = "cannot read the schema";
        return false;
    }
    if (nRowTable == 0) {
        return true; // lists already
    }
    if (!db.Exec_NoRowCt(CIndexSchema::KeyTableSql())) {
        sError = "cannot make FtsMetaWords: " + db.GetLastErrorText();
        return false;
    }
    // In the lists' order, which an index clustered for the suggestions has already.
    MLiteStmtPtr pRead = db.StmtGetPtr("SELECT Part,WordMeta,WordID FROM main.FtsMeta ORDER BY Part,WordMeta,WordID");
    MLiteStmtPtr pIns =
        db.StmtGetPtr("INSERT INTO main.FtsMetaWords(Part,WordMeta,WordIDFirst,WordIDs)VALUES(?1,?2,?3,?4)");
    if (!pRead || !pIns) {
        sError = "cannot read FtsMeta or write FtsMetaWords: " + db.GetLastErrorText();
        return false;
    }
    // No row stored by MergeWordKeys has partition -1, so the first row read starts a new key. The
    // writeKey call this causes finds arrIds empty and adds nothing to nKeys.
    int nPart = -1;
    std::string sKey;
    std::vector<int64_t> arrIds;
    std::vector<KeyRow> arrRows;
    // Works on the captured nPart, sKey and arrIds, so these must still describe the finished key
    // when it is called. On failure it has set sError.
    auto writeKey = [&]() {
        arrRows.clear();
        EncodeKeyRows(arrIds.data(), arrIds.size(), arrRows);
        // One key may take several rows, told apart by nFirst. SQLITE_STATIC makes SQLite use the
        // blob where it lies, so arrRows must not change until ExecSl has run.
        for (const KeyRow& row : arrRows) {
            pIns->Bind_Int(1, nPart);
            pIns->Bind_TextStatic(2, sKey);
            pIns->Bind_Int64(3, row.nFirst);
            // data() of an empty string is no null pointer: a key of one word gets an empty blob, not NULL.
            sqlite3_bind_blob(pIns->GetHandle(), 4, row.sIds.data(), static_cast<int>(row.sIds.size()), SQLITE_STATIC);
            if (!pIns->ExecSl()) {
                sError = "cannot write FtsMetaWords: " + db.GetLastErrorText();
                return false;
            }
        }
        // Adds 1 a key, however many rows its list was split into.
        nKeys += arrIds.empty() ? 0 : 1;
        arrIds.clear();
        return true;
    };
    while (pRead->Step_Row()) {
        const int nRowPart = pRead->GetColumn_Int(0);
        std::string sRowKey = pRead->GetColumn_Text(1);
        // The partition is compared too: the last key of one partition can equal the first key of
        // the next, and their ids must not run into one list.
        if (nRowPart != nPart || sRowKey != sKey) {
            if (!writeKey()) {
                return false;
            }
            // Set after writeKey, which still needed the old values.
            nPart = nRowPart;
            sKey = std::move(sRowKey);
        }
        const int64_t nId = pRead->GetColumn_Int64(2);
        // The ids of a key must be integers, not negative and strictly rising; 3, 7, 7 is refused
        // at the second 7. The type is checked as well because SQLite reads NULL as 0 and text as
        // a number, which would look like ids.
        if (sqlite3_column_type(pRead->GetHandle(), 2) != SQLITE_INTEGER || nId < 0 ||
            (!arrIds.empty() && nId <= arrIds.back())) {
            sError = fmt::format("a word of sound key {} of partition {} has no valid id", sKey, nPart);
            return false;
        }
        arrIds.push_back(nId);
    }
    // Checked before the last key is written, as its list may be cut short by the failure.
    if (pRead->HasError()) {
        sError = "cannot read FtsMeta: " + db.GetLastErrorText();
        return false;
    }
    // No further row follows to end the last key, so it is written here. For an empty table this
    // call has no ids and nKeys stays 0.
    if (!writeKey()) {
        return false;
    }
    // Both statements are let go before the DROP, since SQLite refuses to drop a table while a
    // statement of the same connection is still reading.
    pRead.reset();
    pIns.reset();
    // The install's partitioning is done where the older table had its deferred key.
    if (!db.Exec_NoRowCt("DROP TABLE main.FtsMeta") ||
        ((bKeyed || nKeyIndex > 0) && !db.SysSetting_Update(sys::kWordKeysMade, 1))) {
        sError = "cannot drop FtsMeta: " + db.GetLastErrorText();
        return false;
    }
    return true;
}

} // namespace zu
