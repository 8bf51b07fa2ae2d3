// What the index knows about one indexed file, for the "Examine File Index" dialog: its folder and name,
// its ids, the indexer that handled it (with the encoding and a note), every word that the indexer extracts
// from it now with its weight, its index tags, and the header text above the list. Also the clearing of
// the stored wildcard query plans.
//
// Threading: the thread that owns the connection (the UI thread of the dialog's process).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MLiteDb;
class CLogMgr;

class CIdxWordsReport
{
public:
    struct Row
    {
        int64_t nWordID = 0; // 0 for the tag and description rows
        int nWeight = 0;
        std::string sWord;
    };

    // pDb: the index (not owned; may be nullptr: nothing is read). nShowSearchDiag: the setting, which
    // adds the id line to the header.
    CIdxWordsReport(MLiteDb* pDb, CLogMgr* pLog, int nShowSearchDiag);

    // Reads the file's Uri and Path rows. False (name, folder, tags and indexer text empty) when there is
    // no such file.
    bool LoadFileInfo(int64_t nFileID);
    // The rows: one per word the indexer extracts from the file now, then the tag rows ("#NoData",
    // "#NoOpen", "#TooBig", "#PathTooLong") and the indexer's descriptions, sorted by word.
    void FillWordList();
    // "%s\r\n%s\r\n%s\r\n%s": the id line (empty unless ShowSearchDiag), folder + name, the indexer line,
    // "Count: %s | Weight: %s".
    std::string HeaderText() const;
    // Empties the stored wildcard plans. True on success.
    bool ClearQueryPlans();

    int64_t m_nFileID = -1;
    int64_t m_nPathID = -1;
    std::string m_sPath;
    std::string m_sFileName;
    std::string m_sIndexer; // "Indexer: ..." or empty
    int m_nFtsAppID = -1;
    int m_nEncoding = 0;
    bool m_bTagNoData = false;
    bool m_bTagNoOpen = false;
    bool m_bTagTooBig = false;
    bool m_bTagPathTooLong = false;
    std::string m_arrDesc[3];
    std::vector<Row> m_arrRows;

private:
    MLiteDb* m_pDb;
    CLogMgr* m_pLog;
    int m_nShowSearchDiag;
};
