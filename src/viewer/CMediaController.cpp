// Media playback's state: the host over its player and the controller of the panel's media controls.
#include "viewer/CMediaController.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

// Turns the user's actions and the timer's ticks into calls on a player backend, and keeps the
// flags and the view that the panel shows. CMediaController passes each action to CMediaHost,
// which drives the backend and records what is open, paused or muted; UpdateIcons then copies that
// state into the view. OnTimer polls the position and also feeds in the volume slider. The flag
// reopenOnPlay links three calls: OnViewerCleared sets it, OpenForLoad then stops the file it has
// just opened, and OnPlayPause opens that file again and drops the flag.
CMediaHost::CMediaHost(std::unique_ptr<IMediaBackend> pBackend) : m_pBackend(std::move(pBackend)) {}

bool CMediaHost::Open(const std::string& sPath)
{
    // Stored before the attempt, so the path is kept even when opening fails. When OnPlayPause
    // reopens, sPath is filePath itself, and the self-assignment leaves it unchanged.
    filePath = sPath;
    lastError.clear();
    if (isOpen) {
        // A new file replaces the last one without an end notice for it.
        stoppedByHost = true;
        m_pBackend->Stop();
        isOpen = false;
    }
    if (!m_pBackend->Open(sPath)) {
        return false;
    }
    durationSec = static_cast<int>(m_pBackend->DurationMs() / 1000);
    stoppedByHost = false;
    // Must come before SetVolume, which would otherwise send 0 for a file opened while the last
    // one was muted.
    muted = false;
    SetVolume(volume);
    isOpen = true;
    paused = false;
    return isOpen;
}

void CMediaHost::Stop()
{
    if (!isOpen) {
        return;
    }
    // The flags change before the backend is called, so an end notice raised during its Stop
    // already makes OnEnded return false.
    isOpen = false;
    paused = true;
    stoppedByHost = true;
    m_pBackend->Stop();
    durationSec = 0;
}

void CMediaHost::SetVolume(int nVolume)
{
    volume = std::clamp(nVolume, 0, 1000);
    m_pBackend->SetVolume(muted ? 0 : volume);
}

void CMediaHost::SetMuted(bool bMuted)
{
    muted = bMuted;
    m_pBackend->SetVolume(muted ? 0 : volume);
}

void CMediaHost::Play()
{
    if (isOpen) {
        m_pBackend->Play();
        paused = false;
        stoppedByHost = false;
    }
}

void CMediaHost::Pause()
{
    if (isOpen) {
        m_pBackend->Pause();
        paused = true;
    }
}

void CMediaHost::Seek(int64_t nMs)
{
    if (isOpen) {
        m_pBackend->Seek(nMs);
    }
}

bool CMediaHost::OnEnded()
{
    // After a natural end isOpen stays true and only paused is set, so Play can still be called on
    // the same file.
    if (stoppedByHost || !isOpen) {
        return false;
    }
    paused = true;
    return true;
}

void CMediaHost::OnError(const std::string& sMessage)
{
    lastError = sMessage;
    // Does nothing when no file is open, but lastError is kept either way until the next Open
    // clears it.
    Stop();
}

int CMediaHost::DurationSec()
{
    // A file shorter than one second also rounds down to 0 and is therefore asked for again on
    // each call.
    if (isOpen && durationSec <= 0) {
        durationSec = static_cast<int>(m_pBackend->DurationMs() / 1000);
    }
    return durationSec;
}

double CMediaHost::PositionSec() const
{
    return isOpen ? static_cast<double>(m_pBackend->PositionMs()) / 1000.0 : 0.0;
}

CMediaController::CMediaController(std::unique_ptr<IMediaBackend> pBackend) : m_host(std::move(pBackend)) {}

