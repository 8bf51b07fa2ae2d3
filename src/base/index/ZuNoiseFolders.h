// The default noise folders of an index: folder names (and short relative patterns) whose subtrees the
// crawler leaves out below every index path, stored in table SettingPathOmit. Here, below the indexing
// control and the patch chain, because both write them: a fresh index gets them all, and the patch step
// for an index made before the Linux names existed adds those (CDbPatch).
//
// Threading: constant data.
#pragma once

#include <vector>

namespace zu {

struct NoiseFolder
{
    const char* pszName; // stored exactly as written
    int nId;             // the default's id: -1 .. -32 the Windows program's names, from -33 on a Linux home's
};

// The id of the first Linux default (those below it, -34, -35, ..., are Linux ones too).
inline constexpr int kFirstLinuxNoiseId = -33;

// Every default noise folder, the Windows program's 32 names first, then a Linux home's: caches, trash
// folders, version-control stores and the package and build caches of the common tool chains. A Linux
// entry may name several components and hold wildcards (".mozilla/firefox/*/cache2"), as the path rules
// match them.
const std::vector<NoiseFolder>& DefaultNoiseFolders();

} // namespace zu
