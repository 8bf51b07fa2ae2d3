// A statistic of the index summed per folder, for colouring the explore tree: for one column of the
// indexed files (distinct words, indexing time, index updates or size), every folder gets the sum over
// its whole subtree, and the largest sum is kept (at least 1) so that a colour can scale by it. One
// grouped query over the index; the map is kept by its owner for the window's life.
//
// Threading: the thread that owns the database connection.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

class MLiteDb;

class CFolderStats
{
public:
    // The Explore options' data colourings (ExpColorize values).
    static constexpr int kIndexSize = 3;
    static constexpr int kDuration = 4;
    static constexpr int kUpdates = 5;
    static constexpr int kFileSize = 6;

    // The Uri column a colouring sums, and its label; nullptr for another value.
    static const char* ColumnOf(int nColorize);
    static const char* LabelOf(int nColorize);

    // Computes the sums of colouring nColorize. fnProgress (optional) gets the percentage and the folder
    // of the row each time the tenths of the percentage change, and returns false to cancel. False when
    // cancelled, when the statement cannot be prepared or for an unknown colouring: the map is then empty.
    bool Compute(MLiteDb& db, int nColorize,
                 const std::function<bool(int nPercent, const std::string& sFolder)>& fnProgress = {});

    bool Empty() const { return m_map.empty(); }
    // The sum of the folder (a path ending with '/'), 0 when none; folders are keyed by their lower-cased
    // path, and Has tells a folder with indexed files (even of sum 0) from one without.
    int64_t Get(const std::string& sFolder) const;
    bool Has(const std::string& sFolder) const;
    static std::string KeyOf(const std::string& sFolder);
    int64_t Largest() const { return m_nLargest; }
    std::size_t Size() const { return m_map.size(); }

    // The parent folder of a folder path ("/a/b/" -> "/a/"; "/" -> "").
    static std::string ParentFolder(const std::string& sFolder);

private:
    std::unordered_map<std::string, int64_t> m_map;
    int64_t m_nLargest = 1;
};
