// The Update button and the update check.
#include "mainwnd/ui/CUpdateNotice.h"

#include "app/CAppSettings.h"
#include "app/CAppUpdate.h"
#include "app/CUpdateState.h"
#include "kit/FooButton.h"
#include "kit/MMessageBox.h"
#include "mainwnd/CMainTimers.h"
#include "mainwnd/ui/IUpdateNoticeHost.h"

#include <fmt/printf.h>

#include <ctime>

using namespace zu::mainwnd;

// Keeps the Update button in step with the update state file, which is read afresh at each
// decision. A started check leads to StartPolling(), whose timer ticks call UpdateUpdateButton();
// this feeds the file's answer to m_state, and ApplyLook() copies the resulting look to the
// button. Poll and blink timers are re-armed by hand on each tick, so each handler decides whether
// there is a next one. Most entry points do nothing while the host has no settings.
CUpdateNotice::CUpdateNotice(IUpdateNoticeHost& host) : m_host(host) {}

std::string CUpdateNotice::DataFolder() const
{
    return m_host.Settings() ? m_host.Settings()->m_sDBPath : std::string();
}

// Sets the count back to its full value, so a check started during an earlier poll gets the whole
// period again.
void CUpdateNotice::StartPolling()
{
    m_nUpdatePolls = kUpdatePolls;
    m_host.SetTimer(kTimerUpdatePoll, kUpdatePollMs);
}

void CUpdateNotice::OnCheckForUpdate()
{
    if (!m_host.Settings()) {
        return;
    }
    const zu::EUpdateCheck e = zu::CheckForUpdates(*m_host.Settings(), false, std::time(nullptr), m_fnLaunch);
    if (e == zu::EUpdateCheck::NoUpdater) {
        MMessageBox box(fmt::sprintf("No updater is installed with this program (%s was not found), so nothing was "
                                     "checked. Updates come with your system's packages.",
                                     zu::UpdaterPath(*m_host.Settings())),
                        m_host.IsDark(), MB_OK | MB_ICONINFORMATION, m_host.HostWidget());
        box.DoSmall();
        return;
    }
    // Any result but a missing updater starts the poll, whereas OnStartup() polls only if a check
    // was really started.
    StartPolling();
}

void CUpdateNotice::OnStartup()
{
    if (!m_host.Settings()) {
        return;
    }
    if (zu::CheckForUpdates(*m_host.Settings(), true, std::time(nullptr), m_fnLaunch) == zu::EUpdateCheck::Started) {
        StartPolling();
    }
    // Done whatever the check returned, so an update already recorded in the state file shows
    // without waiting for a poll tick.
    UpdateUpdateButton();
}

// Requires UpdateButton() to be non-null. It only copies m_state's look, so m_state has to be
// changed before the call.
void CUpdateNotice::ApplyLook()
{
    FooButton* pButton = m_host.UpdateButton();
    const CUpdateButtonLook& look = m_state.Look();
    pButton->setVisible(look.bVisible);
    pButton->setEnabled(look.bVisible);
    pButton->SetPressed(false);
    pButton->SetMenuFrame(look.bFrame ? QColor(0x585955) : QColor());
    pButton->SetTextColor(QColor(look.crText));
    pButton->SetFaceColor(QColor(look.crFace));
    pButton->update();
}

void CUpdateNotice::UpdateUpdateButton()
{
    if (!m_host.Settings() || !m_host.UpdateButton()) {
        return;
    }
    CUpdateState st;
    // A state file that cannot be read counts as no offer, which hides the button.
    const bool bOffered = st.Read(DataFolder()) && st.IsOffered(DataFolder());
    const bool bBlink = m_state.Update(bOffered, m_host.IsMini(), m_host.IsDark());
    // A hidden button must not go on blinking. The timer is started again only when Update() asks
    // for it, after the new look is on the button.
    if (!m_state.Look().bVisible) {
        m_host.KillTimer(kTimerUpdateBlink);
    }
    ApplyLook();
    if (bBlink) {
        m_host.SetTimer(kTimerUpdateBlink, kUpdateBlinkMs);
    }
}

