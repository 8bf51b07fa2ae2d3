// What the options dialog's Files page and its "Manage Extensions" dialog edit, without their windows:
// which extensions have their content indexed (Extension.IsFtsExt), the indexer and size limit chosen per
// extension, the default size limit (SysSetting 3) and the OneDrive download option; and the seven check
// box groups of the page. Everything is a working copy until Save, which runs inside the options dialog's
// transaction; the export file "SettingExt.cus" (the customised rows) is written after the commit.
//
// Threading: one thread (the options dialog's UI thread, or a test).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

class CAppSettings;
class MLiteDb;

class CConfigFtiModel
{
public:
    static constexpr const char* kExtFile = "SettingExt.cus";
    static constexpr int kDefaultMaxSizeKb = 8192;

    // The check box groups, in the page's order.
    struct Group
    {
        int nCtrlId;
        const char* pszCaption;
        std::vector<const char*> arrExts;
    };
    static const std::vector<Group>& Groups();

    CConfigFtiModel(MLiteDb* pDb, CAppSettings* pSettings);

    // Reads the text-indexed set, the groups' ExtIDs (inserting missing Extension rows), the default size
    // and the OneDrive option. True when the database was there.
    bool Load();
    bool IsLoaded() const { return m_bLoaded; }

    // Group nGroup (index into Groups()) joins (bOn) or leaves the text-indexed set; ticking the PDF box
    // also chooses indexer 1000 for .pdf.
    void ToggleGroup(std::size_t nGroup, bool bOn);
    // A box shows ticked when at least one extension of its group is text-indexed.
    bool IsGroupOn(std::size_t nGroup) const;
    // The box's tooltip: the share and the lists of included and excluded extensions.
    std::string GroupTip(std::size_t nGroup) const;
    // The default set (the patcher's detection), .pdf with indexer 1000, the default size 8192, and the
    // customisation marks cleared at save.
    void ApplyDefaults();

    // Adds extensions (text split at ';', ',' and blanks; a missing '.' added; lower-cased) with an indexer
    // and a size (0 default, -1 not applicable, else KB); a missing Extension row is inserted at once.
    // The last extension added, "" for none.
    std::string AddExtensions(const std::string& sText, int nFtsAppID, int nMaxSizeKb);
    // Sets indexer and size of existing text-indexed extensions (by ExtID).
    void EditExtensions(const std::vector<int>& arrExtIds, int nFtsAppID, int nMaxSizeKb);
    void RemoveExtensions(const std::vector<int>& arrExtIds);

    // A row of the Manage Extensions list.
    struct Row
    {
        int nExtID = 0;
        std::string sExt;     // with its dot
        int nFtsAppID = 0;    // the chosen indexer
        std::string sIndexer; // its description
        int nMaxSizeKb = 0;   // 0 default, -1 not applicable, else KB
    };
    std::vector<Row> Rows() const;
    // The size column's text: "<default> KB", "N/A", or "<n> KB (Custom)".
    std::string SizeText(int nMaxSizeKb) const;
    // FtsAppID -> description of the indexers (FtsAppID > 0).
    std::map<int, std::string> Indexers() const;
    // FtsAppID -> FtsAppOverview of every indexer (FtsAppID > 0), what the indexer reads of a file.
    std::map<int, std::string> IndexerOverviews() const;

    // Writes the difference inside the caller's transaction; sErrors collects each failed statement.
    // True when table Extension changed. A page that never loaded writes nothing and answers false.
    bool Save(std::string& sErrors);
    // After the commit: the settings object takes the default size and the OneDrive option.
    void ApplySettings();
    // After the commit: "SettingExt.cus" from the customised rows (only after a save that ran).
    bool ExportFile(std::string& sErrors);

    std::set<int> m_setPending;              // ExtIDs to be text-indexed
    std::set<int> m_setLoaded;               // ExtIDs text-indexed at the load
    std::map<std::string, int> m_mapIndexer; // extension -> FtsAppID chosen since the load
    std::map<std::string, int> m_mapMaxSize; // extension -> size in KB chosen since the load
    int m_nDefaultMaxSizeKb = kDefaultMaxSizeKb;
    bool m_bDownloadOneDrive = false;
    bool m_bDefaultsApplied = false;
    bool m_bDevelopmentOn = true; // the C/C++ box at save: DomainGroup "Development..." Inc

    // Results of the last Save.
    bool m_bChanged = false;
    bool m_bOneDriveChanged = false;
    bool m_bOneDriveEnabled = false;

private:
    // FtsAppID -> the FtsApp column pszColumn of every indexer (FtsAppID > 0).
    std::map<int, std::string> IndexerTexts(const char* pszColumn) const;

    MLiteDb* m_pDb;
    CAppSettings* m_pSettings;
    bool m_bLoaded = false;
    bool m_bSaved = false;
    bool m_bOneDriveLoaded = false;
    std::vector<std::set<int>> m_arrGroupIds; // per group, its ExtIDs
};
