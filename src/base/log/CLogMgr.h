// The program's log: one text file in the Logs folder of the data folder ("Zu-Finder.log"), shared by
// every process of the program. Each call writes one entry: a timestamp, the process id and the text,
// in a single append write, so entries of several threads and processes never interleave. An entry is
// one line: the control characters of its text (line ends included) are written escaped ("\n", "\x1B"),
// so that a file name holding them can neither forge an entry nor drive a terminal that shows the log. The first
// entry an object writes is the process line (pid, executable, arguments, version). A file that has
// grown past its limit is renamed to "<name>-prev.log" (replacing the older one) and a new one begun.
//
// Entries written before Init are kept (up to a bound) and written when Init names the file.
// The settings object derives from this class.
//
// Threading: every method may be called from any thread.
#pragma once

#include "platform/CUniqueFd.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CLogMgr
{
public:
    static constexpr int64_t kDefaultMaxBytes = 8 * 1024 * 1024;

    CLogMgr();
    virtual ~CLogMgr();
    CLogMgr(const CLogMgr&) = delete;
    CLogMgr& operator=(const CLogMgr&) = delete;

    // Names the log file: sLogsFolder + sProductName + ".log" (the folder is created when missing; empty
    // sLogsFolder = zu::LogsFolder()). The data and application folders are remembered for GetDbSize and
    // the caller. Writes the entries kept so far. False when the file cannot be opened (entries are then
    // kept and the next Init tries again).
    bool Init(const std::string& sLogsFolder, const std::string& sDataFolder, const std::string& sAppFolder,
              const std::string& sProductName);
    bool IsInit() const;

    // Writes sShort and sFull (the short and full version) as the log's start entry.
    void StartLog_Delayed(const std::string& sShort, const std::string& sFull);

    // One entry whatever the diagnostics level.
    void AlwaysLog(const std::string& sText);
    // One entry only at the verbose level (2).
    void IfVerbose2(const std::string& sText);
    // One entry; with bIfAppLog only while the application log is on. bTimestamp false leaves the
    // timestamp out; bAlsoStderr copies the text to stderr.
    void WriteLog(const std::string& sText, bool bIfAppLog = true, bool bTimestamp = true, bool bAlsoStderr = false);
    // The text as it stands (one write, no timestamp; a final line end is added when missing): its line
    // ends stay (CR LF written as LF), its other control characters are escaped.
    void WriteDirect(const std::string& sText);
    // A process's closing entry: "<sWhat>, pid <pid>, <command line>, peak <sPeak>".
    void LogProcess(const std::string& sWhat, const std::string& sComLine, const std::string& sPeak);
    // Logs a refused thread-priority change.
    void _LogThreadPriority_Error(int nPriority);

    // Diagnostics level 0, 1 or 2 (other values are clamped).
    void ShowDiag(int nLevel);
    int GetDiagLevel() const;
    bool IsMin() const;     // level 1 or more
    bool IsVerbose() const; // level 2

    void EnableAppLog(bool bEnable);
    void EnableFclLog(bool bEnable);
    bool IsAppLogEnabled() const;
    bool IsFclLogEnabled() const;

    // The log file's full path ("" before Init) and its folder (ends with '/').
    std::string GetLogFile() const;
    std::string GetLogPath() const;
    const std::string& GetDataFolder() const { return m_sDataFolder; }
    const std::string& GetAppFolder() const { return m_sAppFolder; }
    const std::string& GetProductName() const { return m_sProductName; }

    // The size of the index database in the data folder ("ZuSl.db" and its -wal) in bytes, and as text
    // ("12.34 MB", two decimals) into sOut; bLog also logs "Database size: <text>". -1 when absent.
    int64_t GetDbSize(std::string& sOut, bool bLog);

    // sText with each control character escaped: "\n", "\r", "\t", "\xNN" for the other C0 controls and
    // DEL, "\uNNNN" for the C1 controls (U+0080 to U+009F) of UTF-8; every other byte as it is.
    static std::string EscapeText(const std::string& sText);

    // The current local date and time, "2026-01-30 14:05:09".
    static std::string GetDateTime();

    // Rotation limit in bytes (tests make it small).
    void SetMaxBytes(int64_t nMaxBytes);

private:
    void Write(const std::string& sText, bool bTimestamp);
    // With m_mutex held.
    bool OpenFileLocked();
    void WriteLocked(const std::string& sEntry);
    void RotateIfLargeLocked();
    std::string ProcessLine() const;

    mutable std::mutex m_mutex;
    CUniqueFd m_fd;            // the open log file (O_APPEND), none before Init
    uint64_t m_nFileIno = 0;   // inode of m_fd, to notice another process's rotation
    std::string m_sLogFile;    // full path
    std::string m_sLogsFolder; // ends with '/'
    std::string m_sDataFolder;
    std::string m_sAppFolder;
    std::string m_sProductName;
    std::vector<std::string> m_arrPending; // entries written before Init (bounded)
    bool m_bProcessLineDone = false;
    int m_nDiagLevel = 0;
    bool m_bAppLog = false;
    bool m_bFclLog = false;
    int64_t m_nMaxBytes = kDefaultMaxBytes;
};
