// The program's one folder picker (also a file picker where the question lists files): a folder tree that
// marks the folders the index path rules cover, in the theme's colours with a legend, a list of recent
// folders when the question brings some, and a path field in which a path may be typed. Every window
// that asks for a folder reaches it through the settings object (CAppSettings::BrowseFolder), which the
// window layer connects to Run; its decisions without a window are CBrowseFolderLogic's.
//
// Children by object name, for the tests: "tree" (CFileTreeCtrl), "path" (QLineEdit), "recent"
// (QComboBox, hidden without recent folders), "legend" (QLabel, hidden without marks), "error" (QLabel),
// "allfiles" (QCheckBox "Show all files", shown where the question names file types).
//
// Threading: UI thread only.
#pragma once

#include "kit/CBrowseFolderLogic.h"
#include "kit/CFileTreeCtrl.h"
#include "kit/MDialog.h"

#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class MBrowseFolder2 : public MDialog
{
    Q_OBJECT

public:
    // The rules the question names (pPathMgr) must outlive the dialog.
    explicit MBrowseFolder2(const CBrowseRequest& request, QWidget* pParent = nullptr);

    // Shows the picker modally over the active window and returns the chosen folder (ending with '/') or
    // file; nullopt when cancelled. Needs a QApplication.
    static std::optional<std::string> Run(const CBrowseRequest& request);

    // The answer after OK ("" before).
    const std::string& Chosen() const { return m_sChosen; }
    // The colours a folder's row is painted with (the marks), for the tests.
    CFileTreeCtrl::RowColors ColorsOf(const std::string& sFolder) const;
    const CBrowseFolderLogic& Logic() const { return m_logic; }

protected:
    void OnOK() override;

private:
    CBrowseFolderLogic m_logic;
    CFileTreeCtrl* m_pTree = nullptr;
    QLineEdit* m_pPath = nullptr;
    QComboBox* m_pRecent = nullptr;
    QLabel* m_pLegend = nullptr;
    QLabel* m_pError = nullptr;
    QCheckBox* m_pAllFiles = nullptr;
    std::string m_sChosen;

    void BuildControls();
    void ShowPath(const std::string& sPath);
    QString LegendText() const;
};
