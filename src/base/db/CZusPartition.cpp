// The partition engine's description (see CZusPartition.h).
#include "base/db/CZusPartition.h"

#include "base/text/ZuText.h"

#include <fmt/format.h>
#include <sqlite3.h>

void CZusPartition::GetEngineDetails(std::string& sDetails) const
{
    // The count comes from zu::kPartitionCount and the version from the SQLite library in use at
    // run time, so neither can go stale in the text.
    sDetails = fmt::format(
        "{} word partitions (postings in blocks in FtsPosting, read as fwc<n>; words in FtsWord_<n>), SQLite {}",
        zu::kPartitionCount, sqlite3_libversion());
}

std::string CZusPartition::GetEngineDetails() const
{
    std::string s;
    GetEngineDetails(s);
    return s;
}
