// The options dialog's System page: the file-manager verbs, the AutoIndexer, update and companion
// switches, the diagnostics level, and the diagnostics buttons (the log analysis, the SQLite shell on the
// index, a system-information program). A button whose program is not installed says so and stays off.
//
// Threading: UI thread.
#pragma once

#include "config/ui/CConfigPage.h"

#include <array>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;

class CDlgConfigSys : public CConfigPage
{
    Q_OBJECT
public:
    CDlgConfigSys(CZubrick2App* pApp, QWidget* pParent);

    // A toggle was clicked (the verbs, "Auto Index" and "ZuContext"; not "Auto Update").
    bool m_bChanged = false;

    // The verbs' states in the settings' order (Reindex, Search, File Duplicates, File Types, Folder Size,
    // File Analyzer) and the three switches and the diagnostics level.
    std::array<int, 6> Verbs() const;
    // Writes the page's values into the settings object (after the dialog's commit).
    void ApplyToSettings();
    void EnableControls(bool bBusy) override;

    void OnQuerySqlite();
    void OnSystemInfo();
    void OnAnalyzeLogfiles();

protected:
    bool OnInitDialog() override;
    void _LoadData() override;

private:
    void _ShowDiagButtons(bool bShow);

    std::array<QCheckBox*, 6> m_arrVerbs{}; // in the settings' order
    QCheckBox* m_pAutoIndex = nullptr;
    QCheckBox* m_pAutoUpdate = nullptr;
    QCheckBox* m_pZuContext = nullptr;
    bool m_bCompanion = false; // the companion server is installed
    QComboBox* m_pDiag = nullptr;
    QPushButton* m_pLogs = nullptr;
    QPushButton* m_pSqlite = nullptr;
    QPushButton* m_pSysInfo = nullptr;
    std::vector<std::string> m_arrSqliteCmd;  // empty: not installed
    std::vector<std::string> m_arrSysInfoCmd; // empty: not installed
};
