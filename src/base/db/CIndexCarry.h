// The user's settings that live in the index, carried from an index that is replaced into the one built
// after it: the index paths (SettingPath), the omitted paths and noise folders (SettingPathOmit), the
// domains (DomainGroup, with DomainExt by extension text), the extension choices (Extension's text-index
// flag, and indexer and size limit of the customised rows) and the default size limit (SysSetting 3).
//
// A rebuild reads them from the old index before it is replaced (Save: through a read-only connection,
// group by group, so that a damaged index gives what still reads) into the carry file
// "SettingsCarry.db" of the data folder; the next install's first steps put them into the new index
// (ApplyPending) in place of the defaults and remove the file. A group that did not read is not in the
// file, and the new index keeps its defaults for it.
//
// Threading: the caller's thread; each call opens and closes its own connections.
#pragma once

#include "platform/ZuStatus.h"

#include <string>
#include <vector>

class MLiteDb;

class CIndexCarry
{
public:
    static constexpr const char* kCarryFileName = "SettingsCarry.db";

    // What a Save or an ApplyPending did: the groups carried and the ones that could not be, by name
    // ("index paths", "omitted paths", "domains", "extension choices", "default size limit").
    struct Result
    {
        // Ok: the carry file was written (Save) or applied and removed (ApplyPending). NotFound (no
        // message, also a Result not filled in): no carry file, nothing to do. Otherwise why nothing was done.
        zu::Status status = zu::Status::NotFound("");
        std::vector<std::string> arrCarried;
        std::vector<std::string> arrSkipped; // each "name (reason)"
        std::string Summary() const;         // "carried: a, b; not carried: c (why)"
    };

    // Reads the settings groups of the index file sDbPath and writes them to the carry file in
    // sDataFolder (ends with '/'), replacing one there (mode 0600). Not done when the index does not open
    // for reading at all or the carry file cannot be written.
    static Result Save(const std::string& sDbPath, const std::string& sDataFolder);

    // When the carry file is in db's data folder: replaces the defaults of the groups it holds by its
    // rows, in one transaction, and removes the file. Without a file: bDone false and no sError. When it
    // cannot be applied: bDone false, sError says why, and the file stays for the next install.
    static Result ApplyPending(MLiteDb& db);

    // The carry file's path in sDataFolder.
    static std::string FilePath(const std::string& sDataFolder) { return sDataFolder + kCarryFileName; }
};
