// An editable set of named items with a change state: a page shows the set, the user adds, removes and
// edits, and a writer stores only the differences. Used for the index paths with their noise folders (the
// defaults builder and the Paths page) and for the domains (the Domains page).
//
// Threading: one thread (the UI thread of the page that owns it).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

// One item of a CMapStrToItem.
struct CMapStrItem
{
    std::string sName;      // the key again: a folder path with its trailing '/', or a domain name
    std::string sText;      // a domain's extension ids, comma-separated without blanks; empty for paths
    int nId = -1;           // the database id (SettingPath.IdxPathID, DomainGroup.DgID); -1 not stored yet
    bool bInclude = true;   // a path: included (true) or omitted; a domain: its include state
    bool bModified = false; // a deleted item was added again, or the item was edited
    bool bDeleted = false;  // a stored item was removed; it stays until written
};

class CMapStrToItem
{
public:
    CMapStrToItem() = default;
    CMapStrToItem(const CMapStrToItem&) = delete;
    CMapStrToItem& operator=(const CMapStrToItem&) = delete;

    // true: keys are used unchanged; false (the default): RemoveItem lower-cases the key first.
    bool m_bExactKeys = false;

    // A new item when no item has the key (true); a deleted item of that key is revived (modified, not
    // deleted: true); a live item of that key: false and nothing changes. The key is used unchanged.
    bool AddItem(const std::string& sName, bool bInclude, int nId, const std::string& sText);
    // No item: false. An item never stored is destroyed; a stored one is marked deleted. True.
    bool RemoveItem(const std::string& sName);
    // mapOut := id -> 1 for every deleted item.
    void GetDeletedIds(std::map<int, int>& mapOut) const;
    // Same number of items, and every item of other has an item under its key here with the same flags,
    // id, text and name.
    bool IsEqual(const CMapStrToItem& other) const;
    // Destroys every item.
    void FreeItems();

    CMapStrItem* Find(const std::string& sName);
    const std::map<std::string, std::unique_ptr<CMapStrItem>>& Items() const { return m_mapItems; }
    std::map<std::string, std::unique_ptr<CMapStrItem>>& Items() { return m_mapItems; }

    // The side map of name -> int (the defaults keep the noise folders here, with negative ids).
    std::unordered_map<std::string, int> m_mapSide;

private:
    std::map<std::string, std::unique_ptr<CMapStrItem>> m_mapItems;
};
