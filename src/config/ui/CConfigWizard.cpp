// The first run's wizard.
#include "config/ui/CConfigWizard.h"

#include "app/CZubrick2App.h"
#include "config/ui/CDlgConfig.h"

#include <QApplication>
#include <QGuiApplication>

namespace zu::config {

namespace {

// Decides whether the path question can be shown at the first run, and shows it. Two checks come
// first, for a widget application and for the offscreen platform; s_bShowOffscreen lifts the
// second. The modal dialog saves by itself, and m_bPathsChanged is read back just for the log.
bool s_bShowOffscreen = false;

} // namespace

void SetWizardOffscreen(bool bShow)
{
    s_bShowOffscreen = bShow;
}

void RunConfigWizard(CZubrick2App& app)
{
    CAppSettings& s = app.m_Settings;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        s.AlwaysLog("Install, no display: the index paths are not confirmed in the wizard; the stored paths stay");
        return;
    }
    if (QGuiApplication::platformName() == QLatin1String("offscreen") && !s_bShowOffscreen) {
        s.AlwaysLog("Install, offscreen: the wizard is passed over; the stored paths stay");
        return;
    }
    s.AlwaysLog("Install, the wizard shows the index paths");
    CDlgConfig dlg(nullptr, &app);
    // The mode must be set before DoModal, because OnInitDialog chooses tabs and buttons by it.
    dlg.m_bWizardMode = true;
    dlg.m_nStartTab = CDlgConfig::kTabPaths;
    dlg.DoModal();
    s.AlwaysLog(dlg.m_bPathsChanged ? "Install, the wizard changed the index paths"
                                    : "Install, the wizard kept the index paths");
}

} // namespace zu::config
