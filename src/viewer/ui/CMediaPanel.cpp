// The viewer's media playback over Qt Multimedia.
#include "viewer/ui/CMediaPanel.h"

#include "kit/CTheme.h"
#include "kit/MDialog.h"
#include "viewer/ZuViewerTypes.h"
#include "viewer/ui/CFileViewer.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QPainter>
#include <QPixmap>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVideoWidget>

#include <filesystem>

namespace {

// Runs the viewer's media playback: the widgets' handlers call the controller, the controller
// works through a backend made at construction, and ShowView then copies the controller's view
// state into the widgets. The Qt backend makes its player only on first use and reports ends,
// errors and cover art back through the panel's OnPlayer methods. The timer calls OnTimer for
// progress until the controller says that no more ticks are needed. Whatever changes the
// controller's state must be followed by ShowView, or the icons, the position and the duration go
// stale. The factory slot below is read once per panel, so it must be filled before the panel is
// constructed.
CMediaPanel::FnBackend& BackendFactory()
{
    static CMediaPanel::FnBackend s_fn;
    return s_fn;
}

// Qt Multimedia's player, made at the first file; its video goes to the panel's picture area.
class CQtMediaBackend : public IMediaBackend
{
public:
    CQtMediaBackend(CMediaPanel& panel, QVideoWidget* pView) : m_panel(panel), m_pView(pView) {}

    // True means only that the path is a regular file and that playback was requested. The player
    // loads the source asynchronously, so a file it cannot decode fails later, through
    // errorOccurred. The error_code overload keeps a missing or unreadable path from throwing, and
    // such a path returns before the current source is touched.
    bool Open(const std::string& sPath) override
    {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(sPath, ec)) {
            return false;
        }
        Make();
        m_pPlayer->setSource(QUrl::fromLocalFile(QString::fromStdString(sPath)));
        m_pPlayer->play();
        return true;
    }
    // The comma runs Make to its end before the player is used, so this also works before the
    // first Open.
    void Play() override { Make(), m_pPlayer->play(); }
    void Pause() override { Make(), m_pPlayer->pause(); }
    // Does not make a player just to stop it. The empty source makes an existing player let go of
    // the file, which stop alone does not do.
    void Stop() override
    {
        if (m_pPlayer) {
            m_pPlayer->stop();
            m_pPlayer->setSource(QUrl());
        }
    }
    void Seek(int64_t nMs) override { Make(), m_pPlayer->setPosition(nMs); }
    int64_t DurationMs() const override { return m_pPlayer ? m_pPlayer->duration() : 0; }
    int64_t PositionMs() const override { return m_pPlayer ? m_pPlayer->position() : 0; }
    void SetVolume(int nVolume) override
    {
        Make();
        // Maps the range 0 to 1000 onto Qt's 0.0 to 1.0; 250 gives 0.25.
        m_pAudio->setVolume(static_cast<float>(nVolume) / 1000.0f);
    }

private:
    // Every call after the first returns at once, so the signals are connected only once. The
    // panel is the connections' context object, so the handlers run on its thread and are
    // disconnected when it is destroyed.
    void Make()
    {
        if (m_pPlayer) {
            return;
        }
        m_pPlayer = std::make_unique<QMediaPlayer>();
        m_pAudio = std::make_unique<QAudioOutput>();
        m_pPlayer->setAudioOutput(m_pAudio.get());
        m_pPlayer->setVideoOutput(m_pView);
        QObject::connect(m_pPlayer.get(), &QMediaPlayer::mediaStatusChanged, &m_panel,
                         [this](QMediaPlayer::MediaStatus n) {
                             if (n == QMediaPlayer::EndOfMedia) {
                                 m_panel.OnPlayerEnded();
                             }
                         });
        QObject::connect(m_pPlayer.get(), &QMediaPlayer::errorOccurred, &m_panel,
                         [this](QMediaPlayer::Error, const QString& s) { m_panel.OnPlayerError(s.toStdString()); });
        // A cover embedded in the file (ID3, Vorbis comment, MP4 atom) comes with the metadata.
        QObject::connect(m_pPlayer.get(), &QMediaPlayer::metaDataChanged, &m_panel, [this] {
            const QMediaMetaData meta = m_pPlayer->metaData();
            // The full cover is preferred and the thumbnail is the fallback. Metadata can change
            // several times for one file; a change without a picture reports nothing, so it does
            // not take away art already shown.
            QImage image = meta.value(QMediaMetaData::CoverArtImage).value<QImage>();
            if (image.isNull()) {
                image = meta.value(QMediaMetaData::ThumbnailImage).value<QImage>();
            }
            if (!image.isNull()) {
                m_panel.OnPlayerCoverArt(image);
            }
        });
    }

