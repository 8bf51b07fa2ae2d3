// "Findwell", the request dialog of the search within listed results: one of three modes (analyze the
// files' content, analyze their paths, compare the files), each with its search text, the way a bucket
// is cut and what to do with the result (report, or remove the matching or the non-matching rows), and
// the report options. It edits a request that its caller owns, so it reopens with the last run's values;
// the histories, the two position edits and the mode and action choices are kept in the registry store
// under "Findwell". OK checks the request and ends the dialog with IDOK; nothing runs here.
//
// Threading: the UI thread.
#pragma once

#include "kit/MDialog.h"
#include "tools/CSearchWithin.h"

class MRegComboStack;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QVBoxLayout;

class CDlgSearchWithin : public MDialog
{
    Q_OBJECT

public:
    enum
    {
        IDC_SET_DEFAULTS = 4,
        IDC_FILE_POS = 1121,
        IDC_PATH_POS = 1122,
        IDC_MODE_PATHS = 1254,
        IDC_FILE_SEARCH = 1382,
        IDC_HIDE_NEWLINES = 1383,
        IDC_ALSO = 1384,
        IDC_PATH_SEARCH = 1385,
        IDC_MODE_CONTENT = 1386,
        IDC_PATH_ACTION = 1387,
        IDC_ALSO_TEXT = 1388,
        IDC_DUP_ACTION = 1390,
        IDC_SORT_FREQ = 1391,
        IDC_PREFIX_FREQ = 1392,
        IDC_APPEND_FREQ = 1394,
        IDC_ONCE = 1395,
        IDC_FILE_ACTION = 1396,
        IDC_FILE_BUCK = 1401,
        IDC_PATH_BUCK = 1403,
        IDC_BUCK_LINES = 1405,
        IDC_LOWER = 1418,
        IDC_MODE_COMPARE = 1422,
        IDC_NON_MATCH = 1425,
        IDC_TITLE = 1463,
        IDC_HIDE_NUMBERS = 1534,
    };

    CDlgSearchWithin(bool bDark, QWidget* pParent = nullptr);
    ~CDlgSearchWithin() override;

    CTtRequest* m_pRequest = nullptr; // borrowed; set before DoModal

    void RequestToControls();
    void OnSetDefaults();
    void OnOK() override;

protected:
    bool OnInitDialog() override;
    void BuildMessageMap(MMessageMap& map) override;
    void OnDestroy() override;

private:
    // The steps of OnInitDialog, top to bottom, and the fields they make.
    void BuildCompare(QVBoxLayout* pMain);
    void BuildPaths(QVBoxLayout* pMain);
    void BuildContent(QVBoxLayout* pMain);
    void BuildReportOptions(QVBoxLayout* pMain);
    void BuildButtonRow(QVBoxLayout* pMain);
    // The radios exclude each other through the mode they set; typing in a side's fields picks its mode.
    void ConnectModeSwitches();
    // The stored positions and, with a request, its stored choices, into the controls.
    void LoadStoredValues();
    QComboBox* MakeCombo(int nId, const char* pszName, const std::vector<std::string>& arr);
    MRegComboStack* MakeHistory(int nId, const char* pszName, const char* pszValue);
    QCheckBox* MakeCheck(const char* pszText, int nId, const char* pszName);
    QLineEdit* MakePos(int nId, const char* pszName);
    int CheckedMode() const;
    void SetMode(int nMode);
    void EnableRefresh();
    void UpdateVisibility();
    void SaveState();

    bool m_bLoading = false;
    bool m_bSaved = false;
    QRadioButton* m_pModeCompare = nullptr;
    QRadioButton* m_pModePaths = nullptr;
    QRadioButton* m_pModeContent = nullptr;
    QComboBox* m_pDupAction = nullptr;
    QComboBox* m_pPathAction = nullptr;
    QComboBox* m_pPathBuck = nullptr;
    QComboBox* m_pFileAction = nullptr;
    QComboBox* m_pFileBuck = nullptr;
    QComboBox* m_pBuckLines = nullptr;
    MRegComboStack* m_pPathSearch = nullptr;
    MRegComboStack* m_pFileSearch = nullptr;
    MRegComboStack* m_pAlsoText = nullptr;
    QLineEdit* m_pPathPos = nullptr;
    QLineEdit* m_pFilePos = nullptr;
    QLabel* m_pPathSearchLabel = nullptr;
    QLabel* m_pFileSearchLabel = nullptr;
    QLabel* m_pPathBuckLabel = nullptr;
    QLabel* m_pFileBuckLabel = nullptr;
    QLabel* m_pBuckLinesLabel = nullptr;
    QLabel* m_pReportLabel = nullptr;
    QCheckBox* m_pOnce = nullptr;
    QCheckBox* m_pAlso = nullptr;
    QCheckBox* m_pHideNewlines = nullptr;
    QCheckBox* m_pNonMatch = nullptr;
    QCheckBox* m_pLower = nullptr;
    QCheckBox* m_pHideNumbers = nullptr;
    QCheckBox* m_pSortFreq = nullptr;
    QCheckBox* m_pPrefixFreq = nullptr;
    QCheckBox* m_pAppendFreq = nullptr;
};
