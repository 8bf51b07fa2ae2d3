// The viewer's media playback: the picture area of a video (the media host, control 1262), and the row of
// media controls along the bottom: Previous AV File (1266), Play / Pause (1264), Next AV File (1265),
// Mute (1270), the position slider (1267), the volume slider (1269) and the duration label (1271). The
// state is CMediaController's; the player is Qt Multimedia, made when the first file plays. A timer
// polls the progress every 48 ms while a file is open.
//
// The end of a file and the previous / next buttons ask the viewer's owner for another audio or video
// result (WMU_VIEWER_NEXTFILE with lParam 1). The media keys (play / pause, next, previous) work while the
// viewer has the focus.
//
// Threading: the UI thread.
#pragma once

#include "viewer/CMediaController.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class CFileViewer;
class QImage;
class QLabel;
class QSlider;
class QTimer;
class QToolButton;

class CMediaPanel : public QObject
{
    Q_OBJECT

public:
    // Makes the player for the panel; tests give a stub (the default is Qt Multimedia).
    using FnBackend = std::function<std::unique_ptr<IMediaBackend>(CMediaPanel& panel)>;
    static void SetBackendFactory(FnBackend fn);

    // Makes the video's picture area and the row of controls as children of the viewer, which lays them
    // out (VideoArea, Row).
    explicit CMediaPanel(CFileViewer& viewer);
    ~CMediaPanel() override;

    // A load shows sPath: opens and plays it (stopped after a clear until Play / Pause). False when it
    // cannot be opened.
    bool OpenForLoad(const std::string& sPath);
    // Shows or hides the controls; the picture area only for a video.
    void ShowMediaControls(bool bShow, bool bAudio);
    // Another file, a clear or the viewer's end stops what plays; a clear also makes the next file wait.
    void StopForLoad();
    void OnViewerCleared();
    bool Shown() const { return m_bShown; }
    void ApplyTheme(bool bDark);
    // A media key while the viewer has the focus; true when it was one.
    bool OnMediaKey(int nKey);

    // The player's reports (the backend calls them).
    void OnPlayerEnded();
    void OnPlayerError(const std::string& sMessage);
    // The playing file's embedded cover picture, when its metadata holds one.
    void OnPlayerCoverArt(const QImage& image);

    CMediaController& Controller() { return *m_pController; }
    QWidget* VideoArea() const { return m_pView; }
    QWidget* Row() const { return m_pRow; }
    QSlider* PositionSlider() const { return m_pPosition; }
    QSlider* VolumeSlider() const { return m_pVolume; }
    QLabel* DurationLabel() const { return m_pDuration; }
    bool TimerRuns() const;
    // One progress tick, as the timer runs it.
    void OnTimer();

private:
    void OnPlayPause();
    void OnMute();
    void ShowView();
    void StartTimer();
    void PostNext(bool bNext);

    CFileViewer& m_viewer;
    QWidget* m_pView = nullptr; // a QVideoWidget
    QToolButton* m_pPrev = nullptr;
    QToolButton* m_pPlay = nullptr;
    QToolButton* m_pNext = nullptr;
    QToolButton* m_pMute = nullptr;
    QSlider* m_pPosition = nullptr;
    QSlider* m_pVolume = nullptr;
    QLabel* m_pDuration = nullptr;
    QWidget* m_pRow = nullptr;
    QTimer* m_pTimer = nullptr;
    std::unique_ptr<CMediaController> m_pController;
    bool m_bShown = false;
    bool m_bDark = true;
};
