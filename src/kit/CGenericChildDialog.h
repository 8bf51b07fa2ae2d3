// A panel dialog: an MDialog that lives inside a parent window as one of its child widgets (the filter
// panel, the list headers, the viewer). It keeps the window it reports to (its notify window) and posts
// its messages there. Escape and Enter never close a panel.
//
// Threading: the UI thread.
#pragma once

#include "kit/MDialog.h"

#include <QPointer>

class CGenericChildDialog : public MDialog
{
    Q_OBJECT

public:
    explicit CGenericChildDialog(QWidget* pParent = nullptr);

    // Makes the panel a child of pParent (placed by the parent's layout), runs OnInitDialog and shows it
    // unless bHidden. pNotify (the parent when null) receives the panel's messages. True.
    bool CreateChildDlg(QWidget* pParent, QObject* pNotify = nullptr, bool bHidden = false);
    void SetNotifyWindow(QObject* pNotify) { m_pNotify = pNotify; }
    QObject* NotifyWindow() const { return m_pNotify; }
    // Posts a message to the notify window; false without one.
    bool PostToNotify(unsigned nMsg, WPARAM wParam = 0, LPARAM lParam = 0);

protected:
    void OnOK() override {}
    void OnCancel() override {}
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    QPointer<QObject> m_pNotify;
};
