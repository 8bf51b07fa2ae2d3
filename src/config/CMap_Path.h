// The model of one path table of the index settings: SettingPath (the index paths, each Include or Omit)
// or SettingPathOmit (the noise folders, names skipped wherever they occur below an index path). It loads
// the table, records adds, removals and Include/Omit switches in memory, and writes only the difference
// back when the options dialog saves. It also reads the path export files ("SettingPath2.cus",
// "SettingOmit2.cus") that keep a user's paths across a reinstall.
//
// Paths are compared exactly: Linux file systems tell "Docs" from "docs", so both may be listed.
//
// An item is stored (positive id), stored and switched (m_bInclude differs from m_bIncludeLoaded), stored
// and removed (its id waits in the removed set; an Add of the same path revives it), or new (negative id;
// removing it forgets it).
//
// Threading: one thread (the options dialog's UI thread, or a test).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class MLiteDb;

class CMap_Path
{
public:
    struct Item
    {
        bool m_bRemoved = false;       // a stored row the user removed; kept so that it can be revived
        int m_nIdxPathID = 0;          // IdxPathID; negative for a row added since the load
        std::string m_strPath;         // IdxPath: a folder path, or a noise folder's name
        bool m_bInclude = false;       // current state (always false for noise folders)
        bool m_bIncludeLoaded = false; // state as loaded or created; an UPDATE is written when they differ
    };

    CMap_Path() = default;
    CMap_Path(const CMap_Path&) = delete;
    CMap_Path& operator=(const CMap_Path&) = delete;

    bool m_bOmit = false;     // false: SettingPath; true: SettingPathOmit
    MLiteDb* m_pDb = nullptr; // not owned
    // Shows a message for the user (the "already added" notice); empty: none is shown. The window code
    // sets a themed message box.
    std::function<void(const std::string&)> m_fnMessage;

    // bDelete: forget every item. Otherwise every stored item is marked removed (its id queued for the
    // DELETE) and every new item forgotten, so that the adds that follow decide what stays.
    void Clear(bool bDelete);

    // Adds sPath (trimmed in place). A removed item of that path is revived with bInclude and returned;
    // a live item of that path is not changed: nullptr (with bShowMessage the notice "Your requested %s
    // has already been added: %s" is shown). Otherwise a new item with the next negative id.
    Item* Add(std::string& sPath, bool bInclude, bool bShowMessage);
    // Removes the item of sPath: a stored one is marked removed, a new one forgotten. False when none.
    bool Remove(const std::string& sPath);

    // The live (not removed) item of that path / that id, or nullptr.
    Item* Find(const std::string& sPath);
    Item* FindId(int nIdxPathID);

    // Loads the table's rows (those whose id is not known yet), then, when sCusFile is not empty, reads
    // that path file (LoadCusFile). The result is LoadCusFile's: whether the file was read. Without a
    // database: false and nothing loaded.
    bool LoadAll(const std::string& sCusFile);
    // Reads a path file: first every stored item is marked removed, then each line is added with its flag
    // (paths that match a stored row revive it), so that a save makes the table equal to the file. A path
    // line is split at its LAST comma (a path may hold commas; the flag is the text after it, a decimal
    // number, nonzero meaning Include); a line without a comma is an omitted path; blank lines are skipped.
    // In the noise model the whole line is the folder name. False, changing nothing, when the path is
    // empty or the file is missing, unreadable, empty or holds only blank lines.
    bool LoadCusFile(const std::string& sCusFile);
    // One path line of a path file: false for a blank line; otherwise sPath and bInclude as above.
    static bool ParsePathLine(const std::string& sLine, std::string& sPath, bool& bInclude);

    // Writes the difference: one DELETE of the removed rows, an INSERT for each new item, an UPDATE for
    // each switched one. Each failed statement appends "Path Error: SQL failed: [%s]\r\n" to sErrors and
    // the rest still run (the caller's transaction decides what survives). True when anything was
    // written or attempted (a DELETE that changed rows or failed, or a statement that succeeded).
    // The model keeps its state, so that a save that the caller rolled back can run again; every statement
    // is safe to repeat.
    bool SaveData(std::string& sErrors);

    // Whether anything would be written: a removed stored row, a new item or a switched one.
    bool HasChanges() const;

    // The live items sorted by path.
    std::vector<const Item*> LiveItems() const;
    const std::map<int, std::unique_ptr<Item>>& Items() const { return m_mapItems; }
    const std::set<int>& RemovedIds() const { return m_setRemoved; }

private:
    Item* FindAny(const std::string& sPath);
    int _InsertAndUpdate(std::string& sErrors);

    std::map<int, std::unique_ptr<Item>> m_mapItems; // every known row by IdxPathID
    std::set<int> m_setRemoved;                      // ids of stored rows the user removed
    int m_nLastNewId = 0;                            // the last id given to a new item (-1, -2, ...)
};
