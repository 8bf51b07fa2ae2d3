// The mounted file systems for the Paths page's Type and Disk columns.
#include "config/CMountTable.h"

#include "indexing/CIndexDefaults.h"
#include "platform/ZuMounts.h"

#include <filesystem>
#include <set>
#include <system_error>

namespace {

// Builds a table of mounts with display texts and finds the mount that holds a given path.
// FromEntries drops the kernel's pseudo file systems and normalizes the mount points; Refresh runs
// it on the live mounts and then adds labels and texts, whereas Parse stops before that step. Find
// relies on the closing slash that FromEntries gives each mount point, so mounts passed to Set
// need it too.
bool IsPseudo(const std::string& sFsType)
{
    static const std::set<std::string> s_set = {
        "proc",       "sysfs",  "cgroup",     "cgroup2",  "devpts",       "mqueue",    "debugfs", "tracefs",
        "securityfs", "pstore", "bpf",        "configfs", "fusectl",      "hugetlbfs", "autofs",  "binfmt_misc",
        "efivarfs",   "nsfs",   "rpc_pipefs", "devtmpfs", "overlay_meta", "selinuxfs"};
    return s_set.count(sFsType) != 0;
}

// Device path -> label, from the links of /dev/disk/by-label.
std::string LabelOf(const std::string& sSource)
{
    std::error_code ec;
    // Sources such as "tmpfs" or "server:/export" are no device paths and have no label link.
    if (sSource.empty() || sSource[0] != '/') {
        return "";
    }
    // Both sides are resolved to the real device node, because the source may itself be a link.
    const std::filesystem::path pathDevice = std::filesystem::canonical(sSource, ec);
    if (ec) {
        return "";
    }
    // With the error code, a missing folder gives an empty loop instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/disk/by-label", ec)) {
        std::error_code ec2;
        // A link that cannot be resolved sets ec2 and is skipped.
        if (std::filesystem::canonical(entry.path(), ec2) == pathDevice && !ec2) {
            return zu::DecodeMountEscapes(entry.path().filename().string());
        }
    }
    return "";
}

} // namespace

std::vector<CMountTable::Mount> CMountTable::Parse(const std::string& sMountInfo)
{
    return FromEntries(zu::ParseMountInfo(sMountInfo));
}

std::vector<CMountTable::Mount> CMountTable::FromEntries(const std::vector<zu::MountEntry>& arrEntries)
{
    std::vector<Mount> arr;
    for (const zu::MountEntry& e : arrEntries) {
        if (IsPseudo(e.sFsType)) {
            continue;
        }
        Mount m;
        m.sMountPoint = e.sMountPoint;
        // The slash makes prefixes end at a folder boundary: "/data/" does not match "/database/".
        if (m.sMountPoint.empty() || m.sMountPoint.back() != '/') {
            m.sMountPoint += '/';
        }
        m.sFsType = e.sFsType;
        m.sSource = e.sSource;
        arr.push_back(m);
    }
    return arr;
}

std::string CMountTable::DiskText(int nType, const std::string& sKindText, const std::string& sLabel,
                                  const std::string& sSource)
{
    // Tested before the label, so a network mount shows its source even if a label was found.
    if (nType == 4) {
        return sSource.empty() ? sKindText : sSource;
    }
    if (sLabel.empty()) {
        return sKindText;
    }
    if (nType == 2 || nType == 3 || nType == 5) {
        return sKindText + " (" + sLabel + ")";
    }
    return sLabel;
}

bool CMountTable::Refresh()
{
    const std::vector<zu::MountEntry> arrEntries = zu::ReadMounts();
    // An empty result keeps the previous table.
    if (arrEntries.empty()) {
        return false;
    }
    m_arrMounts = FromEntries(arrEntries);
    for (Mount& m : m_arrMounts) {
        std::string sKind;
        std::string sBus;
        int nType = 0;
        CIndexDefaults::GetDriveTypeText(m.sMountPoint, sKind, nType, sBus);
        m.sLabel = LabelOf(m.sSource);
        m.sTypeText = sBus + (m.sFsType.empty() ? "" : " | " + m.sFsType);
        m.sDiskText = DiskText(nType, sKind, m.sLabel, m.sSource);
    }
    return true;
}

const CMountTable::Mount* CMountTable::Find(const std::string& sPath) const
{
    const Mount* pBest = nullptr;
    // With the slash added, a path that is itself a mount point matches: "/home" becomes "/home/".
    std::string sWithSlash = sPath;
    if (sWithSlash.empty() || sWithSlash.back() != '/') {
        sWithSlash += '/';
    }
    for (const Mount& m : m_arrMounts) {
        // For "/home/u" both "/" and "/home/" match, and the longer one wins. The pointer returned
        // refers into m_arrMounts and is good only until Refresh or Set replaces it.
        if (sWithSlash.compare(0, m.sMountPoint.size(), m.sMountPoint) == 0 &&
            (!pBest || m.sMountPoint.size() >= pBest->sMountPoint.size())) {
            pBest = &m; // a later mount on the same point hides the earlier one
        }
    }
    return pBest;
}
