// The sounds after a search: "Click.wav" when it listed files, "Clunk.wav" when it found nothing, played
// asynchronously through Qt Multimedia's sound effect from the application folder (the executable's, or
// share/zu-finder beside it when installed). Which sound a run asks for is zu::ResultSoundName
// (mainwnd/ZuStatusText.h).
//
// Threading: the window thread.
#pragma once

#include <functional>
#include <string>

class CResultSound
{
public:
    // Starts sName ("Click.wav") of sAppFolder and returns at once; a missing file or a machine without
    // sound plays nothing. The effect of each file is made once and kept.
    static void Play(const std::string& sAppFolder, const std::string& sName);
    // The file of sName: sAppFolder + sName, else sAppFolder + "../share/zu-finder/" + sName; "" when
    // neither exists.
    static std::string SoundPath(const std::string& sAppFolder, const std::string& sName);

    // Seam: when set, Play calls it with the sound's name and its path ("" when missing) instead of
    // playing.
    static std::function<void(const std::string& sName, const std::string& sPath)> s_fnPlay;
};
