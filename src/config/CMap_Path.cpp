// The path-table model of the options dialog's Paths page.
#include "config/CMap_Path.h"

#include "base/db/MLiteDb.h"
#include "base/util/ZuStrings.h"
#include "config/ZuConfigText.h"

#include <fmt/printf.h>

#include <algorithm>
#include <charconv>

using zu::Trim;

// Keeps an editable copy of a path table in memory and writes back only what changed. Rows enter
// through LoadAll with positive ids, and Add gives new ones negative ids, so the sign alone tells
// whether a removal needs a DELETE and whether a save needs an INSERT. For stored rows the removed
// flag and the id set must change together, as in Clear, Remove and Add, because the writing code
// reads both. SaveData leaves this state untouched. Clear does not reset the counter of new ids,
// so an id is not handed out twice.
void CMap_Path::Clear(bool bDelete)
{
    if (bDelete) {
        m_mapItems.clear();
        m_setRemoved.clear();
        return;
    }
    for (auto it = m_mapItems.begin(); it != m_mapItems.end();) {
        Item& item = *it->second;
        if (item.m_nIdxPathID > 0) {
            item.m_bRemoved = true;
            m_setRemoved.insert(item.m_nIdxPathID);
            ++it;
        } else {
            it = m_mapItems.erase(it);
        }
    }
}

// Also returns removed items, which Add needs in order to revive them; other callers should go
// through Find. The scan is linear because the map is keyed by id. The pointer stays valid until
// the item is erased, since the map owns each item on the heap.
CMap_Path::Item* CMap_Path::FindAny(const std::string& sPath)
{
    for (auto& [nId, pItem] : m_mapItems) {
        if (pItem->m_strPath == sPath) {
            return pItem.get();
        }
    }
    return nullptr;
}

CMap_Path::Item* CMap_Path::Find(const std::string& sPath)
{
    Item* pItem = FindAny(sPath);
    return pItem && !pItem->m_bRemoved ? pItem : nullptr;
}

CMap_Path::Item* CMap_Path::FindId(int nIdxPathID)
{
    auto it = m_mapItems.find(nIdxPathID);
    return it != m_mapItems.end() && !it->second->m_bRemoved ? it->second.get() : nullptr;
}

// The caller's string is trimmed even when nullptr is returned.
CMap_Path::Item* CMap_Path::Add(std::string& sPath, bool bInclude, bool bShowMessage)
{
    sPath = Trim(sPath);
    if (sPath.empty()) {
        return nullptr;
    }
    // Noise folders have no Include state; forcing false keeps a caller's flag from showing up in
    // the item.
    const bool bIncludeState = m_bOmit ? false : bInclude;
    if (Item* pItem = FindAny(sPath)) {
        if (pItem->m_bRemoved) {
            // m_bIncludeLoaded is left alone, so the save still compares with the stored state. A
            // row loaded as Include, removed and added again as Omit becomes an UPDATE; added
            // again as Include, it costs no statement.
            pItem->m_bRemoved = false;
            pItem->m_bInclude = bIncludeState;
            // Without this the queued DELETE would still take the revived row out of the table.
            m_setRemoved.erase(pItem->m_nIdxPathID);
            return pItem;
        }
        if (bShowMessage && m_fnMessage) {
            m_fnMessage(
                fmt::sprintf("Your requested %s has already been added: %s", m_bOmit ? "Folder" : "Path", sPath));
        }
        return nullptr;
    }
    auto pItem = std::make_unique<Item>();
    pItem->m_nIdxPathID = --m_nLastNewId;
    pItem->m_strPath = sPath;
    pItem->m_bInclude = pItem->m_bIncludeLoaded = bIncludeState;
    // Taken before the move, which leaves pItem empty.
    Item* pRaw = pItem.get();
    m_mapItems[pRaw->m_nIdxPathID] = std::move(pItem);
    return pRaw;
}

bool CMap_Path::Remove(const std::string& sPath)
{
    // Find skips removed items, so removing the same path twice returns false the second time.
    Item* pItem = Find(sPath);
    if (!pItem) {
        return false;
    }
    if (pItem->m_nIdxPathID > 0) {
        pItem->m_bRemoved = true;
        m_setRemoved.insert(pItem->m_nIdxPathID);
    } else {
        m_mapItems.erase(pItem->m_nIdxPathID);
    }
    return true;
}

