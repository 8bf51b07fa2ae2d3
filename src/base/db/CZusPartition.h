// The index's word partitions as a whole: every indexed word lives in one of kPartitionCount partitions
// (its words in FtsWord_<n>, its postings in FtsPosting under its number, read as fwc<n>, its sound keys in FtsMeta
// under its number), chosen by the word's hash (zu::WordPartition). This object describes that engine in one line for
// the places that show it: the options' statistics page and the search diagnostics (with diagnostics on) and the
// analysis report. The application object holds one for the process.
//
// Threading: stateless; any thread.
#pragma once

#include <string>

class CZusPartition
{
public:
    // A one-line description of the partition engine: the partition count, the tables and the SQLite
    // version, e.g. "998 word partitions (postings in blocks in FtsPosting, read as fwc<n>; words in FtsWord_<n>),
    // SQLite 3.45.1".
    void GetEngineDetails(std::string& sDetails) const;
    std::string GetEngineDetails() const;
};
