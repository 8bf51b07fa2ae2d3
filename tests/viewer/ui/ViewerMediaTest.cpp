// Media playback in the viewer panel offscreen, over a stub player: an audio file shows the controls
// without the picture area and a video shows it, the end of a file asks the owner for the next one, the
// buttons and media keys reach the player, and a text file after them stops it.
#include "viewer/ui/CFileViewer.h"

#include "app/CAppSettings.h"
#include "support/EventLoopWait.h"
#include "viewer/ui/CMediaPanel.h"
#include "viewer/ui/CPictureView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using zu::test::WaitFor;

// Shows audio, video and text files in a CFileViewer whose media panel gets a CStubPlayer in place
// of a real player. The suite installs the backend factory once, and SetUp points g_pLog at the
// current test's log before it builds the viewer. What the panel asks of the player then appears
// as strings in log.arrCalls. In the other direction a test sets the position in the log or calls
// the panel's OnTimer, OnPlayerEnded or OnPlayerCoverArt itself, and COwner collects the requests
// for a next file.
std::string Home()
{
    return std::string(std::getenv("ZUFINDER_HOME")) + "/";
}

// Kept outside the player, which the factory hands away, so a test can still read the calls and
// set the position.
struct CPlayerLog
{
    std::vector<std::string> arrCalls;
    int64_t nPositionMs = 0;
    // -1 means that no volume has been set yet.
    int nVolume = -1;
};

class CStubPlayer : public IMediaBackend
{
public:
    explicit CStubPlayer(CPlayerLog& log) : m_log(log) {}
    bool Open(const std::string& sPath) override
    {
        // Logged without the folder and before the result is known, so a failed open is in the
        // list as well.
        m_log.arrCalls.push_back("open " + sPath.substr(sPath.rfind('/') + 1));
        // The whole path is searched, so the home folder must not have "broken" in its name, or no
        // file would open.
        return sPath.find("broken") == std::string::npos;
    }
    void Play() override { m_log.arrCalls.push_back("play"); }
    void Pause() override { m_log.arrCalls.push_back("pause"); }
    void Stop() override { m_log.arrCalls.push_back("stop"); }
    void Seek(int64_t nMs) override { m_log.arrCalls.push_back("seek " + std::to_string(nMs)); }
    // 185000 ms are 185 s, which the panel shows as 3:05.
    int64_t DurationMs() const override { return 185000; }
    // Time stands still unless a test changes the log, so the label's text is predictable.
    int64_t PositionMs() const override { return m_log.nPositionMs; }
    // Kept out of arrCalls, so the expected call lists hold only opening and transport calls.
    void SetVolume(int n) override { m_log.nVolume = n; }

private:
    // A reference: the log has to outlive the player.
    CPlayerLog& m_log;
};

class COwner : public MDialog
{
public:
    // The two message values in the order of arrival, where the tests read both the count and the
    // direction.
    std::vector<std::pair<WPARAM, LPARAM>> arrNext;

protected:
    void BuildMessageMap(MMessageMap& map) override
    {
        // The base class fills in its handlers first, so the dialog keeps them beside the one
        // added here.
        MDialog::BuildMessageMap(map);
        map.Message(WMU_VIEWER_NEXTFILE, &COwner::OnNext);
    }
    LRESULT OnNext(WPARAM w, LPARAM l)
    {
        arrNext.emplace_back(w, l);
        return 0;
    }
};

// The factory is set once per suite while each test has a log of its own, so the factory finds the
// current one through this pointer.
CPlayerLog* g_pLog = nullptr;

class ViewerMediaTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The lambda captures nothing and reads g_pLog when a player is made, so SetUp must have
        // set the pointer by then.
        CMediaPanel::SetBackendFactory([](CMediaPanel&) { return std::make_unique<CStubPlayer>(*g_pLog); });
    }
    // Takes the stub out again, so that suites running later in the same program do not get it.
    static void TearDownTestSuite() { CMediaPanel::SetBackendFactory(nullptr); }

    void SetUp() override
    {
        g_pLog = &log;
        settings.m_bDarkTheme = true;
        // Held by pointer so that TearDown can end the viewer at a chosen moment.
        pViewer = std::make_unique<CFileViewer>();
        pViewer->m_pSettings = &settings;
        pViewer->m_pNotify = &owner;
        pViewer->resize(900, 600);
        pViewer->Bind();
        pViewer->ApplyTheme();
        pViewer->show();
        // All four files hold the same five bytes, so only their names tell audio, video and text
        // apart.
        for (const char* psz : {"song.mp3", "clip.avi", "broken.wav", "notes.txt"}) {
            std::ofstream(Home() + psz) << "data\n";
        }
    }
    // The viewer goes first, while the log, the settings and the owner it refers to still exist.
    void TearDown() override { pViewer.reset(); }

    void Show(const std::string& sName)
    {
        pViewer->ShowFile(1, Home(), sName, 0, -1, false);
        // Loading ends in the event loop. Checks made right after ShowFile could still see the
        // previous file.
        ASSERT_TRUE(WaitFor([&] { return !pViewer->Loading(); })) << sName;
    }

    CPlayerLog log;
    CAppSettings settings;
    COwner owner;
    std::unique_ptr<CFileViewer> pViewer;
};

} // namespace

