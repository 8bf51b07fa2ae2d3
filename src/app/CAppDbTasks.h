// The database side of the settings object: the index statistics rows that the options dialog shows,
// the pass that completes an install or a patch (key partitioning, optimisation, planner statistics),
// and the start-up check of the database version with its patch pass. The settings object keeps the
// members (IndexedCountNow, the post-install flag, the web page) and calls these with them.
//
// Threading: the thread that owns the connection (start-up, install or index bookkeeping).
#pragma once

#include <functional>
#include <string>

class CDbProgress;
class CFullTextIo;
class CLogMgr;
class MLiteDb;

class CAppDbTasks
{
public:
    // The question shown when the database has no IndexInfo row.
    static constexpr const char* kIncompatibleText =
        "Your Zu-Finder application and database are not compatible. This application must be updated with "
        "Full Install.\r\n\r\nWould you like to do this now?";

    // pDb: the connection (not owned; every task does nothing without it). pLog: the log (may be nullptr).
    CAppDbTasks(MLiteDb* pDb, CLogMgr* pLog);

    // Writes the statistics rows: with bSize SysSetting 1003 (the size of the indexed files, "12.34 MB");
    // with bCounts nIndexedCountNow := the rows of Uri, SysSetting 1005 and 1007 (rows of Extension and
    // Path); always SysSetting 1006 (text-indexed extensions). Failed counts write what the database gave.
    void UpdateDbStats(CDbProgress* pProgress, bool bCounts, bool bSize, int& nIndexedCountNow);

    // Completes an install or a patch: partitions the word keys (vacuuming first when nothing has been
    // indexed yet, nIndexedCountNow 0), then, unless the database reported corruption or the keys are
    // still incomplete, analyses, optimises and sets SysSetting 14 and nPostInstallDone to 1. True when
    // all of that was done; false (GetErrorText says why, the flag stays clear so that the next start
    // completes the install) otherwise. pReader is handed to the patcher (not owned).
    bool PostInstall(CDbProgress* pProgress, CFullTextIo* pReader, int nIndexedCountNow, int& nPostInstallDone);

    // Reads DbVersion and IndexedCountNow (into nIndexedCountNow) from IndexInfo and patches a database
    // below the program's version. A database above it belongs to a newer program: that is logged and it
    // is not patched. With bReset the text-indexed extensions are then reset to the default set and ".pdf"
    // gets the PDF indexer. Without an IndexInfo row fnIncompatible is called with kIncompatibleText (the
    // settings ask the user and open the web page on Yes) and the result is false; true otherwise, also
    // when no patch was needed or a patch step failed (it is retried at the next start).
    bool CheckDbVersion(bool bReset, int& nIndexedCountNow,
                        const std::function<void(const std::string&)>& fnIncompatible = {});

    // Why the last PostInstall failed ("" after a success).
    const std::string& GetErrorText() const { return m_sError; }

private:
    void Log(const std::string& sText) const;

    MLiteDb* m_pDb;  // not owned
    CLogMgr* m_pLog; // not owned; may be nullptr
    std::string m_sError;
};
