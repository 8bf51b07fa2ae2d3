// The Domains page's working copy of the domains and its save.
#include "config/CConfigDomainsModel.h"

#include "app/CAppSettings.h"
#include "app/CDbPatch.h"
#include "base/db/MLiteDb.h"
#include "base/text/ZuText.h"
#include "indexing/CIndexDefaults.h"

#include <sstream>

namespace {

// The set's ascending order fixes the text, so equal sets give equal strings: {7, 3, 12} becomes
// "3,7,12", and an empty set gives "".
std::string JoinIds(const std::set<int>& setIds)
{
    std::string s;
    for (int n : setIds) {
        s += (s.empty() ? "" : ",") + std::to_string(n);
    }
    return s;
}

// Reverses JoinIds. Empty or non-numeric parts are skipped and duplicates merge, so "3,,x,7,3"
// gives {3, 7}.
std::set<int> SplitIds(const std::string& sText)
{
    std::set<int> set;
    std::stringstream ss(sText);
    std::string sPart;
    while (std::getline(ss, sPart, ',')) {
        // At most nine digits pass, so the largest value is 999999999, which fits a 32-bit int,
        // and std::stoi cannot throw here.
        if (!sPart.empty() && sPart.size() < 10 && sPart.find_first_not_of("0123456789") == std::string::npos) {
            set.insert(std::stoi(sPart));
        }
    }
    return set;
}

} // namespace

CConfigDomainsModel::CConfigDomainsModel(MLiteDb* pDb, CAppSettings* pSettings) : m_pDb(pDb), m_pSettings(pSettings)
{
    m_mapLoaded.m_bExactKeys = true;
    m_mapEdited.m_bExactKeys = true;
}

bool CConfigDomainsModel::Load()
{
    // Set before the database is checked, so IsLoaded is true after a failed load too.
    m_bLoaded = true;
    m_mapLoaded.FreeItems();
    m_mapEdited.FreeItems();
    if (!m_pDb) {
        return false;
    }
    MLiteStmtPtr pGroups = m_pDb->StmtGetPtr("SELECT DgID,Grp FROM DomainGroup");
    if (!pGroups) {
        return false;
    }
    while (pGroups->Step_Row()) {
        const int nDgID = pGroups->GetColumn_Int(0);
        std::set<int> setIds;
        // When this statement cannot be prepared, the domain is still loaded, with an empty id
        // list.
        if (MLiteStmtPtr pExts = m_pDb->StmtGetPtr("SELECT ExtID FROM DomainExt WHERE DgID=?1")) {
            pExts->Bind_Int(1, nDgID);
            while (pExts->Step_Row()) {
                setIds.insert(pExts->GetColumn_Int(0));
            }
        }
        const std::string sName = pGroups->GetColumn_Text(1);
        // Both maps get the same values, so that HasChanges finds a difference only after an edit.
        m_mapLoaded.AddItem(sName, true, nDgID, JoinIds(setIds));
        m_mapEdited.AddItem(sName, true, nDgID, JoinIds(setIds));
    }
    return true;
}

std::vector<std::string> CConfigDomainsModel::Names() const
{
    std::vector<std::string> arr;
    for (const auto& [sKey, pItem] : m_mapEdited.Items()) {
        if (!pItem->bDeleted) {
            arr.push_back(pItem->sName);
        }
    }
    return arr;
}

bool CConfigDomainsModel::AddDomain(const std::string& sName)
{
    if (sName.empty()) {
        return false;
    }
    // Names leaves out deleted items, so a removed name does not block its reuse here. Case is
    // ignored: "Docs" blocks "docs".
    for (const std::string& s : Names()) {
        if (zu::LowerText(s) == zu::LowerText(sName)) {
            return false;
        }
    }
    // The id -1 marks a domain that has no row yet; Save picks new domains by their negative id.
    return m_mapEdited.AddItem(sName, true, -1, "");
}

bool CConfigDomainsModel::RemoveDomain(const std::string& sName)
{
    return m_mapEdited.RemoveItem(sName);
}

std::set<int> CConfigDomainsModel::DomainExts(const std::string& sName) const
{
    auto it = m_mapEdited.Items().find(sName);
    if (it == m_mapEdited.Items().end() || it->second->bDeleted) {
        return {};
    }
    return SplitIds(it->second->sText);
}

bool CConfigDomainsModel::SetDomainExts(const std::string& sName, const std::set<int>& setIds)
{
    CMapStrItem* pItem = m_mapEdited.Find(sName);
    if (!pItem || pItem->bDeleted) {
        return false;
    }
    pItem->bInclude = true;
    pItem->sText = JoinIds(setIds);
    pItem->bModified = true;
    return true;
}

// The result keeps the input's order but leaves out extensions that got no id, so it can be
// shorter than arrExts and must not be matched to it by position.
std::vector<int> CConfigDomainsModel::ExtIdsFor(const std::vector<std::string>& arrExts)
{
    std::vector<int> arr;
    if (!m_pDb) {
        return arr;
    }
    for (const std::string& s : arrExts) {
        const std::string sExt = zu::LowerText(s);
        int nId = m_pDb->Get_ExtID(sExt);
        if (nId <= 0) {
            CDbPatch patch(m_pSettings, m_pDb);
            patch.InsertOrUpdateExt(sExt, 0, 0);
            // The second lookup fetches the id of the row just inserted, which happens here and
            // not in Save.
            nId = m_pDb->Get_ExtID(sExt);
        }
        if (nId > 0) {
            arr.push_back(nId);
        }
    }
    return arr;
}

std::vector<std::pair<int, std::string>> CConfigDomainsModel::ExtTexts(const std::set<int>& setIds) const
{
    std::vector<std::pair<int, std::string>> arr;
    if (!m_pDb || setIds.empty()) {
        return arr;
    }
    // Ids without an Extension row are absent from the result. The empty set returned earlier, so
    // the IN list has at least one id.
    MLiteStmtPtr pStmt = m_pDb->StmtGetPtr("SELECT ExtID,ExtText FROM Extension WHERE ExtID IN(" + JoinIds(setIds) +
                                           ") ORDER BY ExtText");
    if (pStmt) {
        while (pStmt->Step_Row()) {
            arr.emplace_back(pStmt->GetColumn_Int(0), pStmt->GetColumn_Text(1));
        }
    }
    return arr;
}

bool CConfigDomainsModel::Save(std::string& sErrors)
{
    if (!HasChanges() || !m_pDb) {
        return false;
    }
    // The keys are collected before SaveDomains runs, because OnRolledBack needs to know which
    // items had no id before the write.
    m_arrInserted.clear();
    for (const auto& [sKey, pItem] : m_mapEdited.Items()) {
        if (!pItem->bDeleted && pItem->nId < 0) {
            m_arrInserted.push_back(sKey);
        }
    }
    if (!CIndexDefaults::SaveDomains(*m_pDb, m_mapEdited)) {
        sErrors += "Domain Error: SQL failed: " + m_pDb->GetLastErrorText() + "\r\n";
    }
    // True even when SaveDomains failed, so the caller has to look at sErrors to decide between
    // commit and rollback.
    return true;
}

void CConfigDomainsModel::OnRolledBack()
{
    for (const std::string& sKey : m_arrInserted) {
        if (CMapStrItem* pItem = m_mapEdited.Find(sKey)) {
            // Back at -1, the domain counts as new in the next Save instead of keeping an id whose
            // row was rolled back.
            pItem->nId = -1;
        }
    }
    m_arrInserted.clear();
}
