// The mounted file systems for the Paths page's Type and Disk columns.
#include "config/CMountTable.h"

#include "indexing/CIndexDefaults.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

namespace {

std::string Unescape(const std::string& s)
{
    std::string sOut;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' &&
            s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
            sOut += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            sOut += s[i];
        }
    }
    return sOut;
}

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
    if (sSource.empty() || sSource[0] != '/') {
        return "";
    }
    const std::filesystem::path pathDevice = std::filesystem::canonical(sSource, ec);
    if (ec) {
        return "";
    }
    for (const auto& entry : std::filesystem::directory_iterator("/dev/disk/by-label", ec)) {
        std::error_code ec2;
        if (std::filesystem::canonical(entry.path(), ec2) == pathDevice && !ec2) {
            return Unescape(entry.path().filename().string());
        }
    }
    return "";
}

} // namespace

std::vector<CMountTable::Mount> CMountTable::Parse(const std::string& sMountInfo)
{
    std::vector<Mount> arr;
    std::istringstream in(sMountInfo);
    std::string sLine;
    while (std::getline(in, sLine)) {
        std::istringstream fields(sLine);
        std::vector<std::string> arrFields;
        std::string sField;
        while (fields >> sField) {
            arrFields.push_back(sField);
        }
        // id parent major:minor root mount-point options [optional...] - fstype source super-options
        std::size_t nDash = 6;
        while (nDash < arrFields.size() && arrFields[nDash] != "-") {
            ++nDash;
        }
        if (arrFields.size() < 5 || nDash + 2 >= arrFields.size()) {
            continue;
        }
        Mount m;
        m.sMountPoint = Unescape(arrFields[4]);
        if (m.sMountPoint.empty() || m.sMountPoint.back() != '/') {
            m.sMountPoint += '/';
        }
        m.sFsType = arrFields[nDash + 1];
        m.sSource = Unescape(arrFields[nDash + 2]);
        if (IsPseudo(m.sFsType)) {
            continue;
        }
        arr.push_back(m);
    }
    return arr;
}

std::string CMountTable::DiskText(int nType, const std::string& sKindText, const std::string& sLabel,
                                  const std::string& sSource)
{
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
    std::ifstream in("/proc/self/mountinfo");
    if (!in) {
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    m_arrMounts = Parse(ss.str());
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
    std::string sWithSlash = sPath;
    if (sWithSlash.empty() || sWithSlash.back() != '/') {
        sWithSlash += '/';
    }
    for (const Mount& m : m_arrMounts) {
        if (sWithSlash.compare(0, m.sMountPoint.size(), m.sMountPoint) == 0 &&
            (!pBest || m.sMountPoint.size() >= pBest->sMountPoint.size())) {
            pBest = &m; // a later mount on the same point hides the earlier one
        }
    }
    return pBest;
}
