// Reads the rows of one search statement in ranges of file ids, each range on its own read-only
// connection and thread, all in one snapshot of the index. A word found in thousands of files costs the
// statement thousands of look-ups in the file table, each on a page of its own and mostly a wait on
// memory; side by side on a few cores they take a fraction of the time.
//
// The workers open their connections in the background (each reads the index's large schema once); a
// Read before they are open, or on another database file, answers false at once and the caller reads the
// statement itself.
//
// Threading: Open, IsReady and Read are called from one thread (the query engine's); the workers are
// internal and end with the object.
#pragma once

#include "query/CResultRow.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CLogMgr;
struct sqlite3_snapshot;

class CRangeRowReader
{
public:
    // nWorkers connections and threads (at least 1).
    explicit CRangeRowReader(int nWorkers);
    ~CRangeRowReader();
    CRangeRowReader(const CRangeRowReader&) = delete;
    CRangeRowReader& operator=(const CRangeRowReader&) = delete;

    // Starts opening the workers' connections to the index in sDataFolder (its "ZuSl.db"). Nothing happens
    // when they are open on that file already, or opening it; the connections to another folder, or to a
    // file that has since been replaced, are closed first. pLog (borrowed, may be nullptr) gets the
    // workers' failures.
    void Open(const std::string& sDataFolder, CLogMgr* pLog);
    const std::string& DataFolder() const { return m_sDataFolder; }
    int WorkerCount() const { return static_cast<int>(m_arrWorkers.size()); }

    // True when every worker's connection is open (and none failed).
    bool IsReady() const;

    // Runs sSql on the workers, range i on worker i: ?1 bound to arrBounds[i], ?2 to arrBounds[i + 1]
    // (at most WorkerCount() ranges). Each worker reads inside pSnapshot, the snapshot of the connection
    // that took it, and puts the rows (CResultRows::ReadRow; bWithScore: the statement has a score
    // column) of range i into arrParts[i], in the statement's order. Returns when every range is read.
    // pSnapshot nullptr stands for a caller whose read transaction found no transaction in the index's
    // write-ahead log (SQLite gives no snapshot then): a worker whose log holds one fails its range, as
    // the index changed after the caller's read.
    // False when the workers are not ready, or any range failed (the snapshot is gone, the statement does
    // not prepare, a step fails); arrParts then holds nothing usable.
    // fnOwnRange, when given, reads range 0 on the calling thread (its own connection, in the snapshot)
    // while the workers read ranges 1 and on: then up to WorkerCount() + 1 ranges.
    using OwnRangeFn = std::function<bool(int64_t nFrom, int64_t nTo, std::vector<CResultRow>& arrRows)>;
    bool Read(const std::string& sSql, const std::vector<int64_t>& arrBounds, bool bWithScore,
              sqlite3_snapshot* pSnapshot, std::vector<std::vector<CResultRow>>& arrParts,
              const OwnRangeFn& fnOwnRange = {});

private:
    struct CWorker;
    // One worker's loop: open, then read each range it is given until the reader ends.
    void Run(CWorker& worker);
    void StopWorkers();

    std::vector<std::unique_ptr<CWorker>> m_arrWorkers;
    std::string m_sDataFolder;
    uint64_t m_nFileDev = 0; // the database file the workers opened (device and inode)
    uint64_t m_nFileIno = 0;

    // The task of the current Read; workers wait for a new generation.
    mutable std::mutex m_mutex;
    std::condition_variable m_cvTask;
    std::condition_variable m_cvDone;
    uint64_t m_nGeneration = 0;
    int m_nPending = 0;    // ranges not yet read in this generation
    int m_nFirstRange = 0; // the range of worker 0 (1 when the caller reads range 0)
    bool m_bStop = false;
    const std::string* m_psSql = nullptr;
    const std::vector<int64_t>* m_pBounds = nullptr;
    std::vector<std::vector<CResultRow>>* m_pParts = nullptr;
    sqlite3_snapshot* m_pSnapshot = nullptr;
    bool m_bWithScore = false;
    bool m_bFailed = false;
};
