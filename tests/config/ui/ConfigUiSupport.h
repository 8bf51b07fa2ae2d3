// Helpers of the options-dialog window tests: an application object over a test index, and driving modal
// windows (run a step once a window of that name shows, click a control by its id).
#pragma once

#include "app/CZubrick2App.h"
#include "config/ConfigTestDb.h"
#include "kit/KitTestUtil.h"

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace zu::test {

// An application object as start-up leaves it: settings loaded, the test index open and current.
inline bool PrepareConfigApp(CZubrick2App& app)
{
    if (!app.InitApp("26.0.0.0", "Zu-Finder", false, false)) {
        return false;
    }
    app.m_Settings.m_pDb = &app.m_db;
    app.m_Settings.Load();
    app.m_bSettingsLoaded = true;
    app.m_db.SetLogMgr(&app.m_Settings);
    return OpenConfigDb(app.m_db, &app.m_Settings) && app.LoadSysSettings();
}

// Once a visible top-level window named sName shows (within 10 s), fn runs with it, from the event loop.
inline void WhenShown(const QString& sName, std::function<void(QWidget*)> fn)
{
    QTimer::singleShot(0, [sName, fn]() {
        QWidget* pWnd = nullptr;
        if (WaitFor([&]() { return (pWnd = VisibleTopLevel(sName)) != nullptr; }, 10000)) {
            fn(pWnd);
        }
    });
}

// Clicks the button with control id nId (object name "IDC_<id>", or sName) inside pWnd; false without one.
inline bool Click(QWidget* pWnd, int nId, const char* pszName = nullptr)
{
    auto* pButton = pWnd->findChild<QAbstractButton*>(pszName ? QString(pszName) : QString("IDC_%1").arg(nId));
    if (!pButton || !pButton->isEnabled()) {
        return false;
    }
    pButton->click();
    return true;
}

} // namespace zu::test
