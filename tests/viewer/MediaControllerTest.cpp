// Media playback's state over a stub player: the duration label, mute and volume, a drag that the timer
// leaves alone, the seek that plays on, the end notice, and the first file after a clear that waits for
// Play / Pause.
#include "viewer/CMediaController.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A player that does what it is told and records it.
struct CStubPlayer : IMediaBackend
{
    struct CState
    {
        std::vector<std::string> arrCalls;
        int64_t nDurationMs = 185000;
        int64_t nPositionMs = 0;
        int nVolume = -1;
        bool bOpenFails = false;
    };
    explicit CStubPlayer(CState& s) : st(s) {}
    bool Open(const std::string& sPath) override
    {
        st.arrCalls.push_back("open " + sPath);
        return !st.bOpenFails;
    }
    void Play() override { st.arrCalls.push_back("play"); }
    void Pause() override { st.arrCalls.push_back("pause"); }
    void Stop() override { st.arrCalls.push_back("stop"); }
    void Seek(int64_t nMs) override { st.arrCalls.push_back("seek " + std::to_string(nMs)); }
    int64_t DurationMs() const override { return st.nDurationMs; }
    int64_t PositionMs() const override { return st.nPositionMs; }
    void SetVolume(int n) override { st.nVolume = n; }
    CState& st;
};

class MediaControllerTest : public ::testing::Test
{
protected:
    CStubPlayer::CState player;
    CMediaController ctl{std::make_unique<CStubPlayer>(player)};
};

} // namespace

TEST(MediaDuration, TotalThenRemaining)
{
    const struct
    {
        int nTotal;
        double dPos;
        const char* psz;
    } arrCases[] = {
        {185, 65.0, "3:05 / 2:00"},   {185, 0.0, "3:05 / 3:05"}, {185, 184.5, "3:05 / 0:00"}, // under a second left
        {185, 190.0, "3:05 / 0:00"},                                                          // past the end
        {3600, 1.2, "60:00 / 59:58"}, {0, 12.0, "0:00 / 0:00"},                               // length not known
    };
    for (const auto& c : arrCases) {
        EXPECT_EQ(CMediaController::DurationText(c.nTotal, c.dPos), c.psz) << c.nTotal << " " << c.dPos;
    }
}

TEST_F(MediaControllerTest, OpenPlaysAndTheTimerShowsTheProgress)
{
    bool bTimer = false;
    ASSERT_TRUE(ctl.OpenForLoad("/m/song.mp3", &bTimer));
    EXPECT_TRUE(bTimer);
    EXPECT_TRUE(ctl.Host().isOpen);
    EXPECT_FALSE(ctl.View().bPlayIcon); // playing: the button offers pause
    EXPECT_EQ(ctl.Host().durationSec, 185);
    EXPECT_EQ(player.nVolume, 1000);
    player.nPositionMs = 65000;
    ASSERT_TRUE(ctl.OnTimer(false, 1000));
    EXPECT_EQ(ctl.View().sDuration, "3:05 / 2:00");
    EXPECT_EQ(ctl.View().nPosition, static_cast<int>(65.0 / 185 * CMediaHost::sliderRange));
    // While the user drags, the timer leaves the slider where the user has it.
    ctl.OnPositionSlider(0);
    player.nPositionMs = 100000;
    ctl.OnTimer(true, 1000);
    EXPECT_EQ(ctl.View().nPosition, 0);
    EXPECT_EQ(ctl.View().sDuration, "3:05 / 1:25");
    ctl.OnTimer(false, 1000);
    EXPECT_GT(ctl.View().nPosition, 0);
    // Pause, then a seek at the middle plays on from there.
    EXPECT_TRUE(ctl.OnPlayPause());
    EXPECT_TRUE(ctl.Host().paused);
    EXPECT_TRUE(ctl.View().bPlayIcon);
    player.arrCalls.clear();
    ctl.OnPositionSlider(static_cast<int>(CMediaHost::sliderRange / 2));
    EXPECT_EQ(player.arrCalls, (std::vector<std::string>{"seek 92500", "play"}));
    EXPECT_FALSE(ctl.Host().paused);
    EXPECT_FALSE(ctl.View().bPlayIcon);
    // A file that cannot be opened leaves nothing open.
    player.bOpenFails = true;
    EXPECT_FALSE(ctl.OpenForLoad("/m/broken.wav", &bTimer));
    EXPECT_FALSE(bTimer);
    EXPECT_FALSE(ctl.Host().isOpen);
    EXPECT_FALSE(ctl.OnTimer(false, 1000));
}

