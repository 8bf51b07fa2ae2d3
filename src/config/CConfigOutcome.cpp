// The caller's actions after the options dialog.
#include "config/CConfigOutcome.h"

// Tests the single folder first, because bPathsChanged alone would already lead to All. An
// extension change or newly enabled OneDrive rules the folder out.
CConfigOutcome::EReindex CConfigOutcome::Reindex() const
{
    // A path of one or two characters, such as "/", does not qualify either.
    if (sReindexPath.size() > 2 && sReindexPath != "!" && !bExtensionsChanged && !bOneDriveEnabled) {
        return EReindex::Folder;
    }
    if (bPathsChanged || bExtensionsChanged || bOneDriveEnabled) {
        return EReindex::All;
    }
    return EReindex::None;
}

std::vector<int> CConfigOutcome::PathsChangeBroadcasts() const
{
    std::vector<int> arr;
    // Value 1 takes precedence over 2. Extension and domain changes together give {1, 0}.
    if (bExtensionsChanged) {
        arr.push_back(1);
    } else if (bOneDriveChanged) {
        arr.push_back(2);
    }
    if (bDomainsChanged || bPathsChanged) {
        arr.push_back(0);
    }
    return arr;
}
