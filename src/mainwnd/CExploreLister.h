// The explore listing: the files of one folder, or of its whole subtree in drill mode, as the file system
// has them, filtered by name, folder path and extension. A listing runs on a worker thread and hands its
// rows over in batches, so that the first rows show while a large folder is still being read, and it can
// be cancelled at any entry.
//
// Drill mode follows symbolic links to folders, but never into a folder it has visited in this listing
// (folders are told apart by device and inode), so a link loop ends and a folder reached twice is listed
// once. Times are kept as the index keeps them (100-ns ticks since 1601 UTC, MFileFind::FileTimeFromUnix)
// so that the explore list and the result list show one file's times through the same conversion
// (CResultRows::FormatFileTime).
//
// Threading: Start, Cancel, TakeRows and the destructor on one thread (the window's); the worker calls
// fnRowsReady on its own thread, once whenever rows wait after none did, and once when the listing ends.
// A cancelled or replaced listing hands over nothing more. The destructor waits for every worker.
#pragma once

#include "mainwnd/CExploreFilter.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct CExploreRow
{
    std::string sName;   // file name
    std::string sExt;    // lower-case extension with its dot (".txt"; "" without one)
    std::string sFolder; // its folder, ending with '/'
    int64_t nSize = 0;   // bytes
    int64_t nModN = 0;   // last write, 100-ns ticks since 1601 UTC
    int64_t nCreN = 0;   // creation (birth) time, same units; 0 when the file system keeps none
};

class CExploreLister
{
public:
    struct Request
    {
        std::string sFolder;     // ends with '/'
        bool bDrill = false;     // the whole subtree
        std::string sExt;        // only files with this extension (any case, with or without its dot; "" all)
        bool bNoExtOnly = false; // only files without an extension (sExt is then ignored)
        CExploreFilter fileFilter, pathFilter;
        std::size_t nMaxRows = 200000;
        // Called on the worker after each directory entry is counted, with the count so far (tests hold
        // a listing at a given entry with it).
        std::function<void(int64_t nEntries)> fnEntry;
    };
    // What a whole listing did (complete once the listing has ended).
    struct Summary
    {
        int64_t nEntries = 0;   // directory entries visited (folders included)
        int64_t nRows = 0;      // rows handed over
        bool bFiltered = false; // a file was left out by a filter
        bool bLimited = false;  // the row limit ended the listing
        bool bCancelled = false;
        bool bReadable = true;                   // the start folder could be opened
        std::map<std::string, int> mapExtCounts; // rows per extension (as CExploreRow::sExt)
    };

    CExploreLister() = default;
    ~CExploreLister();
    CExploreLister(const CExploreLister&) = delete;
    CExploreLister& operator=(const CExploreLister&) = delete;

    // Called on the worker thread when rows are ready to take or the listing ended (see the file comment).
    std::function<void()> fnRowsReady;

    // Cancels a listing under way (it hands over nothing more) and starts this one. Returns its number.
    int Start(const Request& req);
    // Cancels the listing under way, if any; returns at once.
    void Cancel();
    // Moves the rows waiting from the current listing into arrOut (appended). True once the listing has
    // ended and every row has been taken; then summary holds what it did.
    bool TakeRows(std::vector<CExploreRow>& arrOut, Summary& summary);
    bool IsRunning() const;
    int Generation() const { return m_nGeneration; }
    // Directory entries visited so far by the current listing (read from any thread).
    int64_t EntriesSoFar() const;

    // The listing itself, on the calling thread: each row goes to fnRow (which returns false to stop);
    // bCancel is read before every entry. Returns what it did.
    static Summary List(const Request& req, const std::function<bool(CExploreRow&&)>& fnRow,
                        const std::atomic<bool>& bCancel, std::atomic<int64_t>* pEntries = nullptr);

private:
    struct Run
    {
        std::atomic<bool> bCancel{false};
        std::atomic<int64_t> nEntries{0};
        std::mutex mx;
        std::vector<CExploreRow> arrRows; // waiting to be taken
        bool bDone = false;
        Summary summary;
        std::thread worker;
    };
    void Reap(bool bAll);

    std::shared_ptr<Run> m_pRun;                // the current listing
    std::vector<std::shared_ptr<Run>> m_arrOld; // cancelled listings whose workers have not ended yet
    int m_nGeneration = 0;
};
