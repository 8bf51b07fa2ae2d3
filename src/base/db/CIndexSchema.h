// The base library's tables of the index database "ZuSl.db": what a new database holds, the DDL of the
// 998 word partitions and of their deferred keys, and the schema builder that MLiteDb::Open runs.
//
// A new database is made in the shape of DbVersion 15, the version that the program's patch chain starts
// from, so that the chain runs in full on every new index and writes the program's own columns, tables
// and reference rows; a new and an upgraded database end alike. Everything the query engine names
// (the Uri indexes it forces with INDEXED BY, the partition tables, UriDistinct, FtsQueryPlan) exists
// from the start, and so does the table of the files' word lists that the writer fills (FtsFileWords). Base rows: the
// IndexInfo row, the SysSetting rows below, the indexer's known file types as Extension rows, the legacy FtsExt list,
// and the domains.
//
// Threading: the functions work on the connection given, on the caller's thread.
#pragma once

#include <string>
#include <vector>

class MLiteDb;

class CIndexSchema
{
public:
    // DbVersion of a new database.
    static constexpr int kCreatedVersion = 15;

    // The SysSetting ids are in base/db/CSysSettings.h.

    // Installs Build as the schema builder of every MLiteDb::Open (process-wide). The program calls it
    // once at start-up, before the first Open.
    static void Register();

    // The schema builder. On a database without any table (a new or redeployed file) it creates the whole
    // base schema, its rows and the 998 partitions in one transaction (nothing is left behind when that
    // fails) and sets the connection's install-needed flag. On any other database it changes nothing and
    // sets the install-needed flag when SysSetting 14 is absent (the install never began there). False
    // only when the database cannot be read or the new schema cannot be written.
    static bool Build(MLiteDb& db);

    // Creates the new database's schema and rows when the database has no table yet (checked again inside
    // the write transaction, so two processes opening a new file make it once). True when the schema is
    // there afterwards.
    static bool CreateNew(MLiteDb& db);

    // The tables that the install makes, in this schema's layout: UriDistinct, and Path with the unique
    // index on the exact folder (two folders that differ only in letter case are two rows) and a plain
    // index on PathLower. Existing tables and their rows are kept. True on success.
    static bool CreateInstallTables(MLiteDb& db);

    // DDL of partition nPart (0 .. 997), each statement "IF NOT EXISTS":
    // the table of posting blocks FtsPosting and the key lists FtsMetaWords that all partitions share
    // (KeyTableSql);
    // the partition's postings are read through its table fwc<n> (base/db/sqlite/ZuPostingTable.h);
    static std::string PartitionTablesSql(int nPart);
    // the word table FtsWord_<n>(WordTextLower, WordID, WordTextCase), clustered on WordTextLower (no index
    // beside it: a look-up by id reads the partition's rows);
    static std::string PartitionWordTableSql(int nPart);
    // Rewrites each word table of the layout before version 60, FtsWord_<n>(WordID INTEGER PRIMARY KEY,
    // WordTextLower, WordTextCase) with its unique index UDX_FtsWord_<n>_WordTextLower (every text held
    // twice), in the layout of PartitionWordTableSql with the same words, ids and case forms. A table in
    // that layout already is left alone. In the caller's transaction, so that a failure leaves every table
    // as it was once rolled back; sError then says which table failed. nTables receives how many tables
    // were rewritten (0 on an index in the new layout).
    static bool ClusterWordTables(MLiteDb& db, int& nTables, std::string& sError);
    // The words' sound keys as lists of word ids a key, FtsMetaWords ("IF NOT EXISTS";
    // base/db/sqlite/ZuMetaWords.h), read as FtsMeta(Part, WordID, WordMeta) (base/db/sqlite/ZuMetaTable.h).
    static std::string KeyTableSql();
    // The key table of the layout before version 61, a row a key and word: FtsMeta(Part, WordID, WordMeta)
    // clustered on all three in that order ("IF NOT EXISTS"), as the first index wrote it.
    static std::string KeyRowTableSql();
    // The deferred key of that layout, made once after the first index: FtsMeta rewritten clustered on
    // (Part, WordMeta, WordID), which served the suggestions ("Part=? AND WordMeta=?") with no index beside
    // it. Not "IF NOT EXISTS": run it only on the table as KeyRowTableSql makes it (or with kKeyIndexName
    // beside it). The layout before version 57 had that index on (Part, WordMeta) instead, before version 56
    // a table FtsMeta_<n> per partition with its key IDX_FtsMeta_<n>_WordMeta, and before version 55
    // IDX_FtsMeta_<n>_WordID too. The lists need no deferred key: MLiteDb::Part_CrKeys5 marks them made.
    static std::string KeyingSql();
    static constexpr const char* kKeyIndexName = "IDX_FtsMeta_WordMeta";
    // the index IDX_fwc<n>_Fid of the layout before version 53, which found a file's postings by its id
    // (the word lists of FileWordsSql do that now; the patch step drops these indexes).
    static std::string PartitionFidIndexSql(int nPart);
    // The table of each file's word ids, FtsFileWords(Fid, WordIDs) ("IF NOT EXISTS"; base/index/ZuFileWords.h).
    static std::string FileWordsSql();
    // The tag indexes on Uri (partial indexes for the 0/1 tags, plain ones on TagEncoding and FtsAppID).
    static std::string TagIndexesSql();

    // The trigram index of the file names: an FTS5 table over Uri.UriExtTextLower (external content: the
    // names are read from Uri, not stored twice) that triggers on Uri keep in step with every insert,
    // rename and delete. A name pattern such as "*f01234*" is matched through it instead of a walk over
    // every name. NameTrigramSql makes the table and its triggers ("IF NOT EXISTS"); CreateNameTrigram
    // makes them on a database that lacks them and fills the table from the names already there.
    static constexpr const char* kNameTrigramTable = "UriNameTri";
    static std::string NameTrigramSql();
    static bool CreateNameTrigram(MLiteDb& db);
    // Merges the trigram index into one segment. Written name by name, an index of a million names ends
    // in several segments that every look-up reads one by one; merged, "*f01234*" reads its candidates a
    // third faster. Nothing happens without the index; true when it is merged or absent.
    static bool OptimizeNameTrigram(MLiteDb& db);

    // The Uri indexes that the query engine forces with INDEXED BY, with the columns its plans join on.
    struct ForcedIndex
    {
        const char* pszName;
        const char* pszColumns; // leading column first, comma-separated
    };
    static const std::vector<ForcedIndex>& ForcedIndexes();

    // Number of partition objects of each kind in a complete schema: 998.
    static int PartitionCount();
};
