// What a closed options dialog asks of its caller: from the dialog's result flags, the re-index to run
// (none, one folder, everything), the PATHS-CHANGE broadcasts that tell a running AutoIndexer to reload
// its rules (in order), and whether the theme changed. The main window runs these; the install only
// reads the paths.
//
// Threading: any thread; a value.
#pragma once

#include <string>
#include <vector>

struct CConfigOutcome
{
    // The dialog's results (all false or empty unless it saved).
    bool bDomainsChanged = false;
    bool bPathsChanged = false;
    std::string sReindexPath; // the one folder added in this visit; "!" when that shortcut does not apply
    bool bExtensionsChanged = false;
    bool bOneDriveChanged = false;
    bool bOneDriveEnabled = false;
    bool bThemeChanged = false;

    enum class EReindex
    {
        None,
        Folder, // ReindexFolder() alone
        All
    };
    EReindex Reindex() const;
    // The folder of EReindex::Folder ("" otherwise).
    std::string ReindexFolder() const { return Reindex() == EReindex::Folder ? sReindexPath : ""; }
    // The wParam values of the PATHS-CHANGE broadcasts, in order: 1 after extension changes (or 2 after a
    // change of the OneDrive option), then 0 after domain or path changes.
    std::vector<int> PathsChangeBroadcasts() const;
    bool Saved() const
    {
        return bDomainsChanged || bPathsChanged || bExtensionsChanged || bOneDriveChanged || bThemeChanged;
    }
};
