// The sound keys of the dictionary's words (the lists of FtsMetaWords, read as FtsMeta, one range per
// partition), by which "Words Not Found" finds similar words: the writer files them with each new word, and an index
// written before the keys existed gets them all at once. The patch steps below work on the layouts they upgrade.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MLiteDb;

namespace zu {

// The keys a word (WordTextLower) is filed under: its primary Double Metaphone key and, when the word
// has another pronunciation, the alternate one. None for a word without letters.
std::vector<std::string> WordSoundKeys(const std::string& sWordLower);

// Writes the keys of every word that has none in its partition's FtsMeta_<N>, the layout before version 56
// (partitions whose table does not exist are passed over). Runs in the caller's transaction; nWords
// receives how many words got keys. False when a statement failed (sError says which).
bool FillMissingWordKeys(MLiteDb& db, int64_t& nWords, std::string& sError);

// Rewrites each FtsMeta_<N> that is still a table with row ids and two indexes (the layout before version
// 55, which held every key three times) as a table clustered on (WordID, WordMeta), with its index on
// WordMeta where the old table had one. Runs in the caller's transaction; nTables receives how many were
// rewritten. False when a statement failed (sError says which).
bool ClusterWordKeys(MLiteDb& db, int& nTables, std::string& sError);

// Moves the keys of each FtsMeta_<N> (the layout before version 56, a table per partition) into the one
// table FtsMeta under Part N and drops FtsMeta_<N> with its key; FtsMeta gets its deferred key (clustered
// on (Part, WordMeta, WordID)) when every partition had its own (the install's partitioning makes it
// otherwise). An index without FtsMeta_<N> is left as it is. Runs in the caller's transaction; nTables
// receives how many tables were moved. False when a statement failed (sError says which).
bool MergeWordKeys(MLiteDb& db, int& nTables, std::string& sError);

// Rewrites the table FtsMeta of the layout before version 61 (a row a key and word, CIndexSchema::
// KeyRowTableSql) as the lists of FtsMetaWords, the same keys and words, and drops it; an index whose
// FtsMeta had its deferred key gets the install's mark of the lists (MLiteDb::Part_CrKeys5). Nothing
// happens without that table. Runs in the caller's transaction; nKeys receives how many keys were listed.
// False when a statement failed or a word id is not one (sError says which).
bool ListWordKeys(MLiteDb& db, int64_t& nKeys, std::string& sError);

} // namespace zu
