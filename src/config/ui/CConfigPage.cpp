// The options dialog's page base.
#include "config/ui/CConfigPage.h"

#include "app/CZubrick2App.h"
#include "config/ui/ZuConfigLayout.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

// Gives a page a load that runs once and one way to tell that it is busy. LoadData builds the
// controls, sets m_bLoaded, runs the derived _LoadData and then applies the stored m_bBusy. Busy
// goes to m_fnBusy, whose owner is expected to answer through EnableControls, or straight to
// EnableControls when no owner is set. OnOK and OnCancel are handed to the enclosing dialog.
CConfigPage::CConfigPage(CZubrick2App* pApp, QWidget* pParent)
    : MDialog(pParent), m_pApp(pApp), m_pDb(pApp ? &pApp->m_db : nullptr),
      m_pSettings(pApp ? &pApp->m_Settings : nullptr)
{
    setWindowFlags(Qt::Widget);
    m_bDark = m_pSettings ? m_pSettings->m_bDarkTheme : true;
}

void CConfigPage::LoadData()
{
    if (m_bLoaded) {
        return;
    }
    Create();
    // Set before _LoadData, so that a nested call returns at once instead of loading twice.
    m_bLoaded = true;
    _LoadData();
    EnableControls(m_bBusy);
}

void CConfigPage::EnableControls(bool bBusy)
{
    m_bBusy = bBusy;
}

void CConfigPage::Busy(bool bBusy)
{
    if (m_fnBusy) {
        m_fnBusy(bBusy);
    } else {
        EnableControls(bBusy);
    }
}

QPushButton* CConfigPage::AddButton(const char* pszText, int nId, const std::function<void()>& fn)
{
    auto* pButton = new QPushButton(QString::fromUtf8(pszText), this);
    pButton->setAutoDefault(false);
    SetCtrlId(pButton, nId);
    connect(pButton, &QPushButton::clicked, this, [fn]() { fn(); });
    return pButton;
}

QWidget* CConfigPage::MakeHeader(const char* pszText)
{
    return zu::MakeBoldLabel(this, pszText, 1250, 1.25);
}

void CConfigPage::OnOK()
{
    // For a page without a parent window() is the page itself; the second test keeps it from
    // accepting itself.
    if (auto* pDlg = qobject_cast<MDialog*>(window()); pDlg && pDlg != this) {
        pDlg->accept();
    }
}

void CConfigPage::OnCancel()
{
    if (auto* pDlg = qobject_cast<MDialog*>(window()); pDlg && pDlg != this) {
        pDlg->reject();
    }
}

void CConfigPage::showEvent(QShowEvent* pEvent)
{
    MDialog::showEvent(pEvent);
    if (m_bLoadWhenShown && !m_bLoaded) {
        // After the paint, as the page's first paint posts its load.
        QTimer::singleShot(0, this, [this]() { LoadData(); });
    }
}