// The result speaks of the file only: with an empty sCusFile the rows are loaded and false is
// returned.
bool CMap_Path::LoadAll(const std::string& sCusFile)
{
    if (!m_pDb) {
        if (m_fnMessage) {
            m_fnMessage("Error in CMap_Path:  Could not LoadAll because Database is NULL!");
        }
        return false;
    }
    MLiteStmtPtr pStmt = m_pDb->StmtGetPtr(m_bOmit ? "SELECT IdxPathID,IdxPath FROM SettingPathOmit"
                                                   : "SELECT IdxPathID,IdxPath,IncludeFiles FROM SettingPath");
    if (pStmt) {
        while (pStmt->Step_Row()) {
            const int nId = pStmt->GetColumn_Int(0);
            // A known id keeps its item, with any unsaved switch or removal, so loading again does
            // not undo the user's edits.
            if (m_mapItems.count(nId) != 0) {
                continue;
            }
            auto pItem = std::make_unique<Item>();
            pItem->m_nIdxPathID = nId;
            pItem->m_strPath = pStmt->GetColumn_Text(1);
            // The test of m_bOmit must come first: the query for noise folders has no third column
            // to read.
            pItem->m_bInclude = pItem->m_bIncludeLoaded = !m_bOmit && pStmt->GetColumn_Int(2) != 0;
            m_mapItems[nId] = std::move(pItem);
        }
    }
    // Runs after the rows are in the map, so that lines of the file can match stored rows and keep
    // their ids.
    return LoadCusFile(sCusFile);
}

// "/data/a,b,1" gives the path "/data/a,b" with Include. Without its flag, "/data/a,b" is split as
// well and gives "/data/a" with Omit, so a path that holds a comma needs the flag.
bool CMap_Path::ParsePathLine(const std::string& sLine, std::string& sPath, bool& bInclude)
{
    const std::string sTrimmed = Trim(sLine);
    if (sTrimmed.empty()) {
        return false;
    }
    const std::size_t nComma = sTrimmed.rfind(',');
    if (nComma == std::string::npos) {
        sPath = sTrimmed;
        bInclude = false;
        return true;
    }
    sPath = Trim(sTrimmed.substr(0, nComma));
    // The flag: its leading digits as a decimal number; none reads as 0 (Omit).
    const std::string sFlag = Trim(sTrimmed.substr(nComma + 1));
    // from_chars leaves the variable unchanged when it finds no digits or the number overflows,
    // hence the 0 set here. "1x" reads as 1.
    long long nFlag = 0;
    std::from_chars(sFlag.data(), sFlag.data() + sFlag.size(), nFlag);
    bInclude = nFlag != 0;
    // A line such as ",1" has a flag but no path and is refused.
    return !sPath.empty();
}

bool CMap_Path::LoadCusFile(const std::string& sCusFile)
{
    if (sCusFile.empty()) {
        return false;
    }
    std::vector<std::string> arrLines;
    if (!zu::config::ReadLines(sCusFile, arrLines)) {
        return false;
    }
    struct Line
    {
        std::string sPath;
        bool bInclude;
    };
    // All lines are parsed before the table is touched, so a file without usable lines cannot mark
    // the stored rows as removed.
    std::vector<Line> arrParsed;
    for (const std::string& sLine : arrLines) {
        Line line;
        if (m_bOmit) {
            line.sPath = Trim(sLine);
            line.bInclude = false;
            if (line.sPath.empty()) {
                continue;
            }
        } else if (!ParsePathLine(sLine, line.sPath, line.bInclude)) {
            continue;
        }
        arrParsed.push_back(line);
    }
    // A file of blank lines holds nothing to apply: the table stays as loaded.
    if (arrParsed.empty()) {
        return false;
    }
    Clear(false);
    // For a path listed twice the first line wins; the second meets a live item and only raises
    // the notice.
    for (Line& line : arrParsed) {
        Add(line.sPath, line.bInclude, true);
    }
    return true;
}

