// The Paths page's data: both path models, the export files and the re-index shortcut.
#include "config/CConfigPathsModel.h"

#include "base/db/MLiteDb.h"
#include "base/util/ZuStrings.h"
#include "config/ZuConfigText.h"
#include "indexing/CIndexDefaults.h"
#include "indexing/CMapStrToItem.h"

#include <fmt/printf.h>

// Both lists use the same class and connection, and m_bOmit sets the noise folders apart. A null
// pDb is accepted here; Load, Save and ExportFiles then return false.
CConfigPathsModel::CConfigPathsModel(MLiteDb* pDb) : m_pDb(pDb)
{
    m_mapPaths.m_pDb = pDb;
    m_mapOmits.m_pDb = pDb;
    m_mapOmits.m_bOmit = true;
}

bool CConfigPathsModel::Load()
{
    if (!m_pDb) {
        return false;
    }
    const std::string sPathFile = m_bWizardMode ? m_pDb->ExpFile_BuildPath(kPathFile) : "";
    const std::string sOmitFile = m_bWizardMode ? m_pDb->ExpFile_BuildPath(kOmitFile) : "";
    // In wizard mode the answer of LoadAll settles the flags. Otherwise it gets an empty file
    // name, and where it answers false the export file itself is checked below.
    m_bPathFileEmpty = !m_mapPaths.LoadAll(sPathFile);
    m_bOmitFileEmpty = !m_mapOmits.LoadAll(sOmitFile);
    if (!m_bWizardMode) {
        if (m_bPathFileEmpty) {
            m_bPathFileEmpty = m_pDb->ExpFile_IsEmpty(kPathFile);
        }
        if (m_bOmitFileEmpty) {
            m_bOmitFileEmpty = m_pDb->ExpFile_IsEmpty(kOmitFile);
        }
    }
    return true;
}

CConfigPathsModel::EAdd CConfigPathsModel::AddFolder(const std::string& sFolder, bool bInclude,
                                                     std::string* psFolderOut)
{
    std::string sPath = zu::Trim(sFolder);
    if (sPath.empty()) {
        return EAdd::Invalid;
    }
    // Paths are listed with a trailing '/', so "/home/docs" has to become "/home/docs/" before
    // Find can recognise a folder that is already there.
    if (sPath.back() != '/') {
        sPath += '/';
    }
    if (psFolderOut) {
        *psFolderOut = sPath;
    }
    if (CMap_Path::Item* pItem = m_mapPaths.Find(sPath)) {
        // Only the action changes. The folder does not count as added, so ReindexPath cannot offer
        // it as the single new folder.
        pItem->m_bInclude = bInclude;
        return EAdd::Existing;
    }
    m_mapPaths.Add(sPath, bInclude, false);
    m_bPathFileEmpty = false;
    // The counter never goes down, even when the folder is removed again, and m_sFirstAdded keeps
    // the first path. ReindexPath therefore checks the list itself.
    if (++m_nFoldersAdded == 1) {
        m_sFirstAdded = sPath;
    }
    return EAdd::Added;
}

bool CConfigPathsModel::SetInclude(const std::string& sPath, bool bInclude)
{
    CMap_Path::Item* pItem = m_mapPaths.Find(sPath);
    if (!pItem) {
        return false;
    }
    pItem->m_bInclude = bInclude;
    return true;
}

bool CConfigPathsModel::AddNoiseFolder(std::string sName)
{
    const bool bAdded = m_mapOmits.Add(sName, false, true) != nullptr;
    if (bAdded) {
        m_bOmitFileEmpty = false;
    }
    return bAdded;
}

