// The extension id cache over table Extension.
#include "app/CExtMgr.h"

#include "base/db/MLiteDb.h"
#include "base/text/ZuText.h"

#include <sqlite3.h>

CExtMgr::CExtMgr(MLiteDb* pDb) : m_pDb(pDb) {}

void CExtMgr::Load()
{
    m_bLoaded = true;
    MLiteStmtPtr pStmt = m_pDb->StmtGetPtr("SELECT ExtID,ExtText FROM Extension ORDER BY ExtID");
    if (!pStmt) {
        return;
    }
    m_mapExts.reserve(3001);
    while (pStmt->Step_Row()) {
        // An older row in another letter case counts as the same extension; the first one wins.
        m_mapExts.emplace(zu::LowerText(pStmt->GetColumn_Text(1)), pStmt->GetColumn_Int(0));
    }
}

int CExtMgr::GetExtID(const std::string& sExt)
{
    if (!m_pDb) {
        return -1;
    }
    if (!m_bLoaded) {
        Load();
    }
    if (sExt.empty()) {
        return -1;
    }
    const std::string sKey = zu::LowerText(sExt);
    if (auto it = m_mapExts.find(sKey); it != m_mapExts.end()) {
        return it->second;
    }

    int nExtID = -1;
    // OR IGNORE: a row that another connection inserted since the cache was read is found, not doubled.
    MLiteStmtPtr pStmt = m_pDb->StmtGetPtr("INSERT OR IGNORE INTO Extension(ExtText) VALUES(?1)", false);
    if (pStmt) {
        pStmt->Bind_TextStatic(1, sKey);
        pStmt->Step_Row();
        if (!pStmt->HasError()) {
            nExtID = sqlite3_changes(m_pDb->GetHandle()) > 0 ? static_cast<int>(m_pDb->QueryIdentity())
                                                             : m_pDb->Get_ExtID(sKey);
        }
    }
    if (nExtID <= 0) {
        const std::string sText = "CExtMgr::GetExtID Error";
        if (m_fnErrorBox) {
            m_fnErrorBox(sText);
        } else {
            m_pDb->LogLine(sText + " [" + sKey + "]: " + m_pDb->GetLastErrorText());
        }
        return -1;
    }
    m_mapExts[sKey] = nExtID;
    return nExtID;
}
