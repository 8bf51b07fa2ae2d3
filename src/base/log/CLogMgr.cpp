// The shared log file: timestamped entries appended with one write each, the process line, rotation.
#include "base/log/CLogMgr.h"

#include "base/util/ZuVersion.h"
#include "platform/ZuPaths.h"
#include "platform/ZuTime.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Once this many entries wait for a file, WriteLocked drops further ones, so the earliest are
// kept. A kept entry was formatted when it was logged and carries that time, not the time it
// reaches the file.
constexpr size_t kMaxPending = 1000;

std::string Timestamp()
{
    using namespace std::chrono;
    // The seconds and the milliseconds come from one reading of the clock; with two, an entry
    // written as the second changes could pair the old second with the new fraction.
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    // Only the part below a second is left: 1700000000007 ms gives 7, printed as .007.
    const auto nMs = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return fmt::format("{}.{:03d}", zu::LocalTimeText("%Y-%m-%d %H:%M:%S", t), int(nMs));
}

// The text without its final line ends, CR LF and lone CR made LF, and one final LF.
std::string AsLines(const std::string& sText)
{
    // "a\r\nb\rc\n\n" becomes "a\nb\nc\n"; an empty text becomes a single LF.
    std::string s;
    s.reserve(sText.size() + 1);
    for (size_t i = 0; i < sText.size(); ++i) {
        const char c = sText[i];
        if (c == '\r') {
            // This CR is dropped because the LF after it is copied in the next turn; writing one
            // for both would double the line end.
            if (i + 1 < sText.size() && sText[i + 1] == '\n')
                continue;
            s += '\n';
        } else {
            s += c;
        }
    }
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    s += '\n';
    return s;
}

// One entry's text on one line: without its final line ends, every control character escaped, one LF.
std::string AsOneLine(const std::string& sText)
{
    // The final line ends are cut before escaping, or they would show up as a written \n at the
    // end of the entry. Those inside the text stay and are escaped.
    size_t nEnd = sText.size();
    while (nEnd > 0 && (sText[nEnd - 1] == '\n' || sText[nEnd - 1] == '\r'))
        --nEnd;
    return CLogMgr::EscapeText(sText.substr(0, nEnd)) + '\n';
}

// A block's lines (AsLines) with the control characters inside each line escaped.
std::string AsEscapedLines(const std::string& sText)
{
    const std::string sLines = AsLines(sText);
    std::string s;
    size_t nStart = 0;
    while (nStart < sLines.size()) {
        // Always finds an LF, because AsLines ends its result with one; nEnd + 1 is therefore the
        // start of the next line or the end of the text.
        const size_t nEnd = sLines.find('\n', nStart);
        s += CLogMgr::EscapeText(sLines.substr(nStart, nEnd - nStart)) + '\n';
        nStart = nEnd + 1;
    }
    return s;
}

// Writes all of sData with one write call where the kernel allows (it does for regular files).
bool WriteAll(int nFd, const std::string& sData)
{
    // Counts the bytes written so far, so that after a short write the loop goes on with the rest
    // instead of repeating the start.
    size_t nDone = 0;
    while (nDone < sData.size()) {
        const ssize_t n = ::write(nFd, sData.data() + nDone, sData.size() - nDone);
        if (n < 0) {
            // A signal interrupted the call before anything was written; the same bytes are tried
            // again.
            if (errno == EINTR)
                continue;
            return false;
        }
        nDone += size_t(n);
    }
    return true;
}

// The arguments of this process (not the executable), joined by blanks; one holding a blank is quoted.
std::string ReadCmdline()
{
    // The kernel gives the arguments one after the other, each ended by a NUL, so blanks inside an
    // argument can still be told from the gaps between arguments.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string sRaw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arr;
    size_t nStart = 0;
    for (size_t i = 0; i < sRaw.size(); ++i) {
        if (sRaw[i] == '\0') {
            arr.push_back(sRaw.substr(nStart, i - nStart));
            nStart = i + 1;
        }
    }
    // Takes a last argument that has no NUL after it.
    if (nStart < sRaw.size())
        arr.push_back(sRaw.substr(nStart));
    std::string s;
    // Starts at 1 to pass over the executable, which ProcessLine prints from ExecutablePath.
    // Arguments -f and "my file" give -f "my file".
    for (size_t i = 1; i < arr.size(); ++i) {
        if (!s.empty())
            s += ' ';
        s += arr[i].find(' ') != std::string::npos ? "\"" + arr[i] + "\"" : arr[i];
    }
    return s;
}

} // namespace

