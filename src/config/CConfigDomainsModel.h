// What the options dialog's Domains page edits, without its window: the domains (named groups of file
// types that the search filters offer) as loaded and as edited, each a CMapStrToItem item whose text is
// its comma-separated ExtID list. The save writes the edited map when it differs from the loaded one.
//
// Threading: one thread (the options dialog's UI thread, or a test).
#pragma once

#include "indexing/CMapStrToItem.h"

#include <set>
#include <string>
#include <vector>

class CAppSettings;
class MLiteDb;

class CConfigDomainsModel
{
public:
    CConfigDomainsModel(MLiteDb* pDb, CAppSettings* pSettings);

    // Reads the domains and their extension ids. True when the database was there.
    bool Load();
    bool IsLoaded() const { return m_bLoaded; }

    // The live domain names, sorted.
    std::vector<std::string> Names() const;
    // False when a domain of that name exists (or the name is empty).
    bool AddDomain(const std::string& sName);
    bool RemoveDomain(const std::string& sName);
    // The domain's ExtIDs; empty for an unknown domain.
    std::set<int> DomainExts(const std::string& sName) const;
    // Replaces the domain's ExtIDs; the domain counts as edited even when they are the same.
    bool SetDomainExts(const std::string& sName, const std::set<int>& setIds);
    // ExtIDs of the extensions (split at ';', ',' and blanks; '*' dropped, '.' added, lower-cased),
    // inserting Extension rows that are missing.
    std::vector<int> ExtIdsFor(const std::vector<std::string>& arrExts);
    // ExtID -> extension text of the ids.
    std::vector<std::pair<int, std::string>> ExtTexts(const std::set<int>& setIds) const;

    bool HasChanges() const { return m_bLoaded && !m_mapEdited.IsEqual(m_mapLoaded); }
    // Inside the caller's transaction: writes the edited map when it differs from the loaded one. True
    // when the domains were rewritten; a failed statement adds a line to sErrors.
    bool Save(std::string& sErrors);
    // After the caller rolled the transaction back: the domains that Save inserted are new again.
    void OnRolledBack();

private:
    MLiteDb* m_pDb;
    CAppSettings* m_pSettings;
    bool m_bLoaded = false;
    CMapStrToItem m_mapLoaded;
    CMapStrToItem m_mapEdited;
    std::vector<std::string> m_arrInserted; // the domains that the last Save inserted
};
