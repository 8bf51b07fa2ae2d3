// The records that pass between the crawler, the extraction workers and the index writer during a pass:
// a job (one file to read and break into words) and its result (the words with their use counts and the
// file's tags). A job carries everything a worker needs, so workers never touch the database.
#pragma once

#include "base/index/CTextCache.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One distinct word of a file with its number of occurrences.
struct CIndexWordCount
{
    std::string sKey;    // WordTextLower (zu::IndexWordKey of the word)
    std::string sCase;   // the word as first met
    int nPart = -1;      // zu::WordPartition(sKey)
    int nCount = 0;      // occurrences (UseCt)
    int64_t nWordID = 0; // > 0: the word's id, found by the worker in the writer's word cache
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
    // The crawler listed a regular file: it is opened without following a symbolic link.
    bool bNoFollow = false;
    // A symbolic link whose target is read (the target lies inside an index path): the target's st_dev and
    // st_ino when it was listed; the worker reads nothing else. 0: no such check.
    uint64_t nLinkDev = 0;
    uint64_t nLinkIno = 0;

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
    bool bGaveUp = false; // the extraction passed its time or memory limit (or its reader failed)
    std::string sMessage; // why content is missing ("" when none is)
    // The text the worker kept for the text cache (CTextCache): compressed, with its length and the file's
    // state when it was read; empty when none is kept.
    struct CKeptText
    {
        std::string sBody;
        int64_t nRawBytes = 0;
        int nEncoding = 0;
        CTextCache::CKey key;
    };
    std::shared_ptr<const CKeptText> pKept;

    // The heap and object bytes the result holds (what it costs while it waits for the writer).
    int64_t MemoryBytes() const
    {
        int64_t n = static_cast<int64_t>(sizeof(CIndexResult) + sMessage.capacity() + job.sFolder.capacity() +
                                         job.sName.capacity());
        n += static_cast<int64_t>(arrWords.capacity() * sizeof(CIndexWordCount));
        if (pKept) {
            n += static_cast<int64_t>(sizeof(CKeptText) + pKept->sBody.capacity() + pKept->key.sPath.capacity());
        }
        for (const auto& w : arrWords) {
            // Short words live inside the string object; a longer one has its own block.
            n += w.sKey.capacity() > 15 ? static_cast<int64_t>(w.sKey.capacity() + 1) : 0;
            n += w.sCase.capacity() > 15 ? static_cast<int64_t>(w.sCase.capacity() + 1) : 0;
        }
        return n;
    }
};
