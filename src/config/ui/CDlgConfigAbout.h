// The options dialog's About page: the version, the build date and the log folder.
//
// Threading: UI thread.
#pragma once

#include "config/ui/CConfigPage.h"

class CDlgConfigAbout : public CConfigPage
{
    Q_OBJECT
public:
    CDlgConfigAbout(CZubrick2App* pApp, QWidget* pParent);

protected:
    bool OnInitDialog() override;
};
