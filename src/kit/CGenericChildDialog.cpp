// A panel dialog inside a parent window.
#include "kit/CGenericChildDialog.h"

#include <QKeyEvent>

// Embeds a dialog in a parent window as a plain child widget: CreateChildDlg reparents it, sets
// the message target, runs Create and applies the visibility.
CGenericChildDialog::CGenericChildDialog(QWidget* pParent) : MDialog(pParent)
{
    setWindowFlags(Qt::Widget);
    setSizeGripEnabled(false);
}

bool CGenericChildDialog::CreateChildDlg(QWidget* pParent, QObject* pNotify, bool bHidden)
{
    // Qt hides a widget when its parent is set, so the visibility is applied last.
    if (pParent && parentWidget() != pParent) {
        setParent(pParent, Qt::Widget);
    }
    // Set before Create, so that initialisation code can already post to the notify window.
    m_pNotify = pNotify ? pNotify : pParent;
    Create();
    setVisible(!bHidden);
    return true;
}

bool CGenericChildDialog::PostToNotify(unsigned nMsg, WPARAM wParam, LPARAM lParam)
{
    return m_pNotify && MDialog::PostMessage(m_pNotify.data(), nMsg, wParam, lParam);
}

void CGenericChildDialog::keyPressEvent(QKeyEvent* pEvent)
{
    // A panel swallows Escape and Enter; its fields report Enter themselves.
    if (pEvent->key() == Qt::Key_Escape || pEvent->key() == Qt::Key_Return || pEvent->key() == Qt::Key_Enter) {
        pEvent->accept();
        return;
    }
    MDialog::keyPressEvent(pEvent);
}