// Returns the number of statements that succeeded. A failure is added to sErrors and the loop goes
// on with the next item.
int CMap_Path::_InsertAndUpdate(std::string& sErrors)
{
    int nCount = 0;
    for (auto& [nId, pItem] : m_mapItems) {
        const Item& item = *pItem;
        if (item.m_bRemoved) {
            continue;
        }
        const std::string sPath = Trim(item.m_strPath);
        if (item.m_nIdxPathID < 0) {
            // The insert calls get the quoted form, while the error text and the bound UPDATE use
            // the plain path.
            const std::string sDoubled = zu::SqlQuote(sPath);
            const bool bOk =
                m_bOmit ? m_pDb->Add_SettingPathOmit(sDoubled) : m_pDb->Add_SettingPath(sDoubled, item.m_bInclude);
            if (bOk) {
                ++nCount;
            } else {
                sErrors += fmt::sprintf("Path Error: SQL failed: [%s] %s\r\n", sPath, m_pDb->GetLastErrorText());
            }
            continue;
        }
        if (m_bOmit || item.m_bInclude == item.m_bIncludeLoaded) {
            continue;
        }
        const char* pszSql = "UPDATE SettingPath SET IdxPath=?1, IncludeFiles=?2 WHERE IdxPathID=?3";
        MLiteStmtPtr pStmt = m_pDb->StmtGetPtr(pszSql);
        bool bOk = false;
        if (pStmt) {
            pStmt->Bind_TextStatic(1, sPath);
            pStmt->Bind_Int(2, item.m_bInclude ? 1 : 0);
            pStmt->Bind_Int(3, item.m_nIdxPathID);
            // An UPDATE yields no row, so the return value says nothing here; success is read from
            // HasError.
            pStmt->Step_Row();
            bOk = !pStmt->HasError();
        }
        if (bOk) {
            ++nCount;
        } else {
            sErrors += fmt::sprintf("Path Error: SQL failed: [%s] %s\r\n", pszSql, m_pDb->GetLastErrorText());
        }
    }
    return nCount;
}

bool CMap_Path::SaveData(std::string& sErrors)
{
    if (!m_pDb) {
        sErrors += "CMap_Path.Error: SaveData file Database is NULL\r\n";
        return false;
    }
    int nDeleted = 0;
    if (!m_setRemoved.empty()) {
        std::string sIds;
        for (int nId : m_setRemoved) {
            // Builds a list such as "3,7". The ids are integers, so they can go into the statement
            // without quoting.
            sIds += (sIds.empty() ? "" : ",") + std::to_string(nId);
        }
        const std::string sSql =
            fmt::sprintf("DELETE FROM %s WHERE IdxPathID IN(%s)", m_bOmit ? "SettingPathOmit" : "SettingPath", sIds);
        nDeleted = m_pDb->Exec(sSql, true, true);
        if (nDeleted < 0) {
            sErrors += fmt::sprintf("Path Error: SQL failed: [%s] %s\r\n", sSql, m_pDb->GetLastErrorText());
        }
    }
    const int nWritten = _InsertAndUpdate(sErrors);
    // A negative nDeleted, a failed DELETE, also counts as true; failed inserts and updates do
    // not.
    return nDeleted != 0 || nWritten > 0;
}

// Its conditions mirror those of _InsertAndUpdate and SaveData and must change along with them. It
// stays true after a save, since the items keep their ids and flags.
bool CMap_Path::HasChanges() const
{
    if (!m_setRemoved.empty()) {
        return true;
    }
    for (const auto& [nId, pItem] : m_mapItems) {
        if (pItem->m_bRemoved) {
            continue;
        }
        if (pItem->m_nIdxPathID < 0 || (!m_bOmit && pItem->m_bInclude != pItem->m_bIncludeLoaded)) {
            return true;
        }
    }
    return false;
}

std::vector<const CMap_Path::Item*> CMap_Path::LiveItems() const
{
    std::vector<const Item*> arr;
    for (const auto& [nId, pItem] : m_mapItems) {
        if (!pItem->m_bRemoved) {
            arr.push_back(pItem.get());
        }
    }
    // The map's order would put the newest additions first, as their ids are the lowest. The
    // comparison is by bytes, so "Z" sorts before "a".
    std::sort(arr.begin(), arr.end(), [](const Item* a, const Item* b) { return a->m_strPath < b->m_strPath; });
    return arr;
}
