// The mounted file systems, as the Paths page shows them beside each index path: which mount holds a path,
// and its "Type" text (the device's bus and the file-system type, "NVME | ext4") and "Disk" text (the kind
// of drive with its label, "Local (Data)", or a network mount's remote name). Read from
// /proc/self/mountinfo (zu::ReadMounts); the labels from /dev/disk/by-label.
//
// Threading: one thread; an object is the page's and is refreshed at most every 31 seconds by it.
#pragma once

#include "platform/ZuMounts.h"

#include <string>
#include <vector>

class CMountTable
{
public:
    struct Mount
    {
        std::string sMountPoint; // ends with '/'
        std::string sFsType;     // "ext4", "nfs4", ...
        std::string sSource;     // "/dev/nvme0n1p2", "server:/export", ...
        std::string sLabel;      // the file system's label, "" when it has none
        std::string sTypeText;   // for the Type column
        std::string sDiskText;   // for the Disk column
    };

    // Parses mountinfo text; pseudo file systems (proc, sysfs, cgroup ...) are left out. Octal escapes of
    // the mount point ("\040" for a blank) are decoded. Type and Disk texts are not filled.
    static std::vector<Mount> Parse(const std::string& sMountInfo);
    // The same from mounts already read (zu::ReadMounts).
    static std::vector<Mount> FromEntries(const std::vector<zu::MountEntry>& arrEntries);
    // The Disk text by the drive kind (nType as CIndexDefaults::GetDriveTypeText gives it), its text and
    // the label: removable, fixed and CD-ROM drives with a label show "Kind (Label)", others with a label
    // the label, drives without one the kind; a network mount shows its remote name.
    static std::string DiskText(int nType, const std::string& sKindText, const std::string& sLabel,
                                const std::string& sSource);

    // Reads /proc/self/mountinfo and fills every mount's texts. False when the file cannot be read.
    bool Refresh();
    // The mount that holds sPath (the longest mount point that is a prefix of it), or nullptr.
    const Mount* Find(const std::string& sPath) const;
    // Takes mounts from elsewhere (tests).
    void Set(std::vector<Mount> arr) { m_arrMounts = std::move(arr); }
    const std::vector<Mount>& Mounts() const { return m_arrMounts; }

private:
    std::vector<Mount> m_arrMounts;
};
