// The update state file and the update log.
#include "app/CUpdateState.h"

#include "base/util/ZuStrings.h"
#include "platform/CUniqueFd.h"
#include "platform/ZuPaths.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool EqualNoCase(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

} // namespace

std::string AddTrailingSlash(const std::string& sFolder)
{
    std::string s = sFolder;
    // White space goes first, so that the slash test below sees the real last character: "/data/zu
    // \r\n" becomes "/data/zu/".
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.pop_back();
    }
    // An empty folder must stay empty, since a lone "/" would turn every path built on it into one
    // under the root folder.
    if (!s.empty() && s.back() != '/') {
        s += '/';
    }
    return s;
}

std::string GetPendingUpdatePath(const std::string& sDataFolder, const std::string& sFileName)
{
    return AddTrailingSlash(sDataFolder) + "PendingUpdates/" + sFileName;
}

// ---- CUpdateState ----------------------------------------------------------------------------------------

void CUpdateState::Reset()
{
    m_sStatus.clear();
    m_sRemoteVersion.clear();
    m_sReleaseDate.clear();
    m_sInstallerName.clear();
    m_sInstallerPath.clear();
    // A file without a FallbackUrl line leaves this value standing, because Read assigns only the
    // keys it finds.
    m_sFallbackUrl = kDefaultFallbackUrl;
    m_sLastError.clear();
    m_nFailureCount = 0;
}

bool CUpdateState::Read(const std::string& sDataFolder)
{
    // Runs before the file is opened, so a failed or partial read never leaves values of an
    // earlier Read behind.
    Reset();
    std::ifstream in(AddTrailingSlash(sDataFolder) + kFileName, std::ios::binary);
    if (!in) {
        return false;
    }
    std::string sLine;
    while (std::getline(in, sLine)) {
        const std::size_t nEq = sLine.find('=');
        if (nEq == std::string::npos || nEq == 0) {
            continue;
        }
        const std::string sKey = zu::Trim(std::string_view(sLine).substr(0, nEq));
        // The stream is binary and getline cuts at LF only, so the CR of a CR LF line is still at
        // the end here and is left to Trim.
        const std::string sValue = zu::Trim(std::string_view(sLine).substr(nEq + 1));
        if (EqualNoCase(sKey, "Status")) {
            m_sStatus = sValue;
        } else if (EqualNoCase(sKey, "RemoteVersion")) {
            m_sRemoteVersion = sValue;
        } else if (EqualNoCase(sKey, "ReleaseDate")) {
            m_sReleaseDate = sValue;
        } else if (EqualNoCase(sKey, "InstallerName")) {
            m_sInstallerName = sValue;
        } else if (EqualNoCase(sKey, "InstallerPath")) {
            m_sInstallerPath = sValue;
        } else if (EqualNoCase(sKey, "FallbackUrl")) {
            m_sFallbackUrl = sValue;
        } else if (EqualNoCase(sKey, "LastError")) {
            m_sLastError = sValue;
        } else if (EqualNoCase(sKey, "FailureCount")) {
            // strtol stops at the first non-digit and gives 0 for letters; the clamp keeps it in 32 bits.
            const long n = std::strtol(sValue.c_str(), nullptr, 10);
            // With a 64-bit long, "3000000000" is stored as 2147483647 and "12abc" as 12.
            m_nFailureCount = static_cast<int>(std::clamp<long>(n, long{INT32_MIN}, long{INT32_MAX}));
        }
    }
    return true;
}

bool CUpdateState::Write(const std::string& sDataFolder) const
{
    const std::string sPath = AddTrailingSlash(sDataFolder) + kFileName;
    // The temporary file sits beside the target, so the rename below stays within one file system
    // and can replace the old file in one step.
    const std::string sTemp = sPath + ".tmp";
    {
        std::ofstream out(sTemp, std::ios::binary | std::ios::trunc);
        if (!out) {
            return false;
        }
        const std::array<std::pair<const char*, std::string>, 8> arrLines{{
            {"Status", m_sStatus},
            {"RemoteVersion", m_sRemoteVersion},
            {"ReleaseDate", m_sReleaseDate},
            {"InstallerName", m_sInstallerName},
            {"InstallerPath", m_sInstallerPath},
            {"FallbackUrl", m_sFallbackUrl.empty() ? std::string(kDefaultFallbackUrl) : m_sFallbackUrl},
            {"FailureCount", std::to_string(m_nFailureCount)},
            {"LastError", m_sLastError},
        }};
        for (const auto& [pszKey, sValue] : arrLines) {
            out << pszKey << '=' << sValue << "\r\n";
        }
        // Output is buffered, so a failure such as a full disk may show only at the flush; testing
        // the stream before it could let a cut-off file replace the good one.
        out.flush();
        if (!out) {
            std::error_code ec;
            fs::remove(sTemp, ec);
            return false;
        }
    }
    // The block above has ended, so the stream is closed before the file takes its final name.
    std::error_code ec;
    fs::rename(sTemp, sPath, ec);
    if (ec) {
        fs::remove(sTemp, ec);
        return false;
    }
    return true;
}

bool CUpdateState::IsReady() const
{
    return EqualNoCase(m_sStatus, "Ready");
}

