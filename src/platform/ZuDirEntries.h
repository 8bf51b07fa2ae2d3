// One pass over a folder's entries with each entry's own status, for the walks that sum sizes or count
// files (the File Types scan, the Folder Size enumerator). "." and ".." are skipped, and a link is
// reported as the link itself, so a walk that descends only into folders never follows one out of its
// tree or round a loop.
//
// Threading: any thread; the call holds nothing between calls.
#pragma once

#include <functional>
#include <string>

#include <sys/stat.h>

namespace zu {

// Called for each entry with its name (no path) and its lstat status; false stops the pass.
using DirEntryFn = std::function<bool(const char* pszName, const struct stat& st)>;

// Calls fnEntry for every entry of sFolder that can be stat'ed (an entry removed meanwhile is passed
// over). Returns false when the folder cannot be opened, true otherwise (also when fnEntry stopped it).
bool ForEachDirEntry(const std::string& sFolder, const DirEntryFn& fnEntry);

} // namespace zu
