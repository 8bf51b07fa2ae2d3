// The name-to-item map with its change state.
#include "indexing/CMapStrToItem.h"

#include "base/text/ZuText.h"

// The map owns the items, and the key is stored a second time in the item's sName.
bool CMapStrToItem::AddItem(const std::string& sName, bool bInclude, int nId, const std::string& sText)
{
    auto it = m_mapItems.find(sName);
    if (it == m_mapItems.end()) {
        auto p = std::make_unique<CMapStrItem>();
        p->sName = sName;
        p->sText = sText;
        p->nId = nId;
        p->bInclude = bInclude;
        m_mapItems.emplace(sName, std::move(p));
        return true;
    }
    // The revived item keeps its id, text and include state; the arguments passed in are not
    // applied.
    if (it->second->bDeleted) {
        it->second->bDeleted = false;
        it->second->bModified = true;
        return true;
    }
    return false;
}

bool CMapStrToItem::RemoveItem(const std::string& sName)
{
    // AddItem and Find take the key as given. Unless m_bExactKeys is set, items must therefore be
    // added under lower-case keys, or they are not found here.
    const std::string sKey = m_bExactKeys ? sName : zu::LowerText(sName);
    auto it = m_mapItems.find(sKey);
    if (it == m_mapItems.end()) {
        return false;
    }
    if (it->second->nId < 0) {
        m_mapItems.erase(it);
    } else {
        // The item stays so that GetDeletedIds can still hand its id to the writer.
        it->second->bDeleted = true;
    }
    return true;
}

void CMapStrToItem::GetDeletedIds(std::map<int, int>& mapOut) const
{
    mapOut.clear();
    for (const auto& [sName, p] : m_mapItems) {
        if (p->bDeleted) {
            mapOut[p->nId] = 1;
        }
    }
}

bool CMapStrToItem::IsEqual(const CMapStrToItem& other) const
{
    // With equal sizes, finding each key of other here proves that the key sets match. The side
    // maps and m_bExactKeys are not compared.
    if (m_mapItems.size() != other.m_mapItems.size()) {
        return false;
    }
    for (const auto& [sName, p] : other.m_mapItems) {
        auto it = m_mapItems.find(sName);
        if (it == m_mapItems.end()) {
            return false;
        }
        const CMapStrItem& a = *it->second;
        if (a.bInclude != p->bInclude || a.nId != p->nId || a.bDeleted != p->bDeleted || a.bModified != p->bModified ||
            a.sText != p->sText || a.sName != p->sName) {
            return false;
        }
    }
    return true;
}

void CMapStrToItem::FreeItems()
{
    m_mapItems.clear();
}

// Deleted items are returned too, so callers must check bDeleted. The map keeps ownership, and the
// pointer ends with the item.
CMapStrItem* CMapStrToItem::Find(const std::string& sName)
{
    auto it = m_mapItems.find(sName);
    return it != m_mapItems.end() ? it->second.get() : nullptr;
}
