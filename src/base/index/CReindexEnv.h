// What a re-index pass borrows from the process that runs it: the database connection, the log, the path
// rules, the indexing mutex and the settings that steer the crawl. The application object builds it
// (CZubrick2App::MakeReindexEnv) for every caller, so that the command-line pass, the install and the
// AutoIndexer index with the same rules; tests fill one by hand.
//
// Nothing here is owned: every pointer must outlive the pass that holds the environment.
#pragma once

#include <string>

class CLogMgr;
class CNamedMutex;
class CPathMgr;
class MLiteDb;

struct CReindexEnv
{
    MLiteDb* pDb = nullptr;             // the process's connection
    CLogMgr* pLog = nullptr;            // the settings object as log (may be nullptr)
    const CPathMgr* pPathMgr = nullptr; // the settings' path rules; nullptr: re-read from the database
    // The process's indexing mutex. A pass takes it (and lets it go again) only when it is not held at the
    // start of the request; a holder for life (the AutoIndexer) keeps it across passes. nullptr: the pass
    // cannot tell whether another process indexes, so it does not index.
    CNamedMutex* pIndexingMutex = nullptr;
    int nShowSearchDiag = 0;             // setting ShowSearchDiag
    bool bReindexModFirst = true;        // setting ReindexModFirst
    bool bLogFilenames = false;          // setting LogFilenames
    bool bIndexDownloadOneDrive = false; // setting IndexDownloadOneDrive
    int nRunMode = 0;                    // 5: the first-run install (which runs the closing steps itself)
    bool bSchemaComplete = false;        // MLiteDb::IsSchemaComplete as start-up read it
    int nThreads = 0;                    // extraction workers (0: one per core)
};