TEST_F(ViewerMediaTest, AudioAndVideoPlayInThePanelAndTextStopsThem)
{
    Show("song.mp3");
    CMediaPanel* pMedia = pViewer->Media();
    ASSERT_TRUE(pMedia->Shown());
    EXPECT_TRUE(pMedia->Row()->isVisible());
    EXPECT_FALSE(pMedia->VideoArea()->isVisible()); // audio: no picture area
    EXPECT_TRUE(pMedia->TimerRuns());
    // No "play" is expected: a successful open already starts the playback, and the timer runs
    // with it.
    EXPECT_EQ(log.arrCalls, std::vector<std::string>{"open song.mp3"});
    EXPECT_NE(pViewer->MessageText(), "No Viewer Available.");
    log.nPositionMs = 65000;
    pMedia->OnTimer();
    // The label gives the length and the time left, not the position: 185 s - 65 s = 120 s, hence
    // 2:00.
    EXPECT_EQ(pMedia->DurationLabel()->text().toStdString(), "3:05 / 2:00");

    Show("clip.avi");
    EXPECT_TRUE(pMedia->VideoArea()->isVisible());
    EXPECT_EQ(log.arrCalls.back(), "open clip.avi");

    // A file the player cannot open says so and hides the controls.
    Show("broken.wav");
    EXPECT_FALSE(pMedia->Shown());
    EXPECT_EQ(pViewer->MessageText(), "No Viewer Available.");

    // The broken file left nothing playing, so a video is opened again to give the text something
    // to stop.
    Show("clip.avi");
    log.arrCalls.clear();
    Show("notes.txt");
    EXPECT_TRUE(pViewer->TextShown());
    EXPECT_FALSE(pMedia->Shown());
    EXPECT_FALSE(pMedia->Row()->isVisible());
    // Exactly one call, so the player is stopped once and not asked to open the text file.
    EXPECT_EQ(log.arrCalls, std::vector<std::string>{"stop"});
}

// The media types of a Linux desktop play in the same panel; an audio file shows its folder's largest
// JPEG beside the controls, and a cover embedded in the file (from the player's metadata) replaces it.
TEST_F(ViewerMediaTest, LinuxMediaTypesPlayAndAudioShowsItsAlbumArt)
{
    for (const char* psz : {"film.mkv", "talk.opus", "tune.oga", "clip.webm"}) {
        std::ofstream(Home() + psz) << "data\n";
        Show(psz);
        EXPECT_TRUE(pViewer->Media()->Shown()) << psz;
        EXPECT_EQ(log.arrCalls.back(), std::string("open ") + psz);
    }
    Show("song.mp3"); // no picture in its folder
    EXPECT_FALSE(pViewer->ShowsAlbumArt());

    const std::string sAlbum = Home() + "album/";
    std::filesystem::create_directories(sAlbum);
    std::ofstream(sAlbum + "track.flac") << "data\n";
    // A JPEG by name with no bytes in it, which must not win the choice.
    std::ofstream(sAlbum + "empty.jpg").flush();
    ASSERT_TRUE(QImage(10, 10, QImage::Format_RGB32).save(QString::fromStdString(sAlbum + "small.jpg")));
    QImage big(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < big.height(); ++y) {
        for (int x = 0; x < big.width(); ++x) {
            // The factors keep each channel within a byte: at most 63 * 4 = 252 for red and 47 * 5
            // = 235 for green.
            big.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) % 256)); // detail, so it is the larger file
        }
    }
    // The upper-case extension has to be recognised as well.
    ASSERT_TRUE(big.save(QString::fromStdString(sAlbum + "Cover.JPG")));
    // Called directly because Show looks only in the home folder.
    pViewer->ShowFile(2, sAlbum, "track.flac", 0, -1, false);
    ASSERT_TRUE(WaitFor([&] { return !pViewer->Loading(); }));
    EXPECT_TRUE(pViewer->Media()->Shown());
    EXPECT_TRUE(pViewer->Media()->Row()->isVisible());
    EXPECT_TRUE(pViewer->ShowsAlbumArt());
    // The three candidates differ in size, so 64 x 48 identifies Cover.JPG as the one chosen.
    EXPECT_EQ(pViewer->PictureView()->PictureSize(), QSize(64, 48));
    // Delivered by hand, as the stub has no metadata. The odd size of 7 x 5 shows that this
    // picture took over.
    pViewer->Media()->OnPlayerCoverArt(QImage(7, 5, QImage::Format_RGB32));
    EXPECT_EQ(pViewer->PictureView()->PictureSize(), QSize(7, 5));

    // A video's metadata picture is no album art; text ends the audio's picture.
    Show("clip.avi");
    pViewer->Media()->OnPlayerCoverArt(QImage(3, 3, QImage::Format_RGB32));
    EXPECT_FALSE(pViewer->ShowsAlbumArt());
    Show("notes.txt");
    EXPECT_FALSE(pViewer->ShowsAlbumArt());
}