    CMediaPanel& m_panel;
    QVideoWidget* m_pView;
    // Declared before the player and so destroyed after it, because the player holds a plain
    // pointer to this output.
    std::unique_ptr<QAudioOutput> m_pAudio;
    std::unique_ptr<QMediaPlayer> m_pPlayer;
};

enum EGlyph
{
    kGlyphPrev,
    kGlyphPlay,
    kGlyphPause,
    kGlyphNext,
    kGlyphVolume,
    kGlyphMuted,
};

// The media buttons' images, drawn in the theme's glyph colour so they read on both backgrounds.
QIcon MediaGlyph(EGlyph nGlyph, bool bDark)
{
    const qreal dRatio = 2.0;
    // The pixmap is 32 by 32 device pixels with a ratio of 2, so all drawing below uses a 16 by 16
    // coordinate space and stays sharp on dense screens.
    QPixmap pm(QSize(16, 16) * dRatio);
    pm.setDevicePixelRatio(dRatio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor cr = CTheme::Color(CTheme::kGlyph, bDark);
    p.setPen(Qt::NoPen);
    p.setBrush(cr);
    // x0 is the upright edge and x1 the tip, so their order sets the direction: (13, 5) points
    // left and (4, 13) points right.
    auto triangle = [&](qreal x0, qreal x1) {
        const QPointF pts[3] = {{x0, 3}, {x1, 8}, {x0, 13}};
        p.drawPolygon(pts, 3);
    };
    switch (nGlyph) {
    case kGlyphPrev:
        p.drawRect(QRectF(3, 3, 2, 10));
        triangle(13, 5);
        break;
    case kGlyphPlay:
        triangle(4, 13);
        break;
    case kGlyphPause:
        p.drawRect(QRectF(4, 3, 3, 10));
        p.drawRect(QRectF(9, 3, 3, 10));
        break;
    case kGlyphNext:
        triangle(3, 11);
        p.drawRect(QRectF(11, 3, 2, 10));
        break;
    case kGlyphVolume:
    case kGlyphMuted: {
        const QPointF pts[6] = {{2, 6}, {5, 6}, {9, 2.5}, {9, 13.5}, {5, 10}, {2, 10}};
        p.drawPolygon(pts, 6);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(cr, 1.4, Qt::SolidLine, Qt::RoundCap));
        if (nGlyph == kGlyphVolume) {
            // Qt counts arc angles in sixteenths of a degree. Starting at -60 and spanning 120
            // degrees centres the arc on the right-hand side, as a wave leaving the speaker.
            p.drawArc(QRectF(7, 5, 5, 6), -60 * 16, 120 * 16);
            p.drawArc(QRectF(7, 3, 8, 10), -60 * 16, 120 * 16);
        } else {
            p.drawLine(QPointF(11, 6), QPointF(15, 10));
            p.drawLine(QPointF(15, 6), QPointF(11, 10));
        }
        break;
    }
    }
    return QIcon(pm);
}

} // namespace

