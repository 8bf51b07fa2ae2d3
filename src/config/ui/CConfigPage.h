// The base of the options dialog's pages: a dialog shown inside the dialog's tab control. A page loads its
// data once (the options dialog asks the General, System, Domains and Paths pages after its first paint;
// the Files and Statistics pages load when first shown), keeps its edits in working copies, reports its
// busy state (a question, a sub-dialog or a long operation) to the dialog so that no other page can be used
// meanwhile, and writes only when the dialog's OK saves. Enter and Escape inside a page act on the dialog.
//
// Threading: UI thread.
#pragma once

#include "kit/MDialog.h"

#include <functional>

class CAppSettings;
class CZubrick2App;
class MLiteDb;
class QPushButton;

class CConfigPage : public MDialog
{
    Q_OBJECT
public:
    CConfigPage(CZubrick2App* pApp, QWidget* pParent);

    // The page's deferred load; runs once. The base marks the page loaded and enables it.
    void LoadData();
    bool IsLoaded() const { return m_bLoaded; }
    // Enables (false) or disables (true) the page's controls; a page that has not loaded stays disabled.
    virtual void EnableControls(bool bBusy);
    // The page loads itself when it is first shown (the Files and Statistics pages).
    bool m_bLoadWhenShown = false;
    // Told of the page's busy notices (the options dialog's EnablePages).
    std::function<void(bool bBusy)> m_fnBusy;
    bool m_bDark = true;

protected:
    virtual void _LoadData() {}
    void Busy(bool bBusy);
    // A push button with the control id nId (its object name "IDC_<id>"), reporting clicks to fn.
    QPushButton* AddButton(const char* pszText, int nId, const std::function<void()>& fn);
    // The page's header line (control 1250) in the page title look.
    QWidget* MakeHeader(const char* pszText);

    void OnOK() override;
    void OnCancel() override;
    void showEvent(QShowEvent* pEvent) override;

    CZubrick2App* m_pApp;
    MLiteDb* m_pDb;
    CAppSettings* m_pSettings;
    bool m_bLoaded = false;
    bool m_bBusy = false;
};