TEST_F(ViewerMediaTest, ButtonsKeysAndTheEndReachThePlayerAndTheOwner)
{
    Show("song.mp3");
    CMediaPanel* pMedia = pViewer->Media();
    // Drops the open, so that the list below holds only what the button and the key cause.
    log.arrCalls.clear();
    pViewer->GetDlgItemAs<QToolButton>(1264)->click(); // pause
    QKeyEvent key(QEvent::KeyPress, Qt::Key_MediaTogglePlayPause, Qt::NoModifier);
    QApplication::sendEvent(pViewer.get(), &key);      // play
    pViewer->GetDlgItemAs<QToolButton>(1270)->click(); // mute
    EXPECT_EQ(log.nVolume, 0);
    pViewer->GetDlgItemAs<QSlider>(1269)->setValue(300); // the volume slider unmutes
    EXPECT_EQ(log.nVolume, 300);
    // The mute and the slider are absent here because the stub notes the volume in its own field.
    EXPECT_EQ(log.arrCalls, (std::vector<std::string>{"pause", "play"}));

    pViewer->GetDlgItemAs<QToolButton>(1265)->click();
    pViewer->GetDlgItemAs<QToolButton>(1266)->click();
    pMedia->OnPlayerEnded();
    // The requests may arrive through the event loop, so all three are awaited before the order is
    // compared.
    ASSERT_TRUE(WaitFor([&] { return owner.arrNext.size() == 3; }));
    // The first value tells the direction: button 1265 and the end of the file send 1, button 1266
    // sends 0.
    EXPECT_EQ(owner.arrNext, (std::vector<std::pair<WPARAM, LPARAM>>{{1, 1}, {0, 1}, {1, 1}}));
}

TEST_F(ViewerMediaTest, TheFirstFileAfterAClearWaitsForPlayPause)
{
    Show("song.mp3");
    pViewer->Clear(false);
    EXPECT_FALSE(pViewer->Media()->Shown());
    // Emptied after Clear, so whatever that did to the player is not part of the list checked
    // next.
    log.arrCalls.clear();
    Show("clip.avi");
    CMediaPanel* pMedia = pViewer->Media();
    EXPECT_TRUE(pMedia->Shown());
    EXPECT_FALSE(pMedia->TimerRuns());
    // The file is opened and stopped at once: the controls are up, but nothing plays and the timer
    // rests.
    EXPECT_EQ(log.arrCalls, (std::vector<std::string>{"open clip.avi", "stop"}));
    pViewer->GetDlgItemAs<QToolButton>(1264)->click();
    EXPECT_TRUE(pMedia->TimerRuns());
    // The last entry was "stop", so this is a second open: the button starts the waiting file by
    // opening it anew, not by "play".
    EXPECT_EQ(log.arrCalls.back(), "open clip.avi");
    Show("song.mp3");
    // Only the first file after the clear waits; the next one plays by itself again.
    EXPECT_TRUE(pMedia->TimerRuns());
}

// The panel with a video playing and with a song, in both themes, for scripts/screenshots.sh.
TEST_F(ViewerMediaTest, ScreenshotMediaInBothThemes)
{
    const char* pszDir = std::getenv("ZU_SCREENSHOT_DIR");
    // An empty value counts as unset. The test is then skipped, not failed.
    if (pszDir == nullptr || *pszDir == '\0') {
        GTEST_SKIP() << "ZU_SCREENSHOT_DIR is not set";
    }
    for (bool bDark : {true, false}) {
        settings.m_bDarkTheme = bDark;
        pViewer->ApplyTheme();
        for (const char* psz : {"song.mp3", "clip.avi"}) {
            Show(psz);
            // A fixed position gives each picture the same label, 3:05 / 2:00.
            log.nPositionMs = 65000;
            pViewer->Media()->OnTimer();
            // Lets pending layout and paint events run before the picture is taken.
            QApplication::processEvents();
            // Of the two names only song.mp3 starts with 's'. In the dark theme it gives
            // viewer-media-audio-dark.png.
            const std::string sFile = std::string(pszDir) + "/viewer-media-" + (psz[0] == 's' ? "audio-" : "video-") +
                                      (bDark ? "dark" : "light") + ".png";
            EXPECT_TRUE(pViewer->grab().save(QString::fromStdString(sFile)));
        }
    }
}
