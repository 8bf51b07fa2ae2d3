// Test support for the search within the listed rows: answers the request dialog when it opens (it runs
// modal) and sets its controls by object name.
#pragma once

#include "kit/MRegComboStack.h"
#include "tools/ui/CDlgSearchWithin.h"

#include <QApplication>
#include <QComboBox>
#include <QRadioButton>
#include <QTimer>

#include <functional>
#include <string>

namespace zu::test {

// Answers the next request dialog: fn sets its controls, then OK (or Cancel with bCancel).
inline void AnswerDialog(std::function<void(CDlgSearchWithin&)> fn, bool bCancel = false)
{
    auto* pTimer = new QTimer;
    pTimer->setInterval(5);
    QObject::connect(pTimer, &QTimer::timeout, [pTimer, fn, bCancel] {
        auto* p = qobject_cast<CDlgSearchWithin*>(QApplication::activeModalWidget());
        if (p == nullptr) {
            return;
        }
        pTimer->stop();
        pTimer->deleteLater();
        fn(*p);
        if (bCancel) {
            p->reject();
        } else {
            p->OnOK();
        }
    });
    pTimer->start();
}

template <class T> T* Child(CDlgSearchWithin& dlg, const char* pszName)
{
    return dlg.findChild<T*>(pszName);
}

inline void Content(CDlgSearchWithin& dlg, const std::string& sText, int nAction)
{
    Child<QRadioButton>(dlg, "modeContent")->click();
    Child<MRegComboStack>(dlg, "fileSearch")->SetText(sText);
    Child<QComboBox>(dlg, "fileAction")->setCurrentIndex(nAction);
}

} // namespace zu::test