// Affects only panels constructed afterwards; an empty function brings back the Qt backend.
void CMediaPanel::SetBackendFactory(FnBackend fn)
{
    BackendFactory() = std::move(fn);
}

CMediaPanel::CMediaPanel(CFileViewer& viewer) : QObject(&viewer), m_viewer(viewer)
{
    auto* pVideo = new QVideoWidget(&viewer);
    m_pView = pVideo;
    viewer.SetCtrlId(m_pView, 1262, "MediaHost");
    // The factory runs while the row, the sliders, the timer and the controller pointer are still
    // null, so a backend must not report to the panel while it is being made.
    m_pController = std::make_unique<CMediaController>(
        BackendFactory() ? BackendFactory()(*this) : std::make_unique<CQtMediaBackend>(*this, pVideo));

    m_pRow = new QWidget(&viewer);
    m_pRow->setObjectName("MediaRow");
    auto* pRow = new QHBoxLayout(m_pRow);
    pRow->setContentsMargins(2, 0, 2, 0);
    // Adds each button to the layout at once, so the order of the calls is the order from left to
    // right. Without a focus policy a click leaves the keyboard focus where it was.
    auto button = [&](int nId, EGlyph nGlyph, const char* pszTip, const char* pszName) {
        auto* b = new QToolButton(m_pRow);
        b->setIcon(MediaGlyph(nGlyph, m_bDark));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        viewer.SetCtrlId(b, nId, pszName);
        viewer.AddToolTip(b, pszTip);
        pRow->addWidget(b);
        return b;
    };
    m_pPrev = button(1266, kGlyphPrev, "Previous AV File", "BtnPrevAV");
    m_pPlay = button(1264, kGlyphPause, "Play / Pause", "BtnPlayPause");
    m_pNext = button(1265, kGlyphNext, "Next AV File", "BtnNextAV");
    m_pPosition = new QSlider(Qt::Horizontal, m_pRow);
    m_pPosition->setRange(0, static_cast<int>(CMediaHost::sliderRange));
    m_pPosition->setPageStep(static_cast<int>(CMediaHost::sliderRange / 20));
    m_pPosition->setFocusPolicy(Qt::NoFocus);
    viewer.SetCtrlId(m_pPosition, 1267, "MediaPosition");
    pRow->addWidget(m_pPosition, 1);
    m_pDuration = new QLabel("0:00", m_pRow);
    // Reserves room for a long time text, so the position slider beside it does not change width
    // as the digits change.
    m_pDuration->setMinimumWidth(m_pDuration->fontMetrics().horizontalAdvance("00:00 / 00:00") + 8);
    m_pDuration->setAlignment(Qt::AlignCenter);
    viewer.SetCtrlId(m_pDuration, 1271, "MediaDuration");
    pRow->addWidget(m_pDuration);
    m_pMute = button(1270, kGlyphVolume, "Mute", "BtnMute");
    m_pVolume = new QSlider(Qt::Horizontal, m_pRow);
    m_pVolume->setRange(0, 1000);
    // Set before valueChanged is connected, so this start value does not reach the controller.
    m_pVolume->setValue(1000);
    m_pVolume->setFixedWidth(90);
    m_pVolume->setFocusPolicy(Qt::NoFocus);
    viewer.SetCtrlId(m_pVolume, 1269, "MediaVolume");
    viewer.AddToolTip(m_pVolume, "Volume");
    pRow->addWidget(m_pVolume);

    connect(m_pPrev, &QToolButton::clicked, this, [this] { PostNext(false); });
    connect(m_pNext, &QToolButton::clicked, this, [this] { PostNext(true); });
    connect(m_pPlay, &QToolButton::clicked, this, [this] { OnPlayPause(); });
    connect(m_pMute, &QToolButton::clicked, this, [this] { OnMute(); });
    // A click, a page step or the end of a drag seeks; the timer leaves the slider alone while it is held.
    connect(m_pPosition, &QSlider::sliderReleased, this, [this] {
        m_pController->OnPositionSlider(m_pPosition->value());
        ShowView();
    });
    connect(m_pPosition, &QSlider::actionTriggered, this, [this](int nAction) {
        // A drag sends SliderMove again and again; it is skipped here so that a drag seeks once,
        // on release.
        if (nAction != QAbstractSlider::SliderMove && nAction != QAbstractSlider::SliderNoAction) {
            // Qt emits actionTriggered before the slider's value is updated. The zero timer waits
            // for the event loop, when value() holds the new position; read directly, it would
            // seek to the old one.
            QTimer::singleShot(0, this, [this] {
                m_pController->OnPositionSlider(m_pPosition->value());
                ShowView();
            });
        }
    });
    connect(m_pVolume, &QSlider::valueChanged, this, [this](int n) {
        m_pController->OnVolumeSlider(n);
        ShowView();
    });

    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(48);
    connect(m_pTimer, &QTimer::timeout, this, [this] { OnTimer(); });
    m_pView->hide();
    m_pRow->hide();
}

