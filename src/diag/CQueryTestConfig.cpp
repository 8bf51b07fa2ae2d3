// The folder roles of the built-in query tests and the optional expected row counts, with their file.
#include "diag/CQueryTestConfig.h"

#include "base/util/ZuStrings.h"
#include "platform/ZuPaths.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Maps folder roles to Linux folders and test names to expected row counts. The constructor fills
// in defaults, Load lays a file's lines over them, and ToText writes the result in the same
// format. This table ties the file to the enum: it is indexed by ERole, so its order must follow
// the enum's, with the empty entry standing for kNone.
const char* const s_arrKeys[CQueryTestConfig::kRoleCount] = {
    "",
    "DriveC",
    "DriveD",
    "UsersC",
    "DriveZ",
    "DriveY",
    "SourceTreePath",
    "MakerDataPath",
    "ApostropheUserPath",
    "StagingPathZ",
    "ShareFolderZ",
    "StagingPathY",
};

std::string HomeFolder()
{
    const char* psz = std::getenv("HOME");
    // An unset and an empty HOME both fall back to /root; the null test has to come first.
    return zu::WithSlash(psz && *psz ? psz : "/root");
}

// A whole decimal number 0 .. 2^31-1.
bool ParseCount(const std::string& s, int& n)
{
    // Ten digits are enough for 2147483647 and keep the sum below far from overflowing a long
    // long. "2147483648" passes this test and is refused by the range check after the loop.
    if (s.empty() || s.size() > 10) {
        return false;
    }
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + (c - '0');
    }
    if (v > 2147483647LL) {
        return false;
    }
    n = static_cast<int>(v);
    return true;
}

} // namespace

CQueryTestConfig::CQueryTestConfig()
{
    const std::string sHome = HomeFolder();
    m_arrFolders[kDriveC] = "/";
    m_arrFolders[kDriveD] = sHome;
    m_arrFolders[kUsersC] = "/home/";
    m_arrFolders[kDriveZ] = "/mnt/";
    m_arrFolders[kDriveY] = "/media/";
    m_arrFolders[kSourceTreePath] = sHome + "VelbroSource/";
    // The program's own data folder plays the maker's folder in a user's local application data.
    m_arrFolders[kMakerDataPath] = sHome + ".local/share/Zu-Finder/";
    m_arrFolders[kApostropheUserPath] = "/home/o'brien/";
    m_arrFolders[kStagingPathZ] = "/mnt/staging/sql/";
    m_arrFolders[kShareFolderZ] = "/mnt/share/";
    m_arrFolders[kStagingPathY] = "/media/staging/html/";
}

std::string CQueryTestConfig::RoleKey(ERole eRole)
{
    // The bounds test also covers kRoleCount and values cast from outside the enum, which would
    // index past the table.
    return eRole > kNone && eRole < kRoleCount ? s_arrKeys[eRole] : "";
}

bool CQueryTestConfig::Load(const std::string& sPath, std::string* psWarnings)
{
    std::ifstream in(sPath);
    if (!in) {
        return false;
    }
    std::string sLine;
    int nLine = 0;
    // Captures nLine by reference, so each warning carries the number of the line being read,
    // counted from 1.
    auto warn = [&](const std::string& sWhy) {
        if (psWarnings) {
            *psWarnings += sPath + ":" + std::to_string(nLine) + ": " + sWhy + "\n";
        }
    };
    while (std::getline(in, sLine)) {
        ++nLine;
        const std::string s = zu::Trim(sLine);
        if (s.empty() || s[0] == '#') {
            continue;
        }
        // Splits at the first '=', so a folder may contain the character but a test name may not:
        // "rows.a=b=5" gives the key "rows.a" and the value "b=5", which is refused as a count.
        const std::size_t nEq = s.find('=');
        if (nEq == std::string::npos) {
            warn("no '='");
            continue;
        }
        const std::string sKey = zu::Trim(s.substr(0, nEq));
        const std::string sValue = zu::Trim(s.substr(nEq + 1));
        if (sKey.rfind("path.", 0) == 0) {
            const std::string sRole = sKey.substr(5);
            bool bFound = false;
            // Starts after kNone, so a bare "path." matches nothing and is warned about instead of
            // finding the empty entry.
            for (int n = kNone + 1; n < kRoleCount; ++n) {
                if (sRole == s_arrKeys[n]) {
                    SetFolder(static_cast<ERole>(n), sValue);
                    bFound = true;
                }
            }
            if (!bFound) {
                warn("unknown folder role \"" + sRole + "\"");
            }
        } else if (sKey.rfind("rows.", 0) == 0 && sKey.size() > 5) {
            int nRows = 0;
            if (ParseCount(sValue, nRows)) {
                // A repeated test name overwrites the earlier count, so the last line wins.
                m_mapExpected[sKey.substr(5)] = nRows;
            } else {
                warn("not a row count: \"" + sValue + "\"");
            }
        } else {
            warn("unknown key \"" + sKey + "\"");
        }
    }
    return true;
}

std::string CQueryTestConfig::ToText() const
{
    std::ostringstream out;
    for (int n = kNone + 1; n < kRoleCount; ++n) {
        // Writes defaults too, so loading this text elsewhere also replaces the folders that
        // depend on HOME.
        out << "path." << s_arrKeys[n] << "=" << m_arrFolders[n] << "\n";
    }
    for (const auto& [sName, nRows] : m_mapExpected) {
        out << "rows." << sName << "=" << nRows << "\n";
    }
    return out.str();
}

std::string CQueryTestConfig::Folder(ERole eRole) const
{
    return eRole > kNone && eRole < kRoleCount ? m_arrFolders[eRole] : "";
}

void CQueryTestConfig::SetFolder(ERole eRole, const std::string& sFolder)
{
    if (eRole > kNone && eRole < kRoleCount) {
        m_arrFolders[eRole] = zu::WithSlash(sFolder);
    }
}

int CQueryTestConfig::ExpectedRowsOf(const std::string& sTest) const
{
    const auto it = m_mapExpected.find(sTest);
    // -1 cannot clash with a count from the file, since ParseCount refuses a minus sign; 0 is a
    // real expectation of no rows.
    return it == m_mapExpected.end() ? -1 : it->second;
}
