// The update state file and the update log. The program never downloads or installs anything itself: a
// separate updater program does, and tells the main window what it found through the state file
// "ZuFinder_UpdateState.ini" in the data folder (one "Key=Value" line per entry). This program only reads
// that file, except for one rewrite when a downloaded installer has disappeared. Each update run appends
// a banner and its event lines to Logs/Update.log (Update1.log when that cannot be opened), which is
// moved to Update-prev.log once it grows past 512 KB.
//
// Threading: objects are locals of one call on the UI thread.
#pragma once

#include <cstdio>
#include <string>

// The state file "ZuFinder_UpdateState.ini" of the data folder.
class CUpdateState
{
public:
    static constexpr const char* kFileName = "ZuFinder_UpdateState.ini";
    // FallbackUrl when the file names none: the download page.
    static constexpr const char* kDefaultFallbackUrl = "https://www.velbrosoft.com/";

    CUpdateState() { Reset(); }

    // Resets every member, then reads sDataFolder + kFileName: each line is split at its first '=' (a line
    // without one, or starting with one, is skipped), key and value are trimmed, keys compare without
    // regard to case, a later line wins and unknown keys are ignored; FailureCount is the leading decimal
    // number of its value (0 when there is none). False when the file cannot be opened (members at their
    // start values); true otherwise, also for an empty file.
    bool Read(const std::string& sDataFolder);
    // Writes the eight lines (Status, RemoteVersion, ReleaseDate, InstallerName, InstallerPath, FallbackUrl,
    // FailureCount, LastError; CR LF ends) through a temporary file and a rename, so a reader never sees
    // half a file. An empty FallbackUrl is written as the default. False when it cannot be written.
    bool Write(const std::string& sDataFolder) const;

    // Status is "Ready" or "ManualDownload" (case-insensitive).
    bool IsReady() const;
    bool IsManualDownload() const;
    // The installer of a "Ready" state: InstallerPath, else the pending-updates path of InstallerName,
    // else "".
    std::string InstallerFile(const std::string& sDataFolder) const;
    // Whether the main window offers the update: "ManualDownload", or "Ready" with an installer file that
    // exists and is not a folder.
    bool IsOffered(const std::string& sDataFolder) const;

    std::string m_sStatus;
    std::string m_sRemoteVersion;
    std::string m_sReleaseDate;
    std::string m_sInstallerName;
    std::string m_sInstallerPath;
    std::string m_sFallbackUrl; // the default address unless the file names one
    std::string m_sLastError;
    int m_nFailureCount = 0;

private:
    void Reset();
};

// sDataFolder + "PendingUpdates/" + sFileName: where the updater leaves files for the program.
std::string GetPendingUpdatePath(const std::string& sDataFolder, const std::string& sFileName);
// sFolder without trailing white space and with one trailing '/' ("" stays "").
std::string AddTrailingSlash(const std::string& sFolder);

// The log of one update run (a local of the run).
class CUpdateLog
{
public:
    static constexpr long kRotateBytes = 0x80000; // a larger file becomes "-prev" before it is opened

    CUpdateLog() = default;
    virtual ~CUpdateLog(); // Close
    CUpdateLog(const CUpdateLog&) = delete;
    CUpdateLog& operator=(const CUpdateLog&) = delete;

    // Opens the log (Update.log, else Update1.log, in sDataFolder's Logs folder) and, when open, writes the
    // banner: 46 '*', "    <title>  <version>", 46 '*'. A log that opens under neither name leaves the
    // object closed; every write is then skipped.
    void WriteBanner(const std::string& sTitle, const std::string& sVersion, const std::string& sDataFolder);
    // "Logs/Update<n>.log" (no number for 0) after rotating it; opened for appending, created when missing,
    // and locked against other writers. False when it cannot be opened or another writer holds it.
    bool Open(const std::string& sDataFolder, int nNumber);
    // Moves sPath to its "-prev" name (inserted before the last '.') when it is larger than kRotateBytes,
    // deleting an older "-prev" file first. Failures are ignored.
    static void Rotate(const std::string& sPath);
    static std::string PrevName(const std::string& sPath);
    // One event line: "Www Mmm dd hh:mm:ss.mmm: <text>" (an empty stamp when the clock cannot be read),
    // flushed at once.
    void WriteLine(const std::string& sText);
    void Close();

    bool IsOpen() const { return m_bOpen; }
    const std::string& Path() const { return m_sPath; }

private:
    bool m_bOpen = false;
    std::string m_sPath;
    std::FILE* m_pFile = nullptr;
};
