// The base schema of the index database: DDL, base rows, the 998 partitions and the schema builder.
#include "base/db/CIndexSchema.h"

#include "base/db/CSysSettings.h"
#include "base/db/MLiteDb.h"
#include "base/db/sqlite/ZuMetaWords.h"
#include "base/db/sqlite/ZuPostingBlocks.h"
#include "base/index/CFullTextTypes.h"
#include "base/text/ZuText.h"
#include "base/util/ZuStrings.h"

#include <fmt/format.h>

#include <chrono>
#include <set>
#include <vector>

namespace {

// The tables of a new database (DbVersion 15). Extension lacks IsFtsExt and IsCustomized, Uri lacks
// TagCloudDefer, MaxID and the FtsApp rows are missing, FtsExt still exists: the patch chain adds them.
const char* const kBaseTablesSql = R"SQL(
CREATE TABLE IndexInfo(
  DbVersion       INTEGER NOT NULL,
  IndexedCountNow INTEGER NOT NULL DEFAULT 0,
  CreatedDate     TEXT    NOT NULL DEFAULT '',
  LastIndexChange TEXT    NOT NULL DEFAULT ''
);
CREATE TABLE SysSetting(
  SettingID INTEGER PRIMARY KEY,
  Value     NUMERIC
);
CREATE TABLE Extension(
  ExtID        INTEGER PRIMARY KEY,
  ExtText      TEXT    NOT NULL UNIQUE,
  FtsAppID     INTEGER NOT NULL DEFAULT 0,
  NoSearch     INTEGER NOT NULL DEFAULT 0,
  FtsMaxSizeKb INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE FtsExt(ExtID INTEGER PRIMARY KEY);
CREATE TABLE FtsApp(
  FtsAppID       INTEGER PRIMARY KEY,
  FtsAppDesc     TEXT NOT NULL,
  FtsAppOverview TEXT NOT NULL DEFAULT ''
);
CREATE TABLE DomainGroup(
  DgID INTEGER PRIMARY KEY,
  Grp  TEXT    NOT NULL UNIQUE,
  Inc  INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE DomainExt(
  DgID  INTEGER NOT NULL,
  ExtID INTEGER NOT NULL,
  PRIMARY KEY(DgID, ExtID)
) WITHOUT ROWID;
CREATE TABLE SettingPath(
  IdxPathID    INTEGER PRIMARY KEY,
  IdxPath      TEXT    NOT NULL UNIQUE,
  IncludeFiles INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE SettingPathOmit(
  IdxPathID INTEGER PRIMARY KEY,
  IdxPath   TEXT    NOT NULL UNIQUE
);
CREATE TABLE IndexHistory(
  IndexHistoryID   INTEGER PRIMARY KEY,
  MachineName      TEXT,
  RootDirectory    TEXT,
  StartDate        TEXT,
  Duration_MS      INTEGER,
  Duration_Minutes INTEGER,
  Result           TEXT,
  FilenamesOnly    INTEGER,
  CtFilesAdded     INTEGER,
  CtFilesDeleted   INTEGER,
  CtFilesModified  INTEGER,
  CtErrors         INTEGER,
  CtWarnings       INTEGER,
  DiagText         TEXT
);
CREATE TABLE Uri(
  FileID                 INTEGER PRIMARY KEY,
  PathID                 INTEGER NOT NULL,
  UriExtText             TEXT    NOT NULL,
  UriExtTextLower        TEXT    NOT NULL,
  UriExtTextLowerReverse TEXT    NOT NULL,
  ExtID                  INTEGER NOT NULL DEFAULT 0,
  FtsAppID               INTEGER NOT NULL DEFAULT 0,
  SizeBytes              INTEGER NOT NULL DEFAULT 0,
  SizeKB                 INTEGER GENERATED ALWAYS AS ((SizeBytes + 1023) / 1024) VIRTUAL,
  ModN                   INTEGER NOT NULL DEFAULT 0,
  CreN                   INTEGER NOT NULL DEFAULT 0,
  IndN                   INTEGER NOT NULL DEFAULT 0,
  ModGen                 INTEGER NOT NULL DEFAULT 0,
  IdxWords_SumCt         INTEGER NOT NULL DEFAULT 0,
  IdxWords_Distinct      INTEGER NOT NULL DEFAULT 0,
  IdxDur_MS              INTEGER NOT NULL DEFAULT 0,
  TagNoData              INTEGER NOT NULL DEFAULT 0,
  TagNoOpen              INTEGER NOT NULL DEFAULT 0,
  TagTooBig              INTEGER NOT NULL DEFAULT 0,
  TagHasHighAscii        INTEGER NOT NULL DEFAULT 0,
  TagPathTooLong         INTEGER NOT NULL DEFAULT 0,
  TagEncoding            INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IDX_Uri_PathID ON Uri(PathID, UriExtTextLower);
CREATE INDEX IDX_Uri_ExtID ON Uri(ExtID);
CREATE INDEX IDX_Uri_UriExtText ON Uri(UriExtTextLower);
CREATE INDEX IDX_Uri_UriExtTextLowerReverse ON Uri(UriExtTextLowerReverse);
CREATE TABLE FtsQueryPlan(
  PlanID                INTEGER PRIMARY KEY AUTOINCREMENT,
  Wildcard              TEXT    NOT NULL UNIQUE,
  CompileChecksum       INTEGER NOT NULL DEFAULT 0,
  CompileDurFull        INTEGER NOT NULL DEFAULT 0,
  CompileDurIncremental INTEGER NOT NULL DEFAULT 0,
  PlanTables            TEXT    NOT NULL DEFAULT '',
  PlanComplexity        INTEGER NOT NULL DEFAULT -1,
  PlanIds               TEXT    NOT NULL DEFAULT '',
  PlanIds2              TEXT    NOT NULL DEFAULT ''
);
)SQL";

// The tables that the install makes, in this layout (also part of a new database).
const char* const kInstallTablesSql = R"SQL(
CREATE TABLE IF NOT EXISTS UriDistinct(UriExtTextLower varchar(275) Primary KEY,UriExtText varchar(275));
CREATE TABLE IF NOT EXISTS Path(PathID INTEGER PRIMARY KEY, PathLower varchar(360) NOT NULL, Path varchar(360) NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS UDX_Path_Path ON Path(Path);
CREATE INDEX IF NOT EXISTS IDX_Path_PathLower ON Path(PathLower);
)SQL";

// Domains: DgID 3 holds pictures and DgID 5 development files (the patch chain adds ".png" and ".cs" to
// them); the options dialog switches the groups named "Development..." together.
struct BaseDomain
{
    int nDgID;
    const char* pszGrp;
    std::vector<const char*> arrExts;
};
const std::vector<BaseDomain>& BaseDomains()
{
    static const std::vector<BaseDomain> s_arr = {
        {1, "Documents", {".txt", ".doc", ".docx", ".pdf", ".xls", ".ppt", ".htm", ".html", ".odt", ".rtf"}},
        {2, "Music", {".mp3", ".wma", ".wav", ".flac", ".ogg", ".m4a"}},
        {3, "Pictures", {".jpg", ".jpeg", ".gif", ".bmp", ".tif", ".tiff", ".webp"}},
        {4, "Videos", {".avi", ".mpg", ".wmv", ".mp4", ".mkv", ".mov", ".webm"}},
        {5,
         "Development (C/C++/C#)",
         {".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".hxx", ".inc", ".inl", ".asm", ".mak", ".nsi"}},
        {6, "Development (Web)", {".htm", ".html", ".css", ".js", ".php"}},
    };
    return s_arr;
}

std::string BaseRowsSql()
{
    std::string s =
        fmt::format("INSERT INTO IndexInfo(DbVersion,IndexedCountNow) VALUES({},0);\n", CIndexSchema::kCreatedVersion);
    // SysSetting: NoSearch clean-up on, default text size 4096 KB (the patch chain makes it 8192), the
    // file-manager verbs Reindex (4), File Duplicates (6), Search (9) and File Types (10) on, no index
    // pass yet, partition function 1, the obsolete 11 (the chain deletes it), no interrupted pass (17).
    s += fmt::format("INSERT INTO SysSetting(SettingID,Value) VALUES({},1),({},4096),(4,1),({},-1),(6,1),({},1),"
                     "(9,1),(10,1),(11,0),(17,0);\n",
                     zu::sys::kNoSearch, zu::sys::kDefaultTextMaxKb, zu::sys::kIndexStatus, zu::sys::kPartitionVersion);

    // The indexer's known file types; those of the text-type indexers form the legacy text-indexed list.
    std::string sExts;
    std::string sFts;
    for (const auto& t : CFullTextTypes::KnownTypes()) {
        sExts += sExts.empty() ? "" : ",";
        sExts += fmt::format("({},{},{})", zu::SqlLiteral(t.pszExt), t.nFtsAppID, t.nMaxSizeKb);
        if (CFullTextTypes::IsTextType(t.nFtsAppID)) {
            sFts += sFts.empty() ? "" : ",";
            sFts += zu::SqlLiteral(t.pszExt);
        }
    }
    if (!sExts.empty()) {
        s += "INSERT INTO Extension(ExtText,FtsAppID,FtsMaxSizeKb) VALUES" + sExts + ";\n";
    }
    if (!sFts.empty()) {
        s += "INSERT INTO FtsExt(ExtID) SELECT ExtID FROM Extension WHERE ExtText IN(" + sFts + ");\n";
    }

    for (const BaseDomain& d : BaseDomains()) {
        s += fmt::format("INSERT INTO DomainGroup(DgID,Grp,Inc) VALUES({},{},1);\n", d.nDgID, zu::SqlLiteral(d.pszGrp));
        std::string sIn;
        for (const char* pszExt : d.arrExts) {
            sIn += sIn.empty() ? "" : ",";
            sIn += zu::SqlLiteral(pszExt);
        }
        s += fmt::format("INSERT INTO DomainExt(DgID,ExtID) SELECT {},ExtID FROM Extension WHERE ExtText IN({});\n",
                         d.nDgID, sIn);
    }
    return s;
}

bool ValidPart(int nPart)
{
    return nPart >= 0 && nPart < zu::kPartitionCount;
}

} // namespace

void CIndexSchema::Register()
{
    MLiteDb::SetSchemaBuilder(&CIndexSchema::Build);
}

int CIndexSchema::PartitionCount()
{
    return zu::kPartitionCount;
}

std::string CIndexSchema::PartitionTablesSql(int nPart)
{
    if (!ValidPart(nPart)) {
        return {};
    }
    // The postings of every partition in one table of blocks (base/db/sqlite/ZuPostingBlocks.h), which the
    // partition's table fwc<n> reads.
    return std::string(zu::PostingTableSql()) + KeyTableSql();
}

std::string CIndexSchema::KeyTableSql()
{
    // The sound keys of every partition's words in one table: one table in place of one per partition
    // spares every connection ~2,000 schema objects to parse at its first statement.
    return zu::KeyListTableSql();
}

std::string CIndexSchema::KeyRowTableSql()
{
    return "CREATE TABLE IF NOT EXISTS FtsMeta(Part INTEGER NOT NULL, WordID INTEGER NOT NULL, WordMeta TEXT NOT "
           "NULL, PRIMARY KEY(Part, WordID, WordMeta)) WITHOUT ROWID;\n";
}

std::string CIndexSchema::KeyingSql()
{
    // Through a temporary copy: the table's pages are free again before the clustered one is written, and
    // the file does not grow by a second copy. DROP TABLE takes an index on the table along.
    return "CREATE TEMP TABLE ZuKeysCopy AS SELECT Part,WordID,WordMeta FROM main.FtsMeta;\n"
           "DROP TABLE main.FtsMeta;\n"
           "CREATE TABLE main.FtsMeta(Part INTEGER NOT NULL, WordID INTEGER NOT NULL, WordMeta TEXT NOT NULL, "
           "PRIMARY KEY(Part, WordMeta, WordID)) WITHOUT ROWID;\n"
           "INSERT INTO main.FtsMeta(Part,WordID,WordMeta) SELECT Part,WordID,WordMeta FROM temp.ZuKeysCopy ORDER BY "
           "Part,WordMeta,WordID;\n"
           "DROP TABLE temp.ZuKeysCopy;\n";
}

std::string CIndexSchema::PartitionWordTableSql(int nPart)
{
    if (!ValidPart(nPart)) {
        return {};
    }
    // Clustered on the text: a look-up by text or by prefix is one B-tree search, and each text is stored
    // once (a row-id table with a unique index on the text held it twice).
    return fmt::format("CREATE TABLE IF NOT EXISTS FtsWord_{0}(WordTextLower TEXT NOT NULL PRIMARY KEY, WordID "
                       "INTEGER NOT NULL, WordTextCase TEXT NOT NULL) WITHOUT ROWID;\n",
                       nPart);
}

bool CIndexSchema::ClusterWordTables(MLiteDb& db, int& nTables, std::string& sError)
{
    nTables = 0;
    CStringArray arrOld; // the names of the tables in the older layout
    MLiteStmtPtr pOld(db.StmtGet_SingleUse("SELECT name FROM sqlite_master WHERE type='table' AND name GLOB "
                                           "'FtsWord_[0-9]*' AND sql NOT LIKE '%WITHOUT ROWID%'"));
    if (!pOld || !db.SelectRows15(pOld.get(), arrOld, 0)) {
        sError = "cannot read the schema: " + db.GetLastErrorText();
        return false;
    }
    pOld.reset();
    const std::set<std::string> setOld(arrOld.begin(), arrOld.end());
    std::vector<int> arrParts;
    for (int n = 0; n < zu::kPartitionCount; ++n) {
        if (setOld.count(fmt::format("FtsWord_{}", n)) != 0) {
            arrParts.push_back(n);
        }
    }
    for (const int nPart : arrParts) {
        // Through a temporary copy: the old table's pages are free before the new one is written, so the
        // file does not grow by a second copy of the words; the new one is written in key order, which fills
        // its pages. Dropping the table takes its unique index (and that index's statistics) along.
        const std::string sSql =
            fmt::format(
                "CREATE TEMP TABLE ZuWordsCopy AS SELECT WordTextLower,WordID,WordTextCase FROM main.FtsWord_{0};\n"
                "DROP TABLE main.FtsWord_{0};\n",
                nPart) +
            PartitionWordTableSql(nPart) +
            fmt::format("INSERT INTO main.FtsWord_{0}(WordTextLower,WordID,WordTextCase) SELECT "
                        "WordTextLower,WordID,WordTextCase FROM temp.ZuWordsCopy ORDER BY WordTextLower;\n"
                        "DROP TABLE temp.ZuWordsCopy;\n",
                        nPart);
        if (!db.Exec_NoRowCt(sSql)) {
            sError = fmt::format("cannot rewrite table FtsWord_{}: {}", nPart, db.GetLastErrorText());
            return false;
        }
        ++nTables;
    }
    return true;
}

std::string CIndexSchema::PartitionFidIndexSql(int nPart)
{
    if (!ValidPart(nPart)) {
        return {};
    }
    return fmt::format("CREATE INDEX IF NOT EXISTS IDX_fwc{0}_Fid ON fwc{0}(Fid);\n", nPart);
}

std::string CIndexSchema::FileWordsSql()
{
    return "CREATE TABLE IF NOT EXISTS FtsFileWords(Fid INTEGER PRIMARY KEY, WordIDs BLOB NOT NULL);\n";
}

std::string CIndexSchema::TagIndexesSql()
{
    // The tag filters are written "u.TagNoData=1" and so on, which the partial indexes serve.
    return "CREATE INDEX IF NOT EXISTS IDX_Uri_TagNoData ON Uri(TagNoData) WHERE TagNoData=1;\n"
           "CREATE INDEX IF NOT EXISTS IDX_Uri_TagNoOpen ON Uri(TagNoOpen) WHERE TagNoOpen=1;\n"
           "CREATE INDEX IF NOT EXISTS IDX_Uri_TagTooBig ON Uri(TagTooBig) WHERE TagTooBig=1;\n"
           "CREATE INDEX IF NOT EXISTS IDX_Uri_TagHasHighAscii ON Uri(TagHasHighAscii) WHERE TagHasHighAscii=1;\n"
           "CREATE INDEX IF NOT EXISTS IDX_Uri_TagPathTooLong ON Uri(TagPathTooLong) WHERE TagPathTooLong=1;\n"
           "CREATE INDEX IF NOT EXISTS IDX_Uri_TagEncoding ON Uri(TagEncoding);\n"
           "CREATE INDEX IF NOT EXISTS IDX_Uri_FtsAppID ON Uri(FtsAppID);\n";
}

std::string CIndexSchema::NameTrigramSql()
{
    // detail=none and columnsize=0: the table answers only "which names hold these three characters"; the
    // pattern itself is then tested on each candidate name, so no positions or sizes are kept.
    return "CREATE VIRTUAL TABLE IF NOT EXISTS UriNameTri USING fts5(UriExtTextLower, content='Uri', "
           "content_rowid='FileID', tokenize='trigram case_sensitive 1', detail='none', columnsize=0);\n"
           "CREATE TRIGGER IF NOT EXISTS TRG_Uri_NameTri_Insert AFTER INSERT ON Uri BEGIN "
           "INSERT INTO UriNameTri(rowid,UriExtTextLower) VALUES(new.FileID,new.UriExtTextLower); END;\n"
           "CREATE TRIGGER IF NOT EXISTS TRG_Uri_NameTri_Delete AFTER DELETE ON Uri BEGIN "
           "INSERT INTO UriNameTri(UriNameTri,rowid,UriExtTextLower) VALUES('delete',old.FileID,old.UriExtTextLower); "
           "END;\n"
           "CREATE TRIGGER IF NOT EXISTS TRG_Uri_NameTri_Update AFTER UPDATE OF FileID,UriExtTextLower ON Uri BEGIN "
           "INSERT INTO UriNameTri(UriNameTri,rowid,UriExtTextLower) VALUES('delete',old.FileID,old.UriExtTextLower); "
           "INSERT INTO UriNameTri(rowid,UriExtTextLower) VALUES(new.FileID,new.UriExtTextLower); END;\n";
}

bool CIndexSchema::CreateNameTrigram(MLiteDb& db)
{
    int nExists = 0;
    if (!db.QueryOneInt("SELECT COUNT(*) FROM sqlite_master WHERE name='UriNameTri'", nExists)) {
        return false;
    }
    if (nExists > 0) {
        return db.Exec_NoRowCt(NameTrigramSql()); // the triggers, should one be missing
    }
    return db.Exec_NoRowCt(NameTrigramSql()) && db.Exec_NoRowCt("INSERT INTO UriNameTri(UriNameTri) VALUES('rebuild')");
}

bool CIndexSchema::OptimizeNameTrigram(MLiteDb& db)
{
    int nExists = 0;
    if (!db.QueryOneInt("SELECT COUNT(*) FROM sqlite_master WHERE name='UriNameTri'", nExists)) {
        return false;
    }
    return nExists == 0 || db.Exec_NoRowCt("INSERT INTO UriNameTri(UriNameTri) VALUES('optimize')");
}

const std::vector<CIndexSchema::ForcedIndex>& CIndexSchema::ForcedIndexes()
{
    static const std::vector<ForcedIndex> s_arr = {
        {"IDX_Uri_PathID", "PathID,UriExtTextLower"},
        {"IDX_Uri_ExtID", "ExtID"},
        {"IDX_Uri_UriExtText", "UriExtTextLower"},
        {"IDX_Uri_UriExtTextLowerReverse", "UriExtTextLowerReverse"},
    };
    return s_arr;
}

bool CIndexSchema::CreateInstallTables(MLiteDb& db)
{
    return db.Exec_NoRowCt(kInstallTablesSql);
}

bool CIndexSchema::CreateNew(MLiteDb& db)
{
    const auto tStart = std::chrono::steady_clock::now();
    if (!db.BeginTrans()) {
        db.LogLine("CreateNew, the new index database could not be locked for writing: " + db.GetLastErrorText());
        return false;
    }
    int nObjects = -1;
    if (!db.QueryOneInt("SELECT COUNT(*) FROM sqlite_master", nObjects)) {
        db.RollbackTrans();
        return false;
    }
    if (nObjects > 0) {
        // Another process made it between our look and our lock.
        db.RollbackTrans();
        return true;
    }

    std::string sSql = kBaseTablesSql;
    sSql += NameTrigramSql();
    sSql += kInstallTablesSql;
    sSql += FileWordsSql();
    sSql += BaseRowsSql();
    sSql.reserve(sSql.size() + std::size_t(zu::kPartitionCount) * 520);
    sSql += KeyTableSql();
    sSql += zu::PostingTableSql();
    for (int n = 0; n < zu::kPartitionCount; ++n) {
        sSql += PartitionWordTableSql(n);
    }
    if (!db.Exec_NoRowCt(sSql) || !db.CommitTrans()) {
        const std::string sError = db.GetLastErrorText();
        db.RollbackTrans();
        db.LogLine("CreateNew, the index database could not be created: " + sError);
        return false;
    }
    const auto nMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tStart).count();
    db.LogLine(fmt::format("CreateNew, new index database (version {}, {} partitions) in {} ms", kCreatedVersion,
                           zu::kPartitionCount, nMs));
    return true;
}

bool CIndexSchema::Build(MLiteDb& db)
{
    int nObjects = -1;
    if (!db.QueryOneInt("SELECT COUNT(*) FROM sqlite_master", nObjects)) {
        return false;
    }
    if (nObjects == 0) {
        if (!CreateNew(db)) {
            return false;
        }
        db.SetInstallNeeded(true);
        return true;
    }
    int nInstallMarks = 0;
    if (db.QueryOneInt(fmt::format("SELECT COUNT(*) FROM SysSetting WHERE SettingID={}", zu::sys::kPostInstallDone),
                       nInstallMarks, false) &&
        nInstallMarks == 0) {
        db.SetInstallNeeded(true);
    }
    return true;
}