TEST_F(MediaControllerTest, MuteRestoresTheVolumeAndTheVolumeSliderUnmutes)
{
    bool bTimer = false;
    ASSERT_TRUE(ctl.OpenForLoad("/m/song.mp3", &bTimer));
    ctl.OnVolumeSlider(400);
    EXPECT_EQ(player.nVolume, 400);
    ctl.OnMute();
    EXPECT_TRUE(ctl.Host().muted);
    EXPECT_TRUE(ctl.View().bMuteIcon);
    EXPECT_EQ(player.nVolume, 0);
    ctl.OnTimer(false, 400); // the slider did not move: still muted
    EXPECT_EQ(player.nVolume, 0);
    ctl.OnMute();
    EXPECT_EQ(player.nVolume, 400);
    EXPECT_FALSE(ctl.View().bMuteIcon);
    // Moving the volume slider while muted unmutes at the new level.
    ctl.OnMute();
    ctl.OnVolumeSlider(700);
    EXPECT_FALSE(ctl.Host().muted);
    EXPECT_FALSE(ctl.View().bMuteIcon);
    EXPECT_EQ(player.nVolume, 700);
}

TEST_F(MediaControllerTest, TheEndAsksForTheNextFileUnlessTheHostStoppedIt)
{
    bool bTimer = false;
    ASSERT_TRUE(ctl.OpenForLoad("/m/a.mp3", &bTimer));
    EXPECT_TRUE(ctl.Host().OnEnded());
    ASSERT_TRUE(ctl.OpenForLoad("/m/b.mp3", &bTimer));
    ctl.Host().Stop();
    EXPECT_FALSE(ctl.Host().OnEnded());
    // A player's error closes the file and keeps its reason.
    ASSERT_TRUE(ctl.OpenForLoad("/m/c.mp3", &bTimer));
    ctl.Host().OnError("Could not open file");
    EXPECT_FALSE(ctl.Host().isOpen);
    EXPECT_EQ(ctl.Host().lastError, "Could not open file");
    EXPECT_FALSE(ctl.Host().OnEnded());
}

TEST_F(MediaControllerTest, TheFirstFileAfterAClearWaitsForPlay)
{
    bool bTimer = false;
    ASSERT_TRUE(ctl.OpenForLoad("/m/a.mp3", &bTimer));
    ctl.OnViewerCleared();
    EXPECT_FALSE(ctl.Host().isOpen);
    player.arrCalls.clear();
    ASSERT_TRUE(ctl.OpenForLoad("/m/b.mp3", &bTimer));
    EXPECT_FALSE(bTimer);
    EXPECT_FALSE(ctl.Host().isOpen); // loaded, then stopped at once
    EXPECT_TRUE(ctl.View().bPlayIcon);
    EXPECT_EQ(player.arrCalls, (std::vector<std::string>{"open /m/b.mp3", "stop"}));
    // Play / Pause opens and plays the file; the next file plays at once.
    EXPECT_TRUE(ctl.OnPlayPause());
    EXPECT_TRUE(ctl.Host().isOpen);
    EXPECT_FALSE(ctl.Host().paused);
    EXPECT_EQ(player.arrCalls.back(), "open /m/b.mp3");
    ASSERT_TRUE(ctl.OpenForLoad("/m/c.mp3", &bTimer));
    EXPECT_TRUE(bTimer);
    EXPECT_TRUE(ctl.Host().isOpen);
}