CMediaPanel::~CMediaPanel() = default;

bool CMediaPanel::TimerRuns() const
{
    return m_pTimer->isActive();
}

void CMediaPanel::StartTimer()
{
    if (!m_pTimer->isActive()) {
        m_pTimer->start();
    }
}

void CMediaPanel::ShowView()
{
    const CMediaView& v = m_pController->View();
    m_pDuration->setText(QString::fromStdString(v.sDuration));
    // Writing to a held handle would pull it back to the playing position on each tick.
    if (!m_pPosition->isSliderDown() && m_pPosition->value() != v.nPosition) {
        const QSignalBlocker block(m_pPosition);
        m_pPosition->setValue(v.nPosition);
    }
    m_pPlay->setIcon(MediaGlyph(v.bPlayIcon ? kGlyphPlay : kGlyphPause, m_bDark));
    m_pPlay->setToolTip(v.bPlayIcon ? "Play" : "Pause");
    m_pMute->setIcon(MediaGlyph(v.bMuteIcon ? kGlyphMuted : kGlyphVolume, m_bDark));
    m_pMute->setToolTip(v.bMuteIcon ? "Unmute" : "Mute");
}

// The timer follows the controller's bTimer and not the return value, and it is stopped explicitly
// so that polling for an earlier file does not carry on.
bool CMediaPanel::OpenForLoad(const std::string& sPath)
{
    bool bTimer = false;
    const bool bOk = m_pController->OpenForLoad(sPath, &bTimer);
    if (bTimer) {
        StartTimer();
    } else {
        m_pTimer->stop();
    }
    m_pController->Host().durationSec = m_pController->Host().DurationSec();
    ShowView();
    return bOk;
}

void CMediaPanel::ShowMediaControls(bool bShow, bool bAudio)
{
    // Set on every call, since an audio file can follow a video while the row stays shown.
    m_pView->setVisible(bShow && !bAudio);
    if (bShow != m_bShown) {
        m_bShown = bShow;
        m_pRow->setVisible(bShow);
    }
    if (bShow) {
        const QSignalBlocker block(m_pPosition);
        m_pPosition->setValue(0);
    } else {
        // Ends only the polling; hiding the controls does not itself stop the player.
        m_pTimer->stop();
    }
    ShowView();
}

// The widgets are not refreshed here and keep their last state until the next ShowView.
void CMediaPanel::StopForLoad()
{
    m_pController->Host().Stop();
    m_pTimer->stop();
}

void CMediaPanel::OnViewerCleared()
{
    // The controller goes first, so that the ShowView at the end of ShowMediaControls shows the
    // cleared state.
    m_pController->OnViewerCleared();
    m_pTimer->stop();
    ShowMediaControls(false, false);
}

void CMediaPanel::OnPlayPause()
{
    // A false result leaves a running timer alone; OnTimer stops it when the controller no longer
    // needs it.
    if (m_pController->OnPlayPause()) {
        StartTimer();
    }
    ShowView();
}

