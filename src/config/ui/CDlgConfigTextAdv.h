// "Manage Extensions": every text-indexed extension with its file type (the desktop's description),
// indexer and size limit, with add, edit and remove (buttons and the list's context menu), the default size limit, the
// OneDrive option and the analysis charts of the listed ones. Works on the Files page's model; Cancel puts the model
// back as it was (extension rows inserted by Add stay, as plain extensions).
//
// Threading: UI thread.
#pragma once

#include "config/CConfigFtiModel.h"
#include "kit/MDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class CDlgConfigTextAdv : public MDialog
{
    Q_OBJECT
public:
    CDlgConfigTextAdv(CConfigFtiModel& model, QWidget* pParent);
    bool m_bDark = true;

    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnEditDefaultSize();
    // Asks, then puts the default size limit back to kDefaultSizeKb (the "Default" button, shown only
    // while the limit is another).
    void OnDefaultSize();
    static constexpr int kDefaultSizeKb = 8192;
    // The list's context menu items.
    static constexpr int kMenuAdd = 8;
    static constexpr int kMenuEdit = 9;
    static constexpr int kMenuDelete = 10;
    // The analysis charts of the listed extensions.
    void OnAnalysis();

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void _FillList(const std::string& sSelect = "");
    std::vector<int> SelectedIds() const;
    // The desktop's description of an extension's files, looked up once per extension.
    std::string FileTypeOf(const std::string& sExt);

    CConfigFtiModel& m_model;
    // The model as it was when the dialog opened, for Cancel.
    std::set<int> m_setPendingOrig;
    std::map<std::string, int> m_mapIndexerOrig;
    std::map<std::string, int> m_mapMaxSizeOrig;
    int m_nDefaultOrig = 0;
    bool m_bOneDriveOrig = false;

    QTreeWidget* m_pList = nullptr;
    QLabel* m_pCount = nullptr;
    QLineEdit* m_pDefault = nullptr;
    QPushButton* m_pRestoreDefault = nullptr;
    std::map<std::string, std::string> m_mapFileTypes; // extension -> its File Type text
    QCheckBox* m_pOneDrive = nullptr;
};
