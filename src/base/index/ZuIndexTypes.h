// The records that pass between the crawler, the extraction workers and the index writer during a pass:
// a job (one file to read and break into words) and its result (the words with their use counts and the
// file's tags). A job carries everything a worker needs, so workers never touch the database.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One distinct word of a file with its number of occurrences.
struct CIndexWordCount
{
    std::string sKey;  // WordTextLower (zu::IndexWordKey of the word)
    std::string sCase; // the word as first met
    int nPart = -1;    // zu::WordPartition(sKey)
    int nCount = 0;    // occurrences (UseCt)
};
using CIndexWordList = std::vector<CIndexWordCount>;

struct CIndexJob
{
    std::string sFolder;          // ends with '/'
    std::string sName;            // the file name as on disk (any bytes)
    int64_t nPathID = 0;          // Path row of the folder (> 0)
    int64_t nOldFileID = 0;       // > 0: the file was indexed before (a modified file)
    int nOldModGen = 0;           // its ModGen
    int nExtID = 0;               // Extension row, 0 = none
    int nFtsAppID = 0;            // the indexer id to apply
    bool bContent = false;        // the content is to be text-indexed (the size limit already passed)
    bool bTooBig = false;         // the content would be indexed but the file exceeds its limit
    int64_t nMaxContentBytes = 0; // read at most this much (the file may have grown since it was listed)
    int64_t nSize = 0;            // as listed
    int64_t nModN = 0;            // modification time, 100-ns ticks since 1601-01-01 UTC
    int64_t nCreN = 0;            // creation time (birth time where the file system keeps one, else ModN)
    std::shared_ptr<const CIndexWordList> pFolderWords; // the words of the folder path, shared by its files

    std::string FullPath() const { return sFolder + sName; }
};

struct CIndexResult
{
    CIndexJob job;
    CIndexWordList arrWords; // distinct words of content, name and folder, with their counts
    bool bVanished = false;  // the file was gone when the worker came to it: nothing to store
    int nTagNoData = 0;
    int nTagNoOpen = 0;
    int nTagTooBig = 0;
    int nTagHighAscii = 0;
    int nTagPathTooLong = 0;
    int nTagEncoding = 0;
    int64_t nDurMs = 0;   // time the worker spent on the file
    std::string sMessage; // why content is missing ("" when none is)
};
