// The options dialog's Statistics page: the index's counts and overview, read once when the page is first
// shown. Read-only.
//
// Threading: UI thread.
#pragma once

#include "config/CConfigStats.h"
#include "config/ui/CConfigPage.h"

#include <map>

class QLabel;

class CDlgConfigStats : public CConfigPage
{
    Q_OBJECT
public:
    CDlgConfigStats(CZubrick2App* pApp, QWidget* pParent);
    const CConfigStats& Stats() const { return m_stats; }

protected:
    bool OnInitDialog() override;
    void _LoadData() override;

private:
    void Show();
    CConfigStats m_stats;
    std::map<int, QLabel*> m_mapValues; // control id -> value label
};