CLogMgr::CLogMgr() = default;

CLogMgr::~CLogMgr()
{
    std::lock_guard lock(m_mutex);
    m_fd.Reset();
}

bool CLogMgr::Init(const std::string& sLogsFolder, const std::string& sDataFolder, const std::string& sAppFolder,
                   const std::string& sProductName)
{
    // Held to the end, so an entry of another thread cannot get into the file ahead of the ones
    // kept from before.
    std::lock_guard lock(m_mutex);
    m_sLogsFolder = sLogsFolder.empty() ? zu::LogsFolder() : zu::WithSlash(sLogsFolder);
    m_sDataFolder = sDataFolder.empty() ? std::string() : zu::WithSlash(sDataFolder);
    m_sAppFolder = sAppFolder.empty() ? std::string() : zu::WithSlash(sAppFolder);
    m_sProductName = sProductName.empty() ? std::string(zu::kProductName) : sProductName;
    m_sLogFile = m_sLogsFolder + m_sProductName + ".log";
    m_fd.Reset();
    zu::EnsureFolder(m_sLogsFolder);
    // On failure m_arrPending has not been touched yet, so the entries wait for the next Init.
    if (!OpenFileLocked())
        return false;
    // Done before the kept entries are written, so that they go to the new file when the old one
    // is already full.
    RotateIfLargeLocked();
    std::vector<std::string> arrPending;
    // The list is emptied into a local one first, because WriteLocked may append to m_arrPending
    // when it cannot reopen the file, which would break a loop over that same vector.
    arrPending.swap(m_arrPending);
    for (const auto& sEntry : arrPending)
        WriteLocked(sEntry);
    return true;
}

// Tells whether the file is open now, so it can turn false again after a good Init when a later
// reopening fails.
bool CLogMgr::IsInit() const
{
    std::lock_guard lock(m_mutex);
    return m_fd.IsValid();
}

