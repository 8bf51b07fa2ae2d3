// The album art of an audio file that its folder holds: the largest JPEG picture there ("*.jpg",
// "*.jpeg", any letter case; an empty file is never one), else the largest PNG picture, and the
// viewer's bookkeeping of which picture it shows. Art embedded in the audio file itself comes through
// the player's metadata (viewer/ui/CMediaPanel.h) and wins over the folder's.
//
// Threading: the owner's thread (the viewer's).
#pragma once

#include <map>
#include <string>

class CAlbumArt
{
public:
    // The name of the folder's cover picture ("" when none), read once per folder and then cached.
    std::string CoverName(const std::string& sFolder);

    // The viewer's look-up for an audio file of sFolder (ending with '/'): true when the folder has a
    // cover, whose path sPath receives. bChanged is true when that path differs from the one of the last
    // call (the picture is to be loaded, or closed when there is none).
    bool Find(const std::string& sFolder, bool& bChanged, std::string& sPath);

    // Forgets the cached folders and the last picture.
    void Clear();

private:
    std::map<std::string, std::string> m_mapCovers; // folder -> its cover's name ("" when none)
    std::string m_sLastPath;                        // the path of the last Find ("" for none)
    bool m_bAny = false;                            // Find ran since construction or Clear
};
