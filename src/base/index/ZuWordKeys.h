// The sound keys of the dictionary's words (table FtsMeta_<N>), by which "Words Not Found" finds similar
// words: the writer files them with each new word, and an index written before the keys existed gets
// them all at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MLiteDb;

namespace zu {

// The keys a word (WordTextLower) is filed under: its primary Double Metaphone key and, when the word
// has another pronunciation, the alternate one. None for a word without letters.
std::vector<std::string> WordSoundKeys(const std::string& sWordLower);

// Writes the keys of every word that has none in its partition's FtsMeta_<N> (partitions whose table
// does not exist yet are passed over). Runs in the caller's transaction; nWords receives how many words
// got keys. False when a statement failed (sError says which).
bool FillMissingWordKeys(MLiteDb& db, int64_t& nWords, std::string& sError);

// Rewrites each FtsMeta_<N> that is still a table with row ids and two indexes (the layout before version
// 55, which held every key three times) as a table clustered on (WordID, WordMeta), with its index on
// WordMeta where the old table had one. Runs in the caller's transaction; nTables receives how many were
// rewritten. False when a statement failed (sError says which).
bool ClusterWordKeys(MLiteDb& db, int& nTables, std::string& sError);

} // namespace zu