bool CUpdateState::IsManualDownload() const
{
    return EqualNoCase(m_sStatus, "ManualDownload");
}

std::string CUpdateState::InstallerFile(const std::string& sDataFolder) const
{
    if (!m_sInstallerPath.empty()) {
        return m_sInstallerPath;
    }
    // Without a name the result is empty rather than the bare "PendingUpdates/" folder, and
    // IsOffered takes empty as no installer.
    return m_sInstallerName.empty() ? std::string() : GetPendingUpdatePath(sDataFolder, m_sInstallerName);
}

bool CUpdateState::IsOffered(const std::string& sDataFolder) const
{
    // A manual download has no local installer to look for, so this state is offered without the
    // file check below.
    if (IsManualDownload()) {
        return true;
    }
    if (!IsReady()) {
        return false;
    }
    const std::string sFile = InstallerFile(sDataFolder);
    std::error_code ec;
    // The overloads with an error code report through ec instead of throwing on a path that cannot
    // be examined.
    return !sFile.empty() && fs::exists(sFile, ec) && !fs::is_directory(sFile, ec);
}

// ---- CUpdateLog ------------------------------------------------------------------------------------------

CUpdateLog::~CUpdateLog()
{
    Close();
}

std::string CUpdateLog::PrevName(const std::string& sPath)
{
    const std::size_t nDot = sPath.rfind('.');
    const std::size_t nSlash = sPath.rfind('/');
    // A '.' only counts inside the file name and not as its first character.
    if (nDot == std::string::npos || nDot == 0 || (nSlash != std::string::npos && nDot <= nSlash + 1)) {
        return sPath + "-prev";
    }
    // "Logs/Update.log" becomes "Logs/Update-prev.log"; a name without a usable '.' gets the
    // suffix at its end above.
    return sPath.substr(0, nDot) + "-prev" + sPath.substr(nDot);
}

void CUpdateLog::Rotate(const std::string& sPath)
{
    std::error_code ec;
    const auto nSize = fs::file_size(sPath, ec);
    // A missing file sets ec, so a first run has nothing to move. A log of exactly 524288 bytes
    // stays; one byte more moves it.
    if (ec || nSize <= static_cast<std::uintmax_t>(kRotateBytes)) {
        return;
    }
    const std::string sPrev = PrevName(sPath);
    fs::remove(sPrev, ec);
    fs::rename(sPath, sPrev, ec);
}

bool CUpdateLog::Open(const std::string& sDataFolder, int nNumber)
{
    const std::string sFolder = AddTrailingSlash(sDataFolder) + "Logs/";
    zu::EnsureFolder(sFolder);
    m_sPath = sFolder + "Update" + (nNumber != 0 ? std::to_string(nNumber) : std::string()) + ".log";
    // Must come before the open: a descriptor follows its file through a rename, so rotating later
    // would send the new lines into the "-prev" file.
    Rotate(m_sPath);
    CUniqueFd fd(::open(m_sPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!fd) {
        return false;
    }
    // Other writers are denied: a second run holding the file makes this one take the other name.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        return false;
    }
    // The stream wraps the same descriptor, so the lock taken above stays in force for as long as
    // the stream is open.
    m_pFile = ::fdopen(fd.Get(), "a");
    if (!m_pFile) {
        return false;
    }
    fd.Release(); // the stream owns it now
    return true;
}

void CUpdateLog::WriteBanner(const std::string& sTitle, const std::string& sVersion, const std::string& sDataFolder)
{
    // Open overwrites m_pFile without closing it, so a stream of an earlier banner, and its lock,
    // must be let go first.
    Close();
    // The second name is tried only when the first fails, and m_sPath then names the file tried
    // last. m_bOpen is set here and not in Open, and WriteLine depends on it.
    m_bOpen = Open(sDataFolder, 0) || Open(sDataFolder, 1);
    if (!m_bOpen) {
        return;
    }
    const std::string sStars(46, '*');
    std::fputs(fmt::format("{}\r\n    {}  {}\r\n{}\r\n", sStars, sTitle, sVersion, sStars).c_str(), m_pFile);
    std::fflush(m_pFile);
}

void CUpdateLog::WriteLine(const std::string& sText)
{
    if (!m_bOpen) {
        return;
    }
    std::string sStamp;
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tmLocal{};
    char szCtime[32] = {};
    if (t != static_cast<std::time_t>(-1) && ::localtime_r(&t, &tmLocal) &&
        std::strftime(szCtime, sizeof szCtime, "%a %b %d %H:%M:%S", &tmLocal) > 0) {
        // The remainder of the milliseconds since the epoch is the part within the current second;
        // it is padded to three digits, so 42 ms ends the stamp with ".042".
        const auto nMs = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        sStamp = fmt::format("{}.{:03d}", szCtime, static_cast<int>(nMs));
    }
    std::fputs((sStamp + ": " + sText + "\r\n").c_str(), m_pFile);
    // Flushing after each line keeps the events written so far in the file even if the process
    // ends abruptly.
    std::fflush(m_pFile);
}

void CUpdateLog::Close()
{
    m_bOpen = false;
    // The null test and the reset below make repeated calls harmless, as when the destructor
    // follows an explicit Close.
    if (m_pFile) {
        std::fclose(m_pFile); // also ends the lock
        m_pFile = nullptr;
    }
}
