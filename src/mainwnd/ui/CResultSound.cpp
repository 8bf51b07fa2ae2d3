// The result sounds through QSoundEffect.
#include "mainwnd/ui/CResultSound.h"

#include "platform/ZuPaths.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

#include <filesystem>
#include <map>

// Finds a sound's file, then hands it to the seam or plays it through an effect cached by path.
std::function<void(const std::string&, const std::string&)> CResultSound::s_fnPlay;

std::string CResultSound::SoundPath(const std::string& sAppFolder, const std::string& sName)
{
    const std::string sFolder = zu::WithSlash(sAppFolder);
    // The application folder is tried first, so a file there wins over the shared one; the error
    // code keeps a failed lookup from throwing.
    for (const std::string& s : {sFolder + sName, sFolder + "../share/zu-finder/" + sName}) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(s, ec)) {
            return s;
        }
    }
    return "";
}

void CResultSound::Play(const std::string& sAppFolder, const std::string& sName)
{
    const std::string sPath = SoundPath(sAppFolder, sName);
    // Asked before the empty path is, so that the seam also hears of missing files.
    if (s_fnPlay) {
        s_fnPlay(sName, sPath);
        return;
    }
    if (sPath.empty()) {
        return;
    }
    // Owned by the application object, so that none outlives the audio back end.
    static std::map<std::string, QPointer<QSoundEffect>> s_mapEffects;
    // The QPointer turns null if the effect is deleted, and the next call then makes a new one.
    QPointer<QSoundEffect>& pEffect = s_mapEffects[sPath];
    if (!pEffect) {
        pEffect = new QSoundEffect(QCoreApplication::instance());
        pEffect->setSource(QUrl::fromLocalFile(QString::fromStdString(sPath)));
    }
    pEffect->play();
}
