// Media playback's state, without a window: the media host (what is open, paused, muted, the volume and
// the length) over a player backend, and the controller that ties it to the position and volume sliders,
// the Play / Pause and Mute buttons and the duration label. The panel's widgets (viewer/ui/CMediaPanel.h)
// hand the controller what the user did and show what it returns; the backend is Qt Multimedia in the
// program and a stub in the tests.
//
// The life of a file: Open plays it at once, Play / Pause toggles, a seek on the position slider plays on
// from there, the end of the file asks the owner for the next audio or video result (unless the host
// stopped it itself), Stop closes it. After the viewer was cleared (SetReopenOnPlay) the next file opened
// is stopped at once; Play / Pause then opens and plays it, and later files play at once again.
//
// Threading: the UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// What the host needs of a player. Positions and lengths are in milliseconds; volume 0 .. 1000.
class IMediaBackend
{
public:
    virtual ~IMediaBackend() = default;
    // Loads sPath and starts playing it; false when the file cannot be opened at all (a player that finds
    // out later calls the host's OnError).
    virtual bool Open(const std::string& sPath) = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    // Stops and closes the file.
    virtual void Stop() = 0;
    virtual void Seek(int64_t nMs) = 0;
    // 0 while not known yet.
    virtual int64_t DurationMs() const = 0;
    virtual int64_t PositionMs() const = 0;
    virtual void SetVolume(int nVolume) = 0;
};

class CMediaHost
{
public:
    static constexpr double sliderRange = 10000000; // the position slider's range, 0 .. sliderRange

    explicit CMediaHost(std::unique_ptr<IMediaBackend> pBackend);

    // Opens sPath and plays it (remembered as filePath); false when it cannot be opened.
    bool Open(const std::string& sPath);
    // Closes what is open; the end notice is not sent for it.
    void Stop();
    // The volume 0 .. 1000, kept and applied.
    void SetVolume(int nVolume);
    // Output 0 while muted; the volume stays to be restored.
    void SetMuted(bool bMuted);
    void Play();
    void Pause();
    void Seek(int64_t nMs);
    // The player reached the file's end. True when the owner is to be asked for the next file (not after
    // the host's own Stop).
    bool OnEnded();
    // The player could not play the file: it is closed; lastError keeps the reason.
    void OnError(const std::string& sMessage);

    // The length in whole seconds, read again from the player while it is not known.
    int DurationSec();
    double PositionSec() const;

    bool reopenOnPlay = false; // the viewer was cleared: the next Open is stopped at once, Play / Pause reopens
    bool isOpen = false;
    bool paused = false;
    bool stoppedByHost = false;
    bool muted = false;
    int volume = 1000;
    int durationSec = 0;
    std::string filePath;
    std::string lastError;

private:
    std::unique_ptr<IMediaBackend> m_pBackend;
};

// What the panel shows; the controller fills it.
struct CMediaView
{
    std::string sDuration = "0:00"; // the duration label
    int nPosition = 0;              // the position slider, 0 .. sliderRange
    bool bPlayIcon = true;          // Play / Pause shows "play" (paused or stopped), else "pause"
    bool bMuteIcon = false;         // Mute shows "muted"
};

class CMediaController
{
public:
    explicit CMediaController(std::unique_ptr<IMediaBackend> pBackend);

    CMediaHost& Host() { return m_host; }
    const CMediaView& View() const { return m_view; }

    // The load opened nothing yet: opens sPath and runs the start-up (stopped at once after a clear).
    // False when it cannot be opened. *pbStartTimer tells whether the progress timer is to run.
    bool OpenForLoad(const std::string& sPath, bool* pbStartTimer);
    // Play / Pause: reopens after a clear, else toggles. True when the progress timer is to run.
    bool OnPlayPause();
    void OnMute();
    // The user moved the position slider to nPos (0 .. sliderRange): seek there and play.
    void OnPositionSlider(int nPos);
    // The volume slider's value; a changed value unmutes and applies.
    void OnVolumeSlider(int nVolume);
    // A progress tick: the label's text and the slider's value (left alone while bDragging); then the
    // volume slider as OnVolumeSlider. False while nothing is open.
    bool OnTimer(bool bDragging, int nVolumeSlider);
    // The viewer was cleared or closed: stop, and stop the next file opened until Play / Pause.
    void OnViewerCleared();

    // "%d:%02d / %d:%02d": the total, then what remains (0:00 below one second).
    static std::string DurationText(int nTotalSec, double dPositionSec);

private:
    void UpdateIcons();

    CMediaHost m_host;
    CMediaView m_view;
    int m_nLastVolume = 1000;
};
