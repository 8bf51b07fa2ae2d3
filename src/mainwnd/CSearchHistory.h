// The search history store: up to 50 saved searches (CSearchHistoryItem) in memory and in the text file
// "SearchHistory.dat" in the data folder, with the orderings that the history screens show (most recent,
// most used in the last 30 days) and the adaptive ranking of the Home list (CSearchHistoryRanker).
//
// File format: line 1 the format version ("3"; 1, 2 and 3 are read), line 2 the next ID, then one item
// per line (CSearchHistoryItem::ToLine); lines end with CR LF.
//
// Recovery: Save writes a temporary file beside the history file and renames it over the old one, so
// the file on disk is always either the previous or the new history. When the file existed but could
// not be loaded (unreadable, or an unknown version line), the first save copies it to
// "SearchHistory.dat.bad" before replacing it, so that nothing the user had is lost without a trace.
//
// Background saves: with SetBackgroundSave(true) (the main window) every save hands the whole file to
// one writer thread (CHistoryFileWriter) and returns at once; the writes keep their order and stay
// atomic. WaitForSaves waits (bounded) for the last one; the store's end does too.
//
// Threading: the main window's UI thread; no lock (the writer thread gets copies).
#pragma once

#include "mainwnd/CHistoryFileWriter.h"
#include "mainwnd/CSearchHistoryItem.h"

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CSearchHistory
{
public:
    static constexpr int kMaxItems = 50;
    static constexpr const char* kFileName = "SearchHistory.dat";

    CSearchHistory() = default;
    ~CSearchHistory() { Clear(); }
    CSearchHistory(const CSearchHistory&) = delete;
    CSearchHistory& operator=(const CSearchHistory&) = delete;

    // The history file: the data folder (a '/' added when it ends in neither '/' nor '\') + kFileName.
    void SetFolder(const std::string& sDataFolder);
    void SetFilePath(const std::string& sPath) { m_sFilePath = sPath; }
    const std::string& FilePath() const { return m_sFilePath; }

    // Deletes every item; the next ID becomes 1. The file is not touched.
    void Clear();
    // Replaces the items with those of the file. False (store empty, next ID 1) when there is no path,
    // the file cannot be read or its version line is not 1, 2 or 3.
    bool Load();
    // Writes the whole file atomically (see the file comment). False when it cannot be written; the
    // file and the store then stay as they were. With background saves it hands the file to the writer
    // and returns true (WaitForSaves and LastSaveOk tell the rest).
    bool Save();
    // Saves from now on through a writer thread (true), or on the calling thread again (false, after the
    // writes handed over are done, bounded).
    void SetBackgroundSave(bool bOn);
    // Waits at most nMax until every save handed to the writer is written; true without a writer.
    bool WaitForSaves(std::chrono::milliseconds nMax);
    // Records a finished search (a copy of item) and saves: the saved search with the same criteria is
    // updated (one more run; result count, duration and limit replaced), else a new one is added and the
    // store trimmed. Returns its ID; 0 for an empty item (nothing recorded, nothing written).
    int AddOrUpdate(const CSearchHistoryItem& item);
    // Removes items beyond kMaxItems: the non-favourite with the earliest last use first, then (all
    // favourites) the earliest of all. pKeep, when given, is never removed.
    void Trim(const CSearchHistoryItem* pKeep = nullptr);
    // At most 50 items, latest last-use key first (ties: higher ID first).
    void GetRecent(std::vector<CSearchHistoryItem*>& arrOut) const;
    // Items with a run in the last 30 days, most runs first (ties: later last used, higher ID).
    void GetOftenUsed(std::vector<CSearchHistoryItem*>& arrOut) const;

    // The item with that ID, or nullptr.
    CSearchHistoryItem* Find(int nID) const;
    // Removes (and deletes) the item with that ID; false when there is none. Does not save.
    bool Remove(int nID);

    const std::vector<std::unique_ptr<CSearchHistoryItem>>& Items() const { return m_arrItems; }
    int NextID() const { return m_nNextID; }

    // The clock of the stamps (seconds since the epoch, local time applied when formatting); tests set it.
    std::function<std::time_t()> fnNow = [] { return std::time(nullptr); };
    // "%Y-%m-%d %H:%M" of now.
    std::string NowStampOf() const { return FormatStamp(fnNow()); }
    // The local time now as "%Y-%m-%d %H:%M".
    static std::string NowStamp() { return FormatStamp(std::time(nullptr)); }
    static std::string FormatStamp(std::time_t t);
    // The stamp nDays × 24 hours before tNow; "" when nDays is 0 or less.
    static std::string WindowStartStamp(int nDays, std::time_t tNow);

private:
    // The file's text: version, next ID and one line per item, CR LF line ends.
    std::string FileBody() const;

    std::vector<std::unique_ptr<CSearchHistoryItem>> m_arrItems; // in order of first recording
    int m_nNextID = 1;
    std::string m_sFilePath;
    bool m_bLoadFailed = false;                    // the file existed but did not load: back it up before the next save
    std::unique_ptr<CHistoryFileWriter> m_pWriter; // last: its end waits for the writes
};

// The adaptive ranking of saved searches against a typed text: match (0.70), recency (0.18) and
// frequency (0.12) with text; recency (0.55) and frequency (0.45) without.
class CSearchHistoryRanker
{
public:
    struct Entry
    {
        CSearchHistoryItem* pItem = nullptr; // borrowed from the store
        double dScore = 0, dMatch = 0, dRecency = 0, dFrequency = 0;
    };

    explicit CSearchHistoryRanker(int nWindowDays = 30) : m_nWindowDays(nWindowDays) {}
    // At most 10 entries, best first; empty without a store.
    void GetAdaptive(const CSearchHistory* pStore, const std::string& sTyped, std::vector<Entry>& arrOut) const;

private:
    int m_nWindowDays;
};