void CMediaPanel::OnMute()
{
    m_pController->OnMute();
    ShowView();
}

void CMediaPanel::OnTimer()
{
    // ShowView runs even when the timer has just been stopped, so the final state still reaches
    // the widgets.
    if (!m_pController->OnTimer(m_pPosition->isSliderDown(), m_pVolume->value())) {
        m_pTimer->stop();
    }
    ShowView();
}

void CMediaPanel::PostNext(bool bNext)
{
    // Without an owner to notify, the request is dropped.
    if (m_viewer.m_pNotify != nullptr) {
        MDialog::PostMessage(m_viewer.m_pNotify, WMU_VIEWER_NEXTFILE, bNext ? 1 : 0, 1);
    }
}

void CMediaPanel::OnPlayerEnded()
{
    // The host decides whether this end counts; if not, nothing is refreshed or posted. The
    // message goes to the viewer itself, unlike that of PostNext.
    if (m_pController->Host().OnEnded()) {
        ShowView();
        MDialog::PostMessage(&m_viewer, WMU_MEDIA_ENDED, 0, 0);
    }
}

void CMediaPanel::OnPlayerCoverArt(const QImage& image)
{
    m_viewer.ShowEmbeddedArt(image);
}

void CMediaPanel::OnPlayerError(const std::string& sMessage)
{
    // The host takes the error before ShowView, so the controls show the state after the failure.
    m_pController->Host().OnError(sMessage);
    m_pTimer->stop();
    ShowView();
    m_viewer.SetStatusLabel("The file could not be played: " + sMessage);
}

bool CMediaPanel::OnMediaKey(int nKey)
{
    // With the controls hidden the key is left to the caller. While they are shown, next and
    // previous count as handled even when PostNext has nobody to notify.
    if (!m_bShown) {
        return false;
    }
    switch (nKey) {
    case Qt::Key_MediaTogglePlayPause:
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaPause:
        OnPlayPause();
        return true;
    case Qt::Key_MediaNext:
        PostNext(true);
        return true;
    case Qt::Key_MediaPrevious:
        PostNext(false);
        return true;
    default:
        return false;
    }
}

void CMediaPanel::ApplyTheme(bool bDark)
{
    // Must be set before ShowView, which picks the colour of the play and mute icons by it.
    m_bDark = bDark;
    // The sliders' groove, filled part and handle from the theme's colours.
    const QString sCss = QString("QSlider::groove:horizontal { height: 4px; background: %1; border-radius: 2px; }"
                                 "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
                                 "QSlider::handle:horizontal { width: 10px; margin: -5px 0; border-radius: 5px;"
                                 " background: %3; border: 1px solid %4; }"
                                 "QSlider::sub-page:horizontal:disabled { background: %1; }")
                             .arg(CTheme::Css(CTheme::kFrame, bDark), CTheme::Css(CTheme::kAccent, bDark),
                                  CTheme::Css(CTheme::kFore, bDark), CTheme::Css(CTheme::kFrame, bDark));
    // In the sheet, the -5px margin lets the handle stand out on both sides of the 4px groove,
    // 14px in all. %1 is used twice, so a disabled slider's filled part takes the groove's colour
    // and disappears.
    m_pPosition->setStyleSheet(sCss);
    m_pVolume->setStyleSheet(sCss);
    // ShowView redraws only the play and mute icons, so these two must be redrawn here.
    m_pPrev->setIcon(MediaGlyph(kGlyphPrev, bDark));
    m_pNext->setIcon(MediaGlyph(kGlyphNext, bDark));
    // A video's picture area is black in both themes, as players have it.
    QPalette pal = m_pView->palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 0));
    m_pView->setPalette(pal);
    // Without this the palette's window colour would not be painted.
    m_pView->setAutoFillBackground(true);
    ShowView();
}