bool CLogMgr::OpenFileLocked()
{
    // O_APPEND puts each write at the file's current end, even when other processes have written
    // since. Mode 0600 gives a new file to its owner alone, and O_CLOEXEC keeps the descriptor out
    // of programs this process starts.
    CUniqueFd fd(::open(m_sLogFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (!fd)
        return false;
    struct stat st
    {
    };
    fstat(fd.Get(), &st);
    // Descriptor and inode change together, and only after the open worked; WriteLocked compares
    // this inode with the one the name leads to.
    m_fd = std::move(fd);
    m_nFileIno = uint64_t(st.st_ino);
    return true;
}

void CLogMgr::RotateIfLargeLocked()
{
    struct stat st
    {
    };
    // The size is asked of the file itself, so what other processes appended counts as well.
    if (!m_fd || fstat(m_fd.Get(), &st) != 0 || st.st_size < m_nMaxBytes)
        return;
    // Several processes may see the file large at once: the lock and the second look let one of them
    // rotate; the others notice the new file by its inode and reopen.
    const std::string sLock = m_sLogFile + ".lock";
    const CUniqueFd lockFd(::open(sLock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lockFd)
        return;
    // Waits until another process has finished its rotation.
    if (flock(lockFd.Get(), LOCK_EX) == 0) {
        struct stat stPath
        {
        };
        // Looks at the name, not at m_fd: if another process rotated during the wait, m_fd still
        // points to the large renamed file while the name leads to a new small one, and a second
        // rename would replace the full -prev file with it.
        if (stat(m_sLogFile.c_str(), &stPath) == 0 && stPath.st_size >= m_nMaxBytes) {
            std::string sPrev = m_sLogFile;
            sPrev.insert(sPrev.size() - 4, "-prev"); // "Zu-Finder.log" -> "Zu-Finder-prev.log"
            std::rename(m_sLogFile.c_str(), sPrev.c_str());
        }
        // Needed whoever did the rename, as an open descriptor follows the file to its new name.
        // The file is reopened, and so created, before the lock is released.
        m_fd.Reset();
        OpenFileLocked();
        flock(lockFd.Get(), LOCK_UN);
    }
}

void CLogMgr::WriteLocked(const std::string& sEntry)
{
    // Without an open file the entry is only kept; nothing is reopened here, so after a failed
    // reopening the entries wait for the next Init.
    if (!m_fd) {
        if (m_arrPending.size() < kMaxPending)
            m_arrPending.push_back(sEntry);
        return;
    }
    // Another process may have rotated the file: write to the file that now has the name.
    struct stat st
    {
    };
    // A name that leads nowhere is treated like a new inode: the file was moved or deleted, and
    // opening it creates it again.
    if (stat(m_sLogFile.c_str(), &st) != 0 || uint64_t(st.st_ino) != m_nFileIno) {
        m_fd.Reset();
        if (!OpenFileLocked()) {
            m_arrPending.push_back(sEntry);
            return;
        }
    }
    // The process line and the first entry go out in one write, so no other process can get an
    // entry between them. When that entry was kept from before Init, the process line bears the
    // later time of the two.
    if (!m_bProcessLineDone) {
        m_bProcessLineDone = true;
        WriteAll(m_fd.Get(), ProcessLine() + sEntry);
    } else {
        WriteAll(m_fd.Get(), sEntry);
    }
    // Checked after the write, so the entry that crosses the limit is the last in the old file,
    // which may exceed the limit by that entry.
    RotateIfLargeLocked();
}

std::string CLogMgr::ProcessLine() const
{
    return fmt::format("{} [{}] Process, pid {}, {}, arguments: {}, version {}\n", Timestamp(), getpid(), getpid(),
                       zu::ExecutablePath(), ReadCmdline(), zu::kVersionText);
}

std::string CLogMgr::EscapeText(const std::string& sText)
{
    std::string s;
    s.reserve(sText.size());
    for (size_t i = 0; i < sText.size(); ++i) {
        // Where char is signed, the bytes of UTF-8 letters would be negative and pass the test for
        // values below 0x20, so they are compared unsigned.
        const unsigned char c = static_cast<unsigned char>(sText[i]);
        if (c == '\n') {
            s += "\\n";
        } else if (c == '\r') {
            s += "\\r";
        } else if (c == '\t') {
            s += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            s += fmt::format("\\x{:02X}", c);
        } else if (c == 0xC2 && i + 1 < sText.size() && static_cast<unsigned char>(sText[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(sText[i + 1]) <= 0x9F) {
            // The C1 controls in UTF-8 (U+0080 to U+009F): some terminals act on them as on ESC.
            s += fmt::format("\\u{:04X}", static_cast<unsigned char>(sText[++i]));
        } else {
            s += static_cast<char>(c);
        }
    }
    return s;
}

void CLogMgr::Write(const std::string& sText, bool bTimestamp)
{
    // An entry is one line, whatever its text holds (a file name with a line end in it cannot pass for
    // an entry of its own); a text without a timestamp is the program's own block and keeps its lines.
    const std::string sEntry =
        bTimestamp ? fmt::format("{} [{}] {}", Timestamp(), getpid(), AsOneLine(sText)) : AsEscapedLines(sText);
    // Taken after the entry is formatted, so threads wait only for the file work. Two threads may
    // therefore write in another order than their timestamps.
    std::lock_guard lock(m_mutex);
    WriteLocked(sEntry);
}

void CLogMgr::StartLog_Delayed(const std::string& sShort, const std::string& sFull)
{
    std::string sProduct;
    {
        // Released before Write, which locks the same mutex; std::mutex is not recursive, so
        // holding it across the call would block forever.
        std::lock_guard lock(m_mutex);
        sProduct = m_sProductName.empty() ? std::string(zu::kProductName) : m_sProductName;
    }
    Write(fmt::format("Start {} {} ({})", sProduct, sShort, sFull), true);
}

void CLogMgr::AlwaysLog(const std::string& sText)
{
    Write(sText, true);
}

void CLogMgr::IfVerbose2(const std::string& sText)
{
    if (IsVerbose())
        Write(sText, true);
}

void CLogMgr::WriteLog(const std::string& sText, bool bIfAppLog, bool bTimestamp, bool bAlsoStderr)
{
    // Also holds back the copy to stderr. The application log starts switched off, so calls with
    // the default bIfAppLog write nothing until EnableAppLog(true).
    if (bIfAppLog && !IsAppLogEnabled())
        return;
    if (bAlsoStderr)
        std::fprintf(stderr, "%s\n", sText.c_str());
    Write(sText, bTimestamp);
}

void CLogMgr::WriteDirect(const std::string& sText)
{
    Write(sText, false);
}

void CLogMgr::LogProcess(const std::string& sWhat, const std::string& sComLine, const std::string& sPeak)
{
    Write(fmt::format("{}, pid {}, {}, peak {}", sWhat, getpid(), sComLine, sPeak), true);
}

void CLogMgr::_LogThreadPriority_Error(int nPriority)
{
    // Reads errno here, so it must be called right after the refused change, before another call
    // can overwrite the value.
    Write(fmt::format("Thread priority {} refused: {}", nPriority, std::strerror(errno)), true);
}

void CLogMgr::ShowDiag(int nLevel)
{
    std::lock_guard lock(m_mutex);
    // 5 becomes 2 and -1 becomes 0, so IsMin and IsVerbose need to test a lower bound only.
    m_nDiagLevel = std::clamp(nLevel, 0, 2);
}

int CLogMgr::GetDiagLevel() const
{
    std::lock_guard lock(m_mutex);
    return m_nDiagLevel;
}

bool CLogMgr::IsMin() const
{
    return GetDiagLevel() >= 1;
}

bool CLogMgr::IsVerbose() const
{
    return GetDiagLevel() >= 2;
}

void CLogMgr::EnableAppLog(bool bEnable)
{
    std::lock_guard lock(m_mutex);
    m_bAppLog = bEnable;
}

void CLogMgr::EnableFclLog(bool bEnable)
{
    std::lock_guard lock(m_mutex);
    m_bFclLog = bEnable;
}

bool CLogMgr::IsAppLogEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_bAppLog;
}

bool CLogMgr::IsFclLogEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_bFclLog;
}

std::string CLogMgr::GetLogFile() const
{
    // The copy returned is made under the lock, so an Init in another thread cannot change the
    // text while it is read.
    std::lock_guard lock(m_mutex);
    return m_sLogFile;
}

std::string CLogMgr::GetLogPath() const
{
    std::lock_guard lock(m_mutex);
    return m_sLogsFolder;
}

int64_t CLogMgr::GetDbSize(std::string& sOut, bool bLog)
{
    const std::string sFolder = m_sDataFolder.empty() ? zu::DataFolder() : m_sDataFolder;
    const std::string sPath = sFolder + "ZuSl.db";
    std::error_code ec;
    const auto nDb = fs::file_size(sPath, ec);
    // An absent database gives -1, while one that exists but is empty gives 0; the text is 0.00 MB
    // in both cases, so callers tell them apart by the number.
    if (ec) {
        sOut = "0.00 MB";
        if (bLog)
            AlwaysLog("Database size: none (" + sPath + ")");
        return -1;
    }
    // This call sets ec anew; a missing -wal file is no error and counts as 0 bytes.
    const auto nWal = fs::file_size(sPath + "-wal", ec);
    const int64_t nTotal = int64_t(nDb) + (ec ? 0 : int64_t(nWal));
    // From 1024 MB on the text is in GB: 1610612736 bytes are 1536 MB, shown as 1.50 GB.
    const double dMb = double(nTotal) / 1048576.0;
    sOut = dMb >= 1024.0 ? fmt::format("{:.2f} GB", dMb / 1024.0) : fmt::format("{:.2f} MB", dMb);
    if (bLog)
        AlwaysLog("Database size: " + sOut);
    return nTotal;
}

std::string CLogMgr::GetDateTime()
{
    return zu::LocalTimeText("%Y-%m-%d %H:%M:%S");
}

void CLogMgr::SetMaxBytes(int64_t nMaxBytes)
{
    std::lock_guard lock(m_mutex);
    // At least 1, because with a limit of 0 even an empty file would count as full. The new limit
    // takes effect with the next entry or Init.
    m_nMaxBytes = std::max<int64_t>(nMaxBytes, 1);
}
