// What the options dialog's Paths page edits, without its window: the index paths (SettingPath) and the
// noise folders (SettingPathOmit) as two CMap_Path models, the path export files beside the database, and
// the one-folder re-index shortcut that the main window takes after a visit.
//
// Load reads both tables (in wizard mode also the export files of an earlier installation, which then
// decide the paths); the page's commands change the models; Save writes both differences and the export
// files inside the options dialog's transaction.
//
// Threading: one thread (the options dialog's UI thread, or a test).
#pragma once

#include "config/CMap_Path.h"

#include <string>

class MLiteDb;

class CConfigPathsModel
{
public:
    static constexpr const char* kPathFile = "SettingPath2.cus";
    static constexpr const char* kOmitFile = "SettingOmit2.cus";
    // Writes the index paths (SettingPath, by path) to kPathFile in the data folder; false when the file
    // cannot be written. The options' save and a favourite added to the index paths both call it.
    static bool ExportPathFile(MLiteDb& db);

    explicit CConfigPathsModel(MLiteDb* pDb);

    CMap_Path m_mapPaths; // SettingPath
    CMap_Path m_mapOmits; // SettingPathOmit
    bool m_bWizardMode = false;
    // The path export file was empty or absent at the load (or Defaults was chosen): an unchanged save
    // leaves it empty instead of exporting.
    bool m_bPathFileEmpty = true;
    bool m_bOmitFileEmpty = true;

    // Loads both models. Wizard mode: the export files of an earlier installation, when there, replace
    // the tables' rows. True when the database was there.
    bool Load();

    // The outcome of adding a folder from the folder picker.
    enum class EAdd
    {
        Added,    // a new row (or a removed one revived) with the requested action
        Existing, // the folder was listed already; its row now has the requested action
        Invalid   // an empty path: nothing changed
    };
    // Adds sFolder (a trailing '/' is added) as Include or Omit; a folder listed already is set to the
    // requested action. sFolderOut: the folder as listed.
    EAdd AddFolder(const std::string& sFolder, bool bInclude, std::string* psFolderOut = nullptr);
    // Sets the action of the listed path; false when it is not listed.
    bool SetInclude(const std::string& sPath, bool bInclude);
    // Removes a listed path / noise folder; false when not listed.
    bool RemovePath(const std::string& sPath) { return m_mapPaths.Remove(sPath); }
    // Adds a noise folder; false when it is listed already (the model shows its notice) or empty.
    bool AddNoiseFolder(std::string sName);
    bool RemoveNoiseFolder(const std::string& sName) { return m_mapOmits.Remove(sName); }
    // Replaces both lists by the default index paths and noise folders (sHome: the home folder; empty:
    // $HOME); the export files count as empty afterwards.
    void ApplyDefaults(const std::string& sHome = "");

    // The number of live included paths (the options dialog refuses to save without one).
    int IncludedCount() const;

    // The folder the main window may re-index alone: the one folder added as Include in this visit, when
    // that is the only change of both lists; "!" when more than one folder was added or anything else
    // changed besides; "" when no folder was added.
    std::string ReindexPath() const;

    // Writes both differences inside the caller's transaction. sErrors collects the failed statements.
    // True when SettingPath or SettingPathOmit changed.
    bool Save(std::string& sErrors);
    // After the transaction committed: rewrites the export files from the tables (or leaves an empty file
    // where the file was empty and nothing changed), so that a rolled-back save never reaches them. False,
    // with a line in sErrors, when a file cannot be written.
    bool ExportFiles(std::string& sErrors);

private:
    MLiteDb* m_pDb;
    bool m_bPathsSaved = false; // the last Save changed SettingPath
    bool m_bOmitsSaved = false; // ... SettingPathOmit
    int m_nFoldersAdded = 0;    // folders added through AddFolder in this visit
    std::string m_sFirstAdded;  // the first of them
};
