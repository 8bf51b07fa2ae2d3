// The Update button and the update check.
#include "mainwnd/ui/CUpdateNotice.h"

#include "app/CAppSettings.h"
#include "app/CAppUpdate.h"
#include "app/CUpdateState.h"
#include "kit/FooButton.h"
#include "kit/MMessageBox.h"
#include "mainwnd/CMainTimers.h"
#include "mainwnd/ui/CDlgMain.h"
#include "mainwnd/ui/CMainCommands.h"

#include <fmt/printf.h>

#include <ctime>

using namespace zu::mainwnd;

CUpdateNotice::CUpdateNotice(CDlgMain& dlg) : m_dlg(dlg) {}

std::string CUpdateNotice::DataFolder() const
{
    return m_dlg.m_pSettings ? m_dlg.m_pSettings->m_sDBPath : std::string();
}

void CUpdateNotice::StartPolling()
{
    m_nUpdatePolls = kUpdatePolls;
    m_dlg.SetTimer(kTimerUpdatePoll, kUpdatePollMs);
}

void CUpdateNotice::OnCheckForUpdate()
{
    if (!m_dlg.m_pSettings) {
        return;
    }
    const zu::EUpdateCheck e = zu::CheckForUpdates(*m_dlg.m_pSettings, false, std::time(nullptr), m_fnLaunch);
    if (e == zu::EUpdateCheck::NoUpdater) {
        MMessageBox box(fmt::sprintf("No updater is installed with this program (%s was not found), so nothing was "
                                     "checked. Updates come with your system's packages.",
                                     zu::UpdaterPath(*m_dlg.m_pSettings)),
                        m_dlg.m_bDark, MB_OK | MB_ICONINFORMATION, &m_dlg);
        box.DoSmall();
        return;
    }
    StartPolling();
}

void CUpdateNotice::OnStartup()
{
    if (!m_dlg.m_pSettings) {
        return;
    }
    if (zu::CheckForUpdates(*m_dlg.m_pSettings, true, std::time(nullptr), m_fnLaunch) == zu::EUpdateCheck::Started) {
        StartPolling();
    }
    UpdateUpdateButton();
}

void CUpdateNotice::ApplyLook()
{
    FooButton* pButton = m_dlg.m_pBtnUpdate;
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
    if (!m_dlg.m_pSettings || !m_dlg.m_pBtnUpdate) {
        return;
    }
    CUpdateState st;
    const bool bOffered = st.Read(DataFolder()) && st.IsOffered(DataFolder());
    const bool bBlink = m_state.Update(bOffered, m_dlg.m_bMini, m_dlg.m_bDark);
    if (!m_state.Look().bVisible) {
        m_dlg.KillTimer(kTimerUpdateBlink);
    }
    ApplyLook();
    if (bBlink) {
        m_dlg.SetTimer(kTimerUpdateBlink, kUpdateBlinkMs);
    }
}

void CUpdateNotice::OnPollTick()
{
    m_dlg.KillTimer(kTimerUpdatePoll);
    UpdateUpdateButton();
    if (m_nUpdatePolls > 0 && --m_nUpdatePolls > 0) {
        m_dlg.SetTimer(kTimerUpdatePoll, kUpdatePollMs);
    }
}

void CUpdateNotice::OnBlinkTick()
{
    m_dlg.KillTimer(kTimerUpdateBlink);
    if (!m_dlg.m_pSettings || !m_dlg.m_pBtnUpdate || !m_dlg.m_pBtnUpdate->isVisible()) {
        m_state.Hide();
        return;
    }
    const bool bAgain = m_state.BlinkTick(m_dlg.m_bDark);
    ApplyLook();
    if (bAgain) {
        m_dlg.SetTimer(kTimerUpdateBlink, kUpdateBlinkMs);
    }
}

void CUpdateNotice::StopUpdateBlink(bool bRestore)
{
    m_dlg.KillTimer(kTimerUpdateBlink);
    m_state.StopBlink(bRestore, m_dlg.m_bDark);
    if (bRestore && m_dlg.m_pBtnUpdate) {
        ApplyLook();
    }
}

void CUpdateNotice::ApplyTheme()
{
    if (m_dlg.m_pBtnUpdate && m_state.Look().bVisible) {
        m_state.ApplyTheme(m_dlg.m_bDark);
        ApplyLook();
    }
}

void CUpdateNotice::OnUpdateButton()
{
    if (!m_dlg.m_pSettings) {
        return;
    }
    const std::string sData = DataFolder();
    CUpdateState st;
    if (!st.Read(sData) || !(st.IsReady() || st.IsManualDownload())) {
        UpdateUpdateButton();
        return;
    }
    if (st.IsManualDownload()) {
        m_dlg.m_pCommands->OpenUrl(st.m_sFallbackUrl.empty() ? CUpdateState::kDefaultFallbackUrl : st.m_sFallbackUrl);
        return;
    }
    if (!st.IsOffered(sData)) {
        st.m_sStatus = "ManualDownload";
        st.m_sLastError = "Downloaded installer was not found when applying update";
        st.Write(sData);
        UpdateUpdateButton();
        m_dlg.m_pCommands->OpenUrl(st.m_sFallbackUrl.empty() ? CUpdateState::kDefaultFallbackUrl : st.m_sFallbackUrl);
        return;
    }
    const std::string sQuestion = st.m_sRemoteVersion.empty()
                                      ? std::string("Apply this update and restart?")
                                      : fmt::sprintf("Apply %s %s and restart?", "Zu-Finder", st.m_sRemoteVersion);
    MMessageBox box(sQuestion, m_dlg.m_bDark, MB_YESNO | MB_ICONQUESTION, &m_dlg);
    if (box.DoSmall() != IDYES) {
        return;
    }
    m_dlg.KillTimer(kTimerUpdateBlink);
    m_state.Hide();
    ApplyLook();
    if (zu::ApplyReadyUpdate(*m_dlg.m_pSettings, m_fnLaunch)) {
        StartPolling();
    }
}
