// The options dialog's Files page: which file types have their content indexed, by seven groups of
// extensions, the default set, and "Manage" for per-extension control. Loads when first shown; the edits
// live in a CConfigFtiModel until the dialog saves (a page that was never shown saves nothing).
//
// Threading: UI thread.
#pragma once

#include "config/CConfigFtiModel.h"
#include "config/ui/CConfigPage.h"

#include <vector>

class QCheckBox;

class CDlgConfigFTI : public CConfigPage
{
    Q_OBJECT
public:
    CDlgConfigFTI(CZubrick2App* pApp, QWidget* pParent);

    CConfigFtiModel& Model() { return m_model; }
    void OnDefaults();
    void OnManage();
    void EnableControls(bool bBusy) override;

protected:
    bool OnInitDialog() override;
    void _LoadData() override;

private:
    void _UpdateGroupChecks(bool bSetChecks);

    CConfigFtiModel m_model;
    std::vector<QCheckBox*> m_arrBoxes; // one per group
    QCheckBox* m_pJava = nullptr;
    QWidget* m_pHeader = nullptr;
};
