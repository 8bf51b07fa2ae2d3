// "Manage Extensions": every text-indexed extension with its file type, indexer and size limit, with add,
// edit and remove, the default size limit, the OneDrive option and the analysis charts of the listed ones. Works on the
// Files page's model; Cancel puts the model back as it was (extension rows inserted by Add stay, as plain extensions).
//
// Threading: UI thread.
#pragma once

#include "config/CConfigFtiModel.h"
#include "kit/MDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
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
    // The analysis charts of the listed extensions.
    void OnAnalysis();

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void _FillList(const std::string& sSelect = "");
    std::vector<int> SelectedIds() const;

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
    QCheckBox* m_pOneDrive = nullptr;
};
