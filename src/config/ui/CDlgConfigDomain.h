// "Domains - Edit Domain": the file types of one domain (each extension with the desktop's description of
// its files), with add and remove (buttons and the list's context menu) and their analysis charts. The
// type set comes back only on OK.
//
// Threading: UI thread.
#pragma once

#include "kit/MDialog.h"

#include <set>
#include <string>

class CConfigDomainsModel;
class QLabel;
class QTreeWidget;

class CDlgConfigDomain : public MDialog
{
    Q_OBJECT
public:
    CDlgConfigDomain(CConfigDomainsModel& model, QWidget* pParent);

    std::string m_strDomain; // shown; the name is not edited here
    std::set<int> m_setExtIds;
    bool m_bDark = true;

    void OnAddTypes();
    void OnDeleteTypes();
    // The list's context menu items.
    static constexpr int kMenuAdd = 8;
    static constexpr int kMenuDelete = 10;
    // The analysis charts of the listed types.
    void OnAnalysis();

protected:
    bool OnInitDialog() override;

private:
    void _FillList();
    CConfigDomainsModel& m_model;
    QTreeWidget* m_pList = nullptr;
    QLabel* m_pCount = nullptr;
};