std::string CMediaController::DurationText(int nTotalSec, double dPositionSec)
{
    if (nTotalSec <= 0) {
        return "0:00 / 0:00";
    }
    // For a total of 200 and a position of 75.5, 124.5 is cut to 124 and the text is "3:20 /
    // 2:04". A position past the end gives a negative rest, which the next test turns into 0.
    double dRemain = std::trunc(nTotalSec - dPositionSec);
    if (dRemain < 1) {
        dRemain = 0;
    }
    const int nRemain = static_cast<int>(dRemain);
    return fmt::format("{}:{:02} / {}:{:02}", nTotalSec / 60, nTotalSec % 60, nRemain / 60, nRemain % 60);
}

void CMediaController::UpdateIcons()
{
    m_view.bPlayIcon = m_host.paused || !m_host.isOpen;
    m_view.bMuteIcon = m_host.muted;
}

bool CMediaController::OpenForLoad(const std::string& sPath, bool* pbStartTimer)
{
    *pbStartTimer = false;
    m_view.nPosition = 0;
    if (!m_host.Open(sPath)) {
        UpdateIcons();
        return false;
    }
    // Stop leaves filePath in place, which is what OnPlayPause reopens; the flag stays set until
    // then.
    if (m_host.reopenOnPlay) {
        // After a clear the file waits for Play / Pause.
        m_host.Stop();
    } else {
        *pbStartTimer = true;
    }
    UpdateIcons();
    return true;
}

bool CMediaController::OnPlayPause()
{
    bool bTimer = false;
    if (m_host.reopenOnPlay) {
        bTimer = m_host.Open(m_host.filePath);
    } else if (m_host.isOpen) {
        if (m_host.paused) {
            m_host.Play();
        } else {
            m_host.Pause();
        }
        bTimer = true;
    }
    // Dropped even if the reopening failed; a further press then finds nothing open and returns
    // false.
    m_host.reopenOnPlay = false;
    UpdateIcons();
    return bTimer;
}

void CMediaController::OnMute()
{
    m_host.SetMuted(!m_host.muted);
    UpdateIcons();
}

void CMediaController::OnPositionSlider(int nPos)
{
    if (m_host.isOpen) {
        const int nTotal = m_host.DurationSec();
        // sliderRange is a double, so the division keeps its fraction: nPos 2500000 of 10000000
        // with a total of 200 gives 50 seconds. While the length is unknown the result is 0.
        const double dSec = std::clamp(nPos / CMediaHost::sliderRange * nTotal, 0.0, static_cast<double>(nTotal));
        m_host.Seek(static_cast<int64_t>(dSec * 1000));
        m_host.Play();
    }
    m_view.nPosition = nPos;
    UpdateIcons();
}

void CMediaController::OnVolumeSlider(int nVolume)
{
    // OnTimer passes the slider's value on every tick; without this test the next tick would undo
    // a mute.
    if (nVolume == m_nLastVolume) {
        return;
    }
    m_nLastVolume = nVolume;
    // Cleared first so that SetVolume sends the new volume and not 0.
    m_host.muted = false;
    m_host.SetVolume(nVolume);
    UpdateIcons();
}

bool CMediaController::OnTimer(bool bDragging, int nVolumeSlider)
{
    if (!m_host.isOpen) {
        return false;
    }
    const int nTotal = m_host.DurationSec();
    const double dPos = m_host.PositionSec();
    m_view.sDuration = DurationText(nTotal, dPos);
    if (!bDragging) {
        double dValue = nTotal > 0 ? dPos / nTotal * CMediaHost::sliderRange : 0.0;
        if (dValue < 0.001) {
            dValue = 0;
        }
        m_view.nPosition = static_cast<int>(std::min(dValue, CMediaHost::sliderRange));
    }
    OnVolumeSlider(nVolumeSlider);
    return true;
}

void CMediaController::OnViewerCleared()
{
    m_host.Stop();
    m_host.reopenOnPlay = true;
    m_view.nPosition = 0;
    UpdateIcons();
}
