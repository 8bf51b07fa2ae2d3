// One listed file of a search result, as the result loader (CResultRows) reads it from the eleven leading
// columns and the score column of a search statement, with the values its ranking computes.
//
// Threading: a plain value, owned by its CResultRows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct CResultRow
{
    int64_t nFileID = -1;                       // Uri.FileID: the row's item data
    int nModGen = 0;                            // Uri.ModGen: how often the file was indexed again after a change
    std::string sName;                          // Uri.UriExtText, letter case as on disk (column 0)
    std::string sExt;                           // the name's extension, lower-cased, with its dot ("" for none)
    int nPathID = 0;                            // Uri.PathID
    std::shared_ptr<const std::string> pFolder; // the folder's path as stored, ending with '/' (column 4);
                                                // shared by the rows of one folder
    int64_t nSizeBytes = 0;                     // Uri.SizeBytes
    int64_t nModN = 0;                          // modification time, 100-ns ticks since 1601-01-01 UTC
    int64_t nCreN = 0;                          // creation time, same unit
    int64_t nIndN = 0;                          // time the file was last indexed, same unit
    int64_t nIdxWordsSumCt = 0;                 // words indexed in the file, each occurrence counted
    int64_t nIdxDurMs = 0;                      // milliseconds the indexer spent on the file
    int64_t nIdxWordsDistinct = 0;              // distinct words indexed in the file
    bool bHasScore = false;                     // the statement had a score column
    int64_t nScore = 0;                         // the statement's score (use counts times weights), or the phrase count
                                                // that phrase verification put in its place
    double dRelevance = 0;                      // the relevance figure of rank mode 0 (0 .. 100)
    int nRankPos = 0;                           // position in the ranked order, 0 first (column 8 sorts by it)
    std::string sVersion;                       // product version (column 13), filled on demand by the window

    const std::string& Folder() const
    {
        static const std::string s_sNone;
        return pFolder ? *pFolder : s_sNone;
    }
};