// Fills the models directly instead of through AddFolder, so the defaults do not count as added
// folders and the two empty flags set here stay true. ExportFiles then empties a file unless Save
// reports a change in its table.
void CConfigPathsModel::ApplyDefaults(const std::string& sHome)
{
    m_bPathFileEmpty = true;
    m_bOmitFileEmpty = true;
    CMapStrToItem mapDefaults;
    CIndexDefaults::SetDefaultPaths(mapDefaults, sHome);
    m_mapPaths.Clear(false);
    for (const auto& [sKey, pItem] : mapDefaults.Items()) {
        // The defaults map keeps its paths quote-doubled, as the SQL writer takes them.
        std::string sPath = zu::SqlUnquote(pItem->sName);
        m_mapPaths.Add(sPath, pItem->bInclude, false);
    }
    m_mapOmits.Clear(false);
    for (const auto& [sName, nId] : mapDefaults.m_mapSide) {
        std::string s = sName;
        m_mapOmits.Add(s, false, false);
    }
}

int CConfigPathsModel::IncludedCount() const
{
    int n = 0;
    for (const CMap_Path::Item* pItem : m_mapPaths.LiveItems()) {
        n += pItem->m_bInclude ? 1 : 0;
    }
    return n;
}

// Rules out the clear cases first, then counts the changed rows. Adding "/a/" as Include and
// nothing else returns "/a/"; switching it to Omit afterwards returns "!"; removing it again
// leaves no change and returns "".
std::string CConfigPathsModel::ReindexPath() const
{
    if (m_nFoldersAdded == 0) {
        return "";
    }
    if (m_nFoldersAdded > 1 || m_mapOmits.HasChanges() || !m_mapPaths.RemovedIds().empty()) {
        return "!";
    }
    // The added folder must still be there, new, included, and the only change of the list.
    int nChanges = 0;
    bool bFolderIsTheChange = false;
    for (const auto& [nId, pItem] : m_mapPaths.Items()) {
        if (pItem->m_bRemoved) {
            continue;
        }
        // A negative id marks a row that has not been stored yet.
        const bool bNew = pItem->m_nIdxPathID < 0;
        if (bNew || pItem->m_bInclude != pItem->m_bIncludeLoaded) {
            ++nChanges;
            // Overwritten at each change, which is harmless because it is read only when nChanges
            // is 1 and then describes that one change.
            bFolderIsTheChange = bNew && pItem->m_bInclude && pItem->m_strPath == m_sFirstAdded;
        }
    }
    if (nChanges == 1 && bFolderIsTheChange) {
        return m_sFirstAdded;
    }
    return nChanges == 0 ? "" : "!";
}

// Both models are saved before the results are combined, so a change in the first never skips the
// second. The two flags are kept for ExportFiles. False means no change; failures show in sErrors.
bool CConfigPathsModel::Save(std::string& sErrors)
{
    if (!m_pDb) {
        return false;
    }
    m_bPathsSaved = m_mapPaths.SaveData(sErrors);
    m_bOmitsSaved = m_mapOmits.SaveData(sErrors);
    return m_bPathsSaved || m_bOmitsSaved;
}

bool CConfigPathsModel::ExportPathFile(MLiteDb& db)
{
    return db.ExportToFile(kPathFile, "SELECT IdxPath,IncludeFiles from SettingPath order by IdxPath");
}

// Reads the tables, so it belongs after the commit. A failure with the first file does not stop
// the second, and each adds its own line.
bool CConfigPathsModel::ExportFiles(std::string& sErrors)
{
    if (!m_pDb) {
        return false;
    }
    bool bRet = true;
    // The condition groups as (saved or not empty): the table is exported if either holds, and the
    // file is emptied only when it was empty and nothing changed.
    bool bOk = m_bPathsSaved || !m_bPathFileEmpty ? ExportPathFile(*m_pDb) : m_pDb->ExpFile_MakeEmpty(kPathFile);
    if (!bOk) {
        sErrors += fmt::sprintf("Path Error: the file %s could not be written\r\n", kPathFile);
        bRet = false;
    }
    bOk = m_bOmitsSaved || !m_bOmitFileEmpty
              ? m_pDb->ExportToFile(kOmitFile, "SELECT IdxPath from SettingPathOmit order by IdxPath")
              : m_pDb->ExpFile_MakeEmpty(kOmitFile);
    if (!bOk) {
        sErrors += fmt::sprintf("Path Error: the file %s could not be written\r\n", kOmitFile);
        bRet = false;
    }
    return bRet;
}
