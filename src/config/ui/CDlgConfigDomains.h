// The options dialog's Domains page: the domains (named groups of file types that the search filters
// offer) with add, edit and delete. A new domain exists only once its edit dialog was confirmed. The edits
// live in a CConfigDomainsModel until the dialog saves.
//
// Threading: UI thread.
#pragma once

#include "config/CConfigDomainsModel.h"
#include "config/ui/CConfigPage.h"

#include <string>

class QLabel;
class QTreeWidget;

class CDlgConfigDomains : public CConfigPage
{
    Q_OBJECT
public:
    CDlgConfigDomains(CZubrick2App* pApp, QWidget* pParent);

    CConfigDomainsModel& Model() { return m_model; }
    // The domain to select after the next list fill (the main window's selected domain).
    std::string m_strSelectDomain;

    void OnAdd();
    void OnDelete();
    // bBusyNotice: bracket the edit dialog with busy notices. True when it was confirmed.
    bool OnEdit(bool bBusyNotice = true);
    void EnableControls(bool bBusy) override;

protected:
    bool OnInitDialog() override;
    void _LoadData() override;

private:
    void _FillList(const std::string& sSelect = "");
    std::string SelectedDomain() const;

    CConfigDomainsModel m_model;
    QTreeWidget* m_pList = nullptr;
    QLabel* m_pCount = nullptr;
};