void CUpdateNotice::OnPollTick()
{
    m_host.KillTimer(kTimerUpdatePoll);
    UpdateUpdateButton();
    // From 60 the first tick leaves 59 and re-arms the timer; the 60th leaves 0 and does not,
    // which makes 60 reads. The first test keeps a stray tick from taking the count below zero.
    if (m_nUpdatePolls > 0 && --m_nUpdatePolls > 0) {
        m_host.SetTimer(kTimerUpdatePoll, kUpdatePollMs);
    }
}

void CUpdateNotice::OnBlinkTick()
{
    m_host.KillTimer(kTimerUpdateBlink);
    // isVisible() is also false while a parent widget is hidden, so blinking ends in that case
    // too.
    if (!m_host.Settings() || !m_host.UpdateButton() || !m_host.UpdateButton()->isVisible()) {
        m_state.Hide();
        return;
    }
    const bool bAgain = m_state.BlinkTick(m_host.IsDark());
    ApplyLook();
    if (bAgain) {
        m_host.SetTimer(kTimerUpdateBlink, kUpdateBlinkMs);
    }
}

void CUpdateNotice::StopUpdateBlink(bool bRestore)
{
    m_host.KillTimer(kTimerUpdateBlink);
    m_state.StopBlink(bRestore, m_host.IsDark());
    // Without bRestore the button keeps the colours it has at the moment.
    if (bRestore && m_host.UpdateButton()) {
        ApplyLook();
    }
}

void CUpdateNotice::ApplyTheme()
{
    if (m_host.UpdateButton() && m_state.Look().bVisible) {
        m_state.ApplyTheme(m_host.IsDark());
        ApplyLook();
    }
}

void CUpdateNotice::OnUpdateButton()
{
    if (!m_host.Settings()) {
        return;
    }
    const std::string sData = DataFolder();
    CUpdateState st;
    // The file may have changed since the button was shown, so the click acts on a fresh read. If
    // there is nothing left to apply or download, the button is just brought up to date.
    if (!st.Read(sData) || !(st.IsReady() || st.IsManualDownload())) {
        UpdateUpdateButton();
        return;
    }
    if (st.IsManualDownload()) {
        m_host.OpenUrl(st.m_sFallbackUrl.empty() ? CUpdateState::kDefaultFallbackUrl : st.m_sFallbackUrl);
        return;
    }
    // The state says ready, but the installer is not there. The file is switched to a manual
    // download and written before UpdateUpdateButton(), which reads it again; later clicks then go
    // straight to the download page.
    if (!st.IsOffered(sData)) {
        st.m_sStatus = "ManualDownload";
        st.m_sLastError = "Downloaded installer was not found when applying update";
        st.Write(sData);
        UpdateUpdateButton();
        m_host.OpenUrl(st.m_sFallbackUrl.empty() ? CUpdateState::kDefaultFallbackUrl : st.m_sFallbackUrl);
        return;
    }
    const std::string sQuestion = st.m_sRemoteVersion.empty()
                                      ? std::string("Apply this update and restart?")
                                      : fmt::sprintf("Apply %s %s and restart?", "Zu-Finder", st.m_sRemoteVersion);
    MMessageBox box(sQuestion, m_host.IsDark(), MB_YESNO | MB_ICONQUESTION, m_host.HostWidget());
    if (box.DoSmall() != IDYES) {
        return;
    }
    // The button goes away before the updater is launched, so it cannot be clicked a second time
    // meanwhile. After a successful launch the poll picks up what the updater writes to the state
    // file.
    m_host.KillTimer(kTimerUpdateBlink);
    m_state.Hide();
    ApplyLook();
    if (zu::ApplyReadyUpdate(*m_host.Settings(), m_fnLaunch)) {
        StartPolling();
    }
}
