// The index database connection: open and close, the replacement of the index by an empty database,
// export files, statements and their cache, one-shot queries, row collectors and diagnostics texts.
// The index facts that know the schema live in MLiteDbIndex.cpp.
#include "base/db/MLiteDb.h"

#include "base/log/CLogMgr.h"
#include "base/util/ZuProcScan.h"
#include "platform/ZuPaths.h"
#include "platform/ZuTime.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <tuple>
#include <unordered_set>

namespace fs = std::filesystem;

namespace {

// Guards Builder(). A static inside a function is made at its first use, so a call made during
// static initialisation in another source file finds it ready.
std::mutex& BuilderMutex()
{
    static std::mutex s_mutex;
    return s_mutex;
}

// The one schema builder of the process, shared by all connections. Hold BuilderMutex for every
// access, as SetSchemaBuilder and Open do. It is empty until set, and Open then builds no schema.
MLiteDb::SchemaBuilder& Builder()
{
    static MLiteDb::SchemaBuilder s_fnBuilder;
    return s_fnBuilder;
}

// A table name as an SQL identifier: in double quotes, inner quotes doubled.
std::string QuoteIdent(const std::string& sName)
{
    // An identifier cannot be bound as a parameter, so the name has to go into the SQL text
    // itself. The name a"b becomes "a""b", which SQLite reads back as a single name.
    std::string s = "\"";
    for (char c : sName) {
        if (c == '"')
            s += '"';
        s += c;
    }
    return s + "\"";
}

// Keeps an export inside its folder: a slash or ".." could lead out of it, and a NUL would cut the
// name short once it reaches the system as a C string.
bool IsPlainFileName(const std::string& sName)
{
    return !sName.empty() && sName != "." && sName != ".." && sName.find('/') == std::string::npos &&
           sName.find('\0') == std::string::npos;
}

// Writes sText to sPath through a temporary file and a rename, so that a failure keeps the old file.
bool ReplaceFile(const std::string& sPath, const std::string& sText)
{
    // The temporary file lies beside its target, so the rename stays within one file system and
    // swaps the content in one step. Two writers of the same target would share this name.
    const std::string sTmp = sPath + ".tmp";
    {
        std::ofstream out(sTmp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(sText.data(), std::streamsize(sText.size()));
        // Flushed before the test, because a full disk may show up when the buffered bytes are
        // written and not at write() itself.
        out.flush();
        if (!out) {
            out.close();
            std::error_code ec;
            fs::remove(sTmp, ec);
            return false;
        }
    }
    // The inner scope has closed the stream by now, so the text has left the program's buffers
    // before the file takes its final name.
    std::error_code ec;
    fs::rename(sTmp, sPath, ec);
    if (ec) {
        fs::remove(sTmp, ec);
        return false;
    }
    return true;
}

// A "VmHWM:" style line of /proc/self/status in kB, -1 when missing.
int64_t ProcStatusKb(const char* pszKey)
{
    std::ifstream in("/proc/self/status");
    std::string sLine;
    const size_t nKey = std::strlen(pszKey);
    while (std::getline(in, sLine)) {
        // The key must include its colon. atoll skips the blanks after it and stops at the unit,
        // so "VmHWM:   2048 kB" gives 2048.
        if (sLine.compare(0, nKey, pszKey) == 0)
            return std::atoll(sLine.c_str() + nKey);
    }
    return -1;
}

// Divides by 1024 twice, from kB to GB: 1572864 gives "1.50 GB".
std::string GbText(int64_t nKb)
{
    return fmt::format("{:.2f} GB", double(nKb) / (1024.0 * 1024.0));
}

} // namespace

MLiteDb::MLiteDb() = default;

// Closes without optimising, so that destroying an object does not start long maintenance work.
MLiteDb::~MLiteDb()
{
    Close(nullptr, false);
}

void MLiteDb::SetSchemaBuilder(SchemaBuilder fnBuilder)
{
    std::lock_guard lock(BuilderMutex());
    Builder() = std::move(fnBuilder);
}

// ---- Open, close ----------------------------------------------------------------------------------

bool MLiteDb::Open(bool bBuildSchema)
{
    // A connection that is already open is left alone, and bBuildSchema then has no effect: the
    // builder runs just when the handle is newly opened.
    if (IsOpen())
        return true;
    if (m_sDataFolder.empty())
        m_sDataFolder = zu::DataFolder();
    zu::EnsureFolder(m_sDataFolder);
    const std::string sPath = GetDbPathFile();
    if (!OpenHandle(sPath))
        return false;
    // Comes before the schema builder, since SQLite wants this setting in place when a statement
    // is prepared as well as when it is stepped.
    sqlite3_db_config(m_pDb, SQLITE_DBCONFIG_STMT_SCANSTATUS, m_bScanStatus ? 1 : 0, nullptr);
    if (bBuildSchema) {
        SchemaBuilder fnBuilder;
        {
            std::lock_guard lock(BuilderMutex());
            // The builder is copied out and called after the lock is released. It may therefore
            // set a builder or open another MLiteDb itself without waiting on a mutex that its own
            // thread holds.
            fnBuilder = Builder();
        }
        // Without a builder the file is used as it stands. When the builder fails, the handle is
        // closed again, so a false result leaves no half-built connection open.
        if (fnBuilder && !fnBuilder(*this)) {
            LogLine("Open: the index schema could not be built in " + sPath);
            Close(nullptr, false);
            return false;
        }
    }
    LogVerbose("Open: " + sPath);
    return true;
}

void MLiteDb::Close(CDlgProgress* /*pProgress*/, bool bOptimize)
{
    if (!IsOpen()) {
        ClosePreOpened();
        return;
    }
    if (bOptimize) {
        // An open transaction is rolled back by CloseHandle; optimising needs none.
        if (IsInTrans()) {
            RollbackTrans();
            LogLine("Close: a transaction still open was rolled back");
        }
        // The checkpoint follows the optimising, so that pages written by it can be carried into
        // the database file as well.
        DoOptimize(nullptr);
        DoCheckpoint(true, 0);
    }
    // An idle statement in the cache is still unfinalized for SQLite and would keep the file open.
    // Statements that are handed out are not reached by this; they are counted in the message
    // below.
    FreeCache();
    if (m_nStmtsOut > 0)
        LogLine(fmt::format("Close: {} statements are still in use; the file closes when they are handed back",
                            m_nStmtsOut));
    CloseHandle();
}

// Returns the result of Open, so after false the object is closed. The optimising is skipped, and
// the schema builder runs again on the reopened file.
bool MLiteDb::CloseAndReopen(CDlgProgress* pProgress)
{
    Close(pProgress, false);
    return Open(true);
}

std::string MLiteDb::KeptCopyName(const std::string& sDbPath, std::time_t tNow, bool bDamaged)
{
    // The stamp goes down to the minute. A second copy within the same minute gets "-2" appended,
    // a third "-3".
    const std::string sBase = sDbPath + (bDamaged ? ".damaged-" : ".kept-") + zu::LocalTimeText("%Y%m%d-%H%M", tNow);
    std::string sName = sBase;
    for (int n = 2;; ++n) {
        std::error_code ec;
        // symlink_status looks at the name itself, so a dangling link counts as taken. The "-wal"
        // name must be free too: SQLite would treat a leftover WAL as belonging to the copy put
        // beside it.
        if (!fs::exists(fs::symlink_status(sName, ec)) && !fs::exists(fs::symlink_status(sName + "-wal", ec)))
            return sName;
        sName = fmt::format("{}-{}", sBase, n);
    }
}

// Checks the file through a read-only handle of its own, so it works while this class has no
// connection open. sWhy is written on failure and left as it was on success.
bool MLiteDb::PassesQuickCheck(const std::string& sPath, std::string& sWhy)
{
    sqlite3* pDb = nullptr;
    int nRc = sqlite3_open_v2(sPath.c_str(), &pDb, SQLITE_OPEN_READONLY, nullptr);
    std::string sResult;
    if (nRc == SQLITE_OK) {
        sqlite3_stmt* pStmt = nullptr;
        // The argument 1 ends the check at the first problem, so the first row holds either "ok"
        // or one description of damage.
        nRc = sqlite3_prepare_v2(pDb, "PRAGMA quick_check(1)", -1, &pStmt, nullptr);
        if (nRc == SQLITE_OK && (nRc = sqlite3_step(pStmt)) == SQLITE_ROW) {
            const unsigned char* psz = sqlite3_column_text(pStmt, 0);
            sResult = psz != nullptr ? reinterpret_cast<const char*>(psz) : "";
        }
        sqlite3_finalize(pStmt);
    }
    // No text means that the open, the prepare or the step failed. The reason is then on the
    // handle, which SQLite usually supplies even for a failed open; without a handle, the result
    // code is turned into text.
    if (sResult.empty())
        sWhy = pDb != nullptr ? sqlite3_errmsg(pDb) : sqlite3_errstr(nRc);
    else if (sResult != "ok")
        sWhy = sResult;
    // Needed after a failed open too, since sqlite3_open_v2 can leave a handle that must be
    // released.
    sqlite3_close_v2(pDb);
    return sResult == "ok";
}

namespace {

// The time and number of a kept copy from the part of its name after the kind ("20261219-1432" or
// "20261219-1432-2"); false for anything else (its -wal, a name of the user's).
bool ParseKeptStamp(const std::string& sRest, std::string& sStamp, long& nNumber)
{
    // The length is tested first, so the iterators are formed only for a range that lies inside
    // the text.
    auto IsDigits = [](const std::string& s, size_t nFrom, size_t nCount) {
        return nFrom + nCount <= s.size() && std::all_of(s.begin() + long(nFrom), s.begin() + long(nFrom + nCount),
                                                         [](char c) { return c >= '0' && c <= '9'; });
    };
    // Thirteen characters are the least: digits at 0 to 7, a dash at 8 and digits at 9 to 12. The
    // length test comes first, so the index 8 is valid.
    if (sRest.size() < 13 || !IsDigits(sRest, 0, 8) || sRest[8] != '-' || !IsDigits(sRest, 9, 4))
        return false;
    sStamp = sRest.substr(0, 13);
    // The first copy of a minute carries no number. Counted as 1, it ranks as older than the "-2"
    // made after it.
    nNumber = 1;
    if (sRest.size() == 13)
        return true;
    if (sRest[13] != '-' || sRest.size() > 20 || !IsDigits(sRest, 14, sRest.size() - 14))
        return false;
    nNumber = std::stol(sRest.substr(14));
    return true;
}

} // namespace

// Applies nKeep to healthy and damaged copies separately, so a run of damaged ones cannot push out
// the last healthy copy. Returns the copies whose files are all gone.
std::vector<std::string> MLiteDb::RemoveOldKeptCopies(const std::string& sDbPath, int nKeep, const std::string& sSpare)
{
    const fs::path pathDb(sDbPath);
    const std::string sFileName = pathDb.filename().string();
    std::vector<std::string> arrRemoved;
    for (const char* pszKind : {".kept-", ".damaged-"}) {
        const std::string sPrefix = sFileName + pszKind;
        // The number is held as a long and not as text, so that "-10" ranks as newer than "-9".
        std::vector<std::tuple<std::string, long, std::string>> arrCopies; // (time, number, path)
        std::error_code ec;
        // Uses the overloads that report through ec instead of throwing. An error ends the
        // listing, and the copies found up to then are still dealt with.
        for (fs::directory_iterator it(pathDb.parent_path(), ec), itEnd; !ec && it != itEnd; it.increment(ec)) {
            const std::string sName = it->path().filename().string();
            std::string sStamp;
            long nNumber = 1;
            // Side files such as a copy's "-wal" share the prefix but fail ParseKeptStamp, so they
            // do not use up a place among the copies to keep.
            if (sName.starts_with(sPrefix) && ParseKeptStamp(sName.substr(sPrefix.size()), sStamp, nNumber))
                arrCopies.emplace_back(sStamp, nNumber, it->path().string());
        }
        // Newest first, so everything from index nKeep on is surplus: with nKeep 2 and five
        // copies, the entries 2, 3 and 4 go. A negative nKeep counts as 0.
        std::sort(arrCopies.begin(), arrCopies.end(), std::greater<>());
        for (size_t i = size_t(std::max(nKeep, 0)); i < arrCopies.size(); ++i) {
            const std::string& sCopy = std::get<2>(arrCopies[i]);
            // The spared copy stays even when it ranks among the surplus, as can happen after the
            // clock was set back.
            if (sCopy == sSpare)
                continue;
            // The database goes last, so that a WAL never outlives it.
            bool bRemoved = true;
            for (const char* pszSuffix : {"-wal", "-shm", "-journal", ""}) {
                // A file that is not there counts as removed, since a copy often has no side
                // files.
                if (::unlink((sCopy + pszSuffix).c_str()) != 0 && errno != ENOENT)
                    bRemoved = false;
            }
            if (bRemoved)
                arrRemoved.push_back(sCopy);
        }
    }
    return arrRemoved;
}

// Closes the connection and leaves it closed; the caller has to open the new index. The order
// limits the loss: look for other users of the files, make the empty database, put the old files
// aside, then rename the new one into place. Each refusal goes through Refuse, which logs it and
// fills the status.
MLiteDb::RedeployStatus MLiteDb::RedeployDb(bool bKeepOld)
{
    Close(nullptr, false);
    if (m_sDataFolder.empty())
        m_sDataFolder = zu::DataFolder();
    const std::string sPath = GetDbPathFile();
    // The database stands first on purpose. Keeping walks this list forwards and removing walks it
    // backwards, which gives each branch the order it needs. arrFiles has the same indexes, so the
    // suffix of arrFiles[i] is arrSuffixes[i].
    const std::vector<std::string> arrSuffixes = {"", "-wal", "-shm", "-journal"};
    std::vector<std::string> arrFiles;
    for (const std::string& sSuffix : arrSuffixes)
        arrFiles.push_back(sPath + sSuffix);
    RedeployStatus st;
    // sLog goes to the log and the status text to the user. sKeptAs is cleared so that the caller
    // is not told of a kept copy when the rebuild did not take place.
    auto Refuse = [&](zu::Status status, const std::string& sLog) {
        LogLine("RedeployDb: " + sLog);
        st.status = std::move(status);
        st.sKeptAs.clear();
        return st;
    };

    // Removing the files under a live connection would leave it writing into a deleted file, and its
    // WAL could later be replayed onto the new database: refuse while any process holds one open.
    const auto arrHolders = zu::FindProcessesHoldingFiles(arrFiles);
    if (!arrHolders.empty()) {
        std::string sWho;
        for (const auto& info : arrHolders)
            sWho += fmt::format("{}{} ({})", sWho.empty() ? "" : ", ", info.nPid,
                                info.sExe.empty() ? std::string("?") : info.sExe);
        return Refuse(zu::Status::Busy("Zu-Finder cannot rebuild the search index while another Zu-Finder process "
                                       "still has it open (process " +
                                       sWho + ").  Close the other Zu-Finder windows and try again."),
                      "refused, " + sPath + " is open in process " + sWho);
    }

    // The empty database is made first, beside the old one: when it cannot be made, nothing is lost.
    const std::string sNew = sPath + ".new";
    for (const char* pszSuffix : {"", "-wal", "-shm", "-journal"})
        ::unlink((sNew + pszSuffix).c_str()); // left by a rebuild that stopped half-way
    if (!OpenHandle(sNew)) {
        const std::string sWhy = m_sLastError;
        for (const char* pszSuffix : {"-wal", "-shm", "-journal"})
            ::unlink((sNew + pszSuffix).c_str());
        return Refuse(zu::Status::IoError("Zu-Finder cannot rebuild the search index: the new index file " + sNew +
                                          " cannot be made (" + sWhy + ").  The index is left as it was."),
                      "the empty database cannot be made: " + sNew + ": " + sWhy);
    }
    CloseHandle(); // the last connection: SQLite checkpoints and removes its -wal and -shm

    // The old files go aside: the WAL and shared-memory files with the database, since a stale -wal beside
    // the new database would be replayed into it. Kept, the database moves first so that a WAL never
    // leaves its database; removed, the WAL goes first.
    std::vector<std::pair<std::string, std::string>> arrMoved; // (old name, kept name), to undo
    // Undoes the renames last one first and deletes the new file. After the removing branch
    // arrMoved is empty, so just the deletion takes place.
    auto UndoMoves = [&] {
        for (auto it = arrMoved.rbegin(); it != arrMoved.rend(); ++it)
            ::rename(it->second.c_str(), it->first.c_str());
        ::unlink(sNew.c_str());
    };
    if (bKeepOld) {
        // Named for what it is: a damaged index is kept for its repair, a healthy one as a copy.
        std::string sWhy = "the damage reported when it was opened";
        // Damage that is already known skips the check, which can take long on a large index, and
        // sWhy then keeps the text set above. Otherwise PassesQuickCheck replaces it with its own
        // finding.
        st.bKeptDamaged = m_bCorruptionDetected || !PassesQuickCheck(sPath, sWhy);
        if (st.bKeptDamaged)
            LogLine("RedeployDb: the old index is damaged: " + sWhy);
        const std::string sKept = KeptCopyName(sPath, std::time(nullptr), st.bKeptDamaged);
        for (size_t i = 0; i < arrFiles.size(); ++i) {
            struct stat stFile
            {
            };
            // lstat examines the name itself, so a symbolic link is moved as a link. Files that do
            // not exist, often the WAL and the journal, are passed over.
            if (::lstat(arrFiles[i].c_str(), &stFile) != 0)
                continue;
            const std::string sTo = sKept + arrSuffixes[i];
            if (::rename(arrFiles[i].c_str(), sTo.c_str()) != 0) {
                const std::string sErr = std::strerror(errno);
                UndoMoves();
                return Refuse(zu::Status::IoError("Zu-Finder cannot rebuild the search index: " + arrFiles[i] +
                                                  " cannot be moved aside (" + sErr +
                                                  ").  The index is left as it was."),
                              fmt::format("{} cannot be renamed to {}: {}", arrFiles[i], sTo, sErr));
            }
            arrMoved.emplace_back(arrFiles[i], sTo);
            // Limits the copy to its owner. chmod follows symbolic links, so without this test it
            // would change the mode of the file that a moved link points to.
            if (S_ISREG(stFile.st_mode))
                ::chmod(sTo.c_str(), 0600);
        }
        // With no old file moved, sKeptAs stays empty, and the clearing of older copies at the end
        // is skipped with it.
        if (!arrMoved.empty())
            st.sKeptAs = sKept;
    } else {
        for (auto it = arrFiles.rbegin(); it != arrFiles.rend(); ++it) {
            // A side file that is missing is the normal case and no reason to refuse.
            if (::unlink(it->c_str()) != 0 && errno != ENOENT) {
                const std::string sErr = std::strerror(errno);
                ::unlink(sNew.c_str());
                return Refuse(zu::Status::IoError("Zu-Finder cannot rebuild the search index: " + *it +
                                                  " cannot be removed (" + sErr + ")."),
                              fmt::format("{} cannot be removed: {}", *it, sErr));
            }
        }
    }
    // Both names are in the same folder, so the rename is a single step: another process sees
    // either no index or the complete empty one.
    if (::rename(sNew.c_str(), sPath.c_str()) != 0) {
        const std::string sErr = std::strerror(errno);
        UndoMoves();
        return Refuse(zu::Status::IoError("Zu-Finder cannot rebuild the search index: the new index file cannot be "
                                          "put in place (" +
                                          sErr + ")."),
                      fmt::format("{} cannot be renamed to {}: {}", sNew, sPath, sErr));
    }
    // Reset after the new file is in place, because these values describe the old one. A refusal
    // further up leaves them as they were.
    m_bCorruptionDetected = false;
    m_nCorruptionRc = 0;
    m_bInstallNeeded = true;
    LogLine("RedeployDb: an empty index database replaced " + sPath +
            (st.sKeptAs.empty() ? std::string() : "; the old one is kept as " + st.sKeptAs));
    if (!st.sKeptAs.empty()) {
        // Runs last, once the replacement has succeeded, so a failed rebuild does not cost an
        // older copy. The copy just made is passed as the one to spare.
        st.arrRemoved = RemoveOldKeptCopies(sPath, kKeptCopies, st.sKeptAs);
        for (const std::string& sRemoved : st.arrRemoved)
            LogLine("RedeployDb: an older kept copy was removed: " + sRemoved);
    }
    return st;
}

// ---- Export files ---------------------------------------------------------------------------------

std::string MLiteDb::ExpFile_BuildPath(const std::string& sFileName) const
{
    // An empty result means that the name was refused. The callers test for it and do not touch
    // the disk.
    if (!IsPlainFileName(sFileName))
        return {};
    const std::string sFolder = m_sDataFolder.empty() ? zu::DataFolder() : m_sDataFolder;
    // Joined without a separator, so the data folder has to end in a slash.
    return sFolder + sFileName;
}

bool MLiteDb::ExpFile_MakeEmpty(const std::string& sFileName) const
{
    const std::string sPath = ExpFile_BuildPath(sFileName);
    if (sPath.empty())
        return false;
    // Opening with trunc does the work: it creates the file or cuts it to zero bytes, and the
    // stream state tells whether that succeeded.
    std::ofstream out(sPath, std::ios::binary | std::ios::trunc);
    return bool(out);
}

bool MLiteDb::ExpFile_IsEmpty(const std::string& sFileName) const
{
    const std::string sPath = ExpFile_BuildPath(sFileName);
    if (sPath.empty())
        return true;
    std::error_code ec;
    const auto nSize = fs::file_size(sPath, ec);
    // A file that is missing or cannot be examined counts as empty, as does a refused name above.
    return ec || nSize == 0;
}

bool MLiteDb::ExportToFile(const std::string& sFileName, const std::string& sQuery)
{
    const std::string sPath = ExpFile_BuildPath(sFileName);
    if (sPath.empty()) {
        LogLine("ExportToFile: not a file name: " + sFileName);
        return false;
    }
    // The whole result is gathered in memory and written at the end, so a query that fails
    // half-way leaves an earlier export untouched. The statement bypasses the cache.
    MLiteStmtPtr pStmt(StmtGet_SingleUse(sQuery));
    if (!pStmt)
        return false;
    std::string sText;
    const int nCols = pStmt->GetColumnCount();
    while (pStmt->Step_Row()) {
        for (int i = 0; i < nCols; ++i) {
            if (i)
                sText += ',';
            sText += pStmt->GetColumn_Text(i);
        }
        sText += "\r\n";
    }
    // Step_Row returns false at the end of the rows and on an error alike. Without this test a
    // cut-off result would replace the file as if it were complete.
    if (pStmt->HasError())
        return false;
    if (!ReplaceFile(sPath, sText)) {
        LogLine(fmt::format("ExportToFile: {} cannot be written: {}", sPath, std::strerror(errno)));
        return false;
    }
    return true;
}

// Writes to the "Exports/" subfolder, which is made when needed, and returns the full path. An
// empty string stands for every failure: a refused name, no folder or a failed write.
std::string MLiteDb::ExportToFile2(const std::string& sFileName, const std::string& sText)
{
    if (!IsPlainFileName(sFileName))
        return {};
    const std::string sFolder = (m_sDataFolder.empty() ? zu::DataFolder() : m_sDataFolder) + "Exports/";
    if (!zu::EnsureFolder(sFolder))
        return {};
    const std::string sPath = sFolder + sFileName;
    if (!ReplaceFile(sPath, sText)) {
        LogLine("ExportToFile2: cannot write " + sPath);
        return {};
    }
    return sPath;
}

// ---- Statements -----------------------------------------------------------------------------------

MLiteStmt* MLiteDb::Prepare(const std::string& sSql, bool bCached, bool bPersistent, bool bLogError)
{
    // Behind all the StmtGet functions. Each statement handed out adds one to m_nStmtsOut, and
    // StmtAutoDone or StmtFree takes it off again, so each must be given back exactly once.
    if (!IsOpen()) {
        m_sLastError = "prepare failed: the database is not open";
        if (bLogError && !m_bLogDisabled)
            LogLine("SQLite error, " + m_sLastError + "; SQL: " + sSql.substr(0, 2000));
        return nullptr;
    }
    if (bCached) {
        // The key is the exact SQL text, so a different blank makes a different entry. The idle
        // statement is taken out of the cache, so two users of the same text at one time get
        // separate statements. bPersistent matters just when a new one is compiled.
        auto it = m_mapStmtCache.find(sSql);
        if (it != m_mapStmtCache.end() && !it->second.empty()) {
            sqlite3_stmt* p = it->second.back();
            it->second.pop_back();
            ++m_nStmtsOut;
            return new MLiteStmt(this, p, sSql, true);
        }
    }
    sqlite3_stmt* p = nullptr;
    const int nRc =
        PrepareRetry(m_pDb, sSql.c_str(), int(sSql.size()), bPersistent ? SQLITE_PREPARE_PERSISTENT : 0, &p, nullptr);
    if (nRc != SQLITE_OK) {
        ReportError(nRc, "prepare", sSql, bLogError);
        return nullptr;
    }
    // SQLite reports success without a statement for a text that is empty or holds nothing but
    // comments. It is treated as an error, so that callers need to test for null alone.
    if (!p) {
        m_sLastError = "prepare failed: no statement in the text";
        if (bLogError && !m_bLogDisabled)
            LogLine("SQLite error, " + m_sLastError + "; SQL: " + sSql.substr(0, 2000));
        return nullptr;
    }
    ++m_nStmtsOut;
    // bCached is stored in the statement and decides later whether StmtAutoDone may keep it for
    // another use.
    return new MLiteStmt(this, p, sSql, bCached);
}

MLiteStmt* MLiteDb::StmtGet(const std::string& sSql, bool bPersistent, bool bLogError)
{
    return Prepare(sSql, true, bPersistent, bLogError);
}

MLiteStmt* MLiteDb::StmtGet_SingleUse(const std::string& sSql, bool bPersistent, bool bLogError)
{
    return Prepare(sSql, false, bPersistent, bLogError);
}

MLiteStmtPtr MLiteDb::StmtGetPtr(const std::string& sSql, bool bLogError)
{
    return MLiteStmtPtr(StmtGet(sSql, false, bLogError));
}

void MLiteDb::StmtAutoDone(MLiteStmt* pStmt)
{
    if (!pStmt)
        return;
    --m_nStmtsOut;
    // Limits what the cache can hold: four idle statements for each text and 512 texts. A fifth
    // idle one is deleted. Once 512 texts are known, a new text is not admitted, while the old
    // ones stay.
    constexpr size_t kMaxIdlePerSql = 4;
    constexpr size_t kMaxCachedSql = 512;
    // A statement of an earlier handle (closed since) is finalized, never cached for the new one.
    if (pStmt->m_bCached && pStmt->m_pStmt && m_pDb && sqlite3_db_handle(pStmt->m_pStmt) == m_pDb) {
        auto it = m_mapStmtCache.find(pStmt->m_sSql);
        if (it == m_mapStmtCache.end() && m_mapStmtCache.size() < kMaxCachedSql)
            it = m_mapStmtCache.emplace(pStmt->m_sSql, std::vector<sqlite3_stmt*>()).first;
        if (it != m_mapStmtCache.end() && it->second.size() < kMaxIdlePerSql) {
            // The reset ends the statement's read, which could otherwise hold back a checkpoint.
            // It does not clear the parameters, so that is done separately; the next user would
            // else inherit the old values.
            sqlite3_reset(pStmt->m_pStmt);
            sqlite3_clear_bindings(pStmt->m_pStmt);
            it->second.push_back(pStmt->m_pStmt);
            // The cache owns the SQLite statement from here on, so the object deleted below must
            // no longer refer to it.
            pStmt->m_pStmt = nullptr;
        }
    }
    delete pStmt;
}

// Gives a statement back without offering it to the cache, even when it came from there.
void MLiteDb::StmtFree(MLiteStmt* pStmt)
{
    if (!pStmt)
        return;
    --m_nStmtsOut;
    delete pStmt;
}

void MLiteDb::FreeCache()
{
    // Finalizes the idle statements. Those in use have been taken out of the map and stay with
    // their users.
    for (auto& [sSql, arr] : m_mapStmtCache) {
        for (sqlite3_stmt* p : arr)
            sqlite3_finalize(p);
    }
    m_mapStmtCache.clear();
}

// ---- One-shot queries -----------------------------------------------------------------------------

namespace {

// The first column of the first row into nOut when it is a value (not NULL).
template <typename T, typename Bind>
bool QueryOne(MLiteDb& db, const std::string& sSql, T& nOut, bool bLogError, bool bSingleUse, Bind fnBind)
{
    // Shared by the QueryOne functions; fnBind sets the parameters. On every false return, be it
    // an error, no row or a NULL, nOut keeps the caller's value, which can thus serve as a
    // default.
    MLiteStmtPtr pStmt(bSingleUse ? db.StmtGet_SingleUse(sSql, false, bLogError) : db.StmtGet(sSql, false, bLogError));
    if (!pStmt || !fnBind(*pStmt))
        return false;
    if (!pStmt->Step_Row() || pStmt->GetColumn_IsNull(0))
        return false;
    // Chosen at compile time by the size of the target, so an int64_t is not cut down to 32 bits
    // on the way.
    if constexpr (sizeof(T) == sizeof(int64_t))
        nOut = pStmt->GetColumn_Int64(0);
    else
        nOut = pStmt->GetColumn_Int(0);
    return true;
}

} // namespace

bool MLiteDb::QueryOneInt(const std::string& sSql, int& nOut, bool bLogError, int nSlowMs, std::string* psErrText)
{
    const int64_t nStart = GetTick();
    // Cleared first, so that the caller gets the error of this query and not an earlier one. The
    // text stays empty when the query ran but gave no row.
    if (psErrText)
        m_sLastError.clear();
    const bool bOk = QueryOne(*this, sSql, nOut, bLogError, false, [](MLiteStmt&) { return true; });
    if (psErrText)
        *psErrText = m_sLastError;
    const int64_t nMs = GetTick() - nStart;
    // A negative nSlowMs turns the report off. The limit itself is not yet slow: with 100, the
    // report starts at 101 ms.
    if (nSlowMs >= 0 && nMs > nSlowMs)
        LogVerbose(fmt::format("QueryOneInt took {} ms: {}", nMs, sSql));
    return bOk;
}

bool MLiteDb::QueryOneInt64(const std::string& sSql, int64_t& nOut, bool bLogError)
{
    return QueryOne(*this, sSql, nOut, bLogError, false, [](MLiteStmt&) { return true; });
}

bool MLiteDb::QueryOneInt_i(const std::string& sSql, int nParam1, int& nOut, bool bLogError)
{
    return QueryOne(*this, sSql, nOut, bLogError, false, [&](MLiteStmt& st) { return st.Bind_Int(1, nParam1); });
}

bool MLiteDb::QueryOneInt_s(const std::string& sSql, const std::string& sParam1, int& nOut, bool bLogError)
{
    return QueryOne(*this, sSql, nOut, bLogError, false, [&](MLiteStmt& st) { return st.Bind_TextStatic(1, sParam1); });
}

bool MLiteDb::QueryOneInt_ss(const std::string& sSql, const std::string& sParam1, const std::string& sParam2, int& nOut,
                             bool bLogError)
{
    return QueryOne(*this, sSql, nOut, bLogError, false,
                    [&](MLiteStmt& st) { return st.Bind_TextStatic(1, sParam1) && st.Bind_TextStatic(2, sParam2); });
}

bool MLiteDb::QueryOneInt_SingleUse(const std::string& sSql, int& nOut, bool bLogError)
{
    return QueryOne(*this, sSql, nOut, bLogError, true, [](MLiteStmt&) { return true; });
}

// Returns 0 for a failure as well as for a true 0. Where the difference matters, QueryOneInt tells
// them apart.
int MLiteDb::iStmtQuery_0(const std::string& sSql)
{
    int n = 0;
    QueryOneInt(sSql, n);
    return n;
}

// The table name is part of the SQL text, so every table makes a statement of its own; single use
// keeps these out of the cache. The result -1 marks a failure, as an empty table gives 0.
int MLiteDb::QueryRowCt(const std::string& sTable)
{
    int n = -1;
    if (!QueryOneInt_SingleUse("SELECT count(*) FROM " + QuoteIdent(sTable), n))
        return -1;
    return n;
}

// Passes a failure on as the text "-1".
std::string MLiteDb::QueryRowCt_s(const std::string& sTable)
{
    return std::to_string(QueryRowCt(sTable));
}

// Looks the name up in the schema first, temporary tables and views included, so a missing table
// gives false without a logged prepare error. NOCASE matches the way SQLite compares table names.
bool MLiteDb::QueryHasRows(const std::string& sTable)
{
    int nExists = 0;
    QueryOneInt_s("SELECT count(*) FROM (SELECT name FROM sqlite_schema WHERE type IN ('table','view') AND "
                  "name=?1 COLLATE NOCASE UNION ALL SELECT name FROM sqlite_temp_schema WHERE type IN "
                  "('table','view') AND name=?1 COLLATE NOCASE)",
                  sTable, nExists);
    if (nExists == 0)
        return false;
    // LIMIT 1 stops at the first row, which is much cheaper on a large table than counting them
    // all with QueryRowCt.
    int nRow = 0;
    return QueryOneInt_SingleUse("SELECT 1 FROM " + QuoteIdent(sTable) + " LIMIT 1", nRow) && nRow == 1;
}

// The chain in the StmtExec functions stops at the first step that fails, so a statement with a
// parameter that could not be bound is not run.
bool MLiteDb::StmtExec_i(const std::string& sSql, int n1, bool bLogError)
{
    MLiteStmtPtr pStmt(StmtGet(sSql, false, bLogError));
    return pStmt && pStmt->Bind_Int(1, n1) && pStmt->ExecSl();
}

bool MLiteDb::StmtExec_ii(const std::string& sSql, int n1, int n2, bool bLogError)
{
    MLiteStmtPtr pStmt(StmtGet(sSql, false, bLogError));
    return pStmt && pStmt->Bind_Int(1, n1) && pStmt->Bind_Int(2, n2) && pStmt->ExecSl();
}

bool MLiteDb::StmtExec_isi(const std::string& sSql, int n1, const std::string& s2, int n3, bool bLogError)
{
    MLiteStmtPtr pStmt(StmtGet(sSql, false, bLogError));
    return pStmt && pStmt->Bind_Int(1, n1) && pStmt->Bind_TextStatic(2, s2) && pStmt->Bind_Int(3, n3) &&
           pStmt->ExecSl();
}

// ---- Row collectors -------------------------------------------------------------------------------

namespace {

// Steps the caller's statement through its rows and resets it; false when a step failed.
template <typename Row> bool ForEachRow(MLiteStmt* pStmt, Row fnRow)
{
    if (!pStmt)
        return false;
    // fnRow returns false to stop early. That is no error, and the result is still true.
    while (pStmt->Step_Row()) {
        if (!fnRow(*pStmt))
            break;
    }
    // The error state is read before the reset. The reset ends the read but keeps the parameters,
    // so the caller can run the same statement again.
    const bool bOk = !pStmt->HasError();
    sqlite3_reset(pStmt->GetHandle());
    return bOk;
}

} // namespace

bool MLiteDb::SelectRows15(MLiteStmt* pStmt, CStringArray& arr, int nLimit, bool bClearFirst, bool bNoDuplicates)
{
    if (bClearFirst)
        arr.clear();
    std::unordered_set<std::string> setSeen;
    // Values already in arr count as seen, so appending to a filled array does not repeat its
    // content either.
    if (bNoDuplicates)
        setSeen.insert(arr.begin(), arr.end());
    int nTaken = 0;
    return ForEachRow(pStmt, [&](MLiteStmt& st) {
        if (nLimit > 0 && nTaken >= nLimit)
            return false;
        std::string s = st.GetColumn_Text(0);
        // A skipped duplicate does not count towards the limit: with nLimit 2, the rows a, a, b, c
        // give a and b.
        if (bNoDuplicates && !setSeen.insert(s).second)
            return true;
        arr.push_back(std::move(s));
        ++nTaken;
        // Ends at the row that fills the limit, so SQLite does not have to find one more. nTaken
        // counts the rows added by this call, not the size of arr.
        return nLimit <= 0 || nTaken < nLimit;
    });
}

bool MLiteDb::SelectRows32(const std::string& sSql, CMapStrToInt& map, int nHashSize, bool bClearFirst,
                           CMapIntToStr* pMapReverse)
{
    if (bClearFirst) {
        // The maps are cleared before the query is prepared, so a failed query leaves them empty
        // and not with old content.
        map.clear();
        if (pMapReverse)
            pMapReverse->clear();
    }
    // nHashSize is just a hint. The cap keeps an exaggerated one from reserving a huge table; the
    // map still grows as needed.
    if (nHashSize > 0)
        map.reserve(size_t(std::min(nHashSize, kMaxHashReserve)));
    MLiteStmtPtr pStmt(StmtGet_SingleUse(sSql));
    return ForEachRow(pStmt.get(), [&](MLiteStmt& st) {
        const int nId = st.GetColumn_Int(0);
        std::string sKey = st.GetColumn_Text(1);
        // Filled before the next line moves sKey away. When a text occurs twice, map keeps the id
        // of the later row, while the reverse map keeps both ids.
        if (pMapReverse)
            (*pMapReverse)[nId] = sKey;
        map[std::move(sKey)] = nId;
        return true;
    });
}

// Collects several texts under one id. With bJoinColumns the rows (7, a, b) and (7, c, d) give 7
// the entries "a,b" and "c,d"; without it just the second column is taken.
bool MLiteDb::SelectRows4(const std::string& sSql, CMapIntToStringArray& map, int nHashSize, bool bClearFirst,
                          bool bLogError, bool bJoinColumns)
{
    if (bClearFirst)
        map.clear();
    if (nHashSize > 0)
        map.reserve(size_t(std::min(nHashSize, kMaxHashReserve)));
    MLiteStmtPtr pStmt(StmtGet_SingleUse(sSql, false, bLogError));
    return ForEachRow(pStmt.get(), [&](MLiteStmt& st) {
        std::string s = st.GetColumn_Text(1);
        if (bJoinColumns) {
            for (int i = 2; i < st.GetColumnCount(); ++i)
                s += "," + st.GetColumn_Text(i);
        }
        map[st.GetColumn_Int(0)].push_back(std::move(s));
        return true;
    });
}

// Adds to the map without clearing it; a row whose id is already there replaces the text.
bool MLiteDb::SelectRows7(MLiteStmt* pStmt, CMapIntToStr& map)
{
    return ForEachRow(pStmt, [&](MLiteStmt& st) {
        map[st.GetColumn_Int(0)] = st.GetColumn_Text(1);
        return true;
    });
}

// Expects the text in the first column and the id in the second, the reverse of SelectRows7. The
// map is not cleared here either.
bool MLiteDb::SelectRowsEx11(MLiteStmt* pStmt, CMapIntToStr& map, int nHashSize)
{
    if (nHashSize > 0)
        map.reserve(size_t(std::min(nHashSize, kMaxHashReserve)));
    return ForEachRow(pStmt, [&](MLiteStmt& st) {
        map[st.GetColumn_Int(1)] = st.GetColumn_Text(0);
        return true;
    });
}

bool MLiteDb::SelectRowsA(MLiteStmt* pStmt, CUIntArray& arr)
{
    return ForEachRow(pStmt, [&](MLiteStmt& st) {
        // Read as 64 bits and then narrowed, so values from 2147483648 to 4294967295 arrive
        // unchanged.
        arr.push_back(unsigned(st.GetColumn_Int64(0)));
        return true;
    });
}

// ---- Maintenance ----------------------------------------------------------------------------------

bool MLiteDb::AnalyzeDb(bool bLog)
{
    const int64_t nStart = GetTick();
    if (bLog)
        LogLine("AnalyzeDb...");
    // In one transaction: no other connection reads the samples that are dropped right after.
    const bool bOwnTrans = !IsInTrans() && BeginTrans();
    int nDropped = 0;
    bool bOk = AnalyzeInTwoDepths() && DropPartitionSamples(&nDropped);
    if (bOwnTrans) {
        // The comma expression rolls back and yields false. Inside a caller's transaction neither
        // happens here, and the caller decides on the outcome.
        bOk = bOk ? CommitTrans() : (RollbackTrans(), false);
        // A COMMIT that fails, for instance because the database is busy, can leave the
        // transaction open. It is ended here so that the connection does not keep its write lock.
        if (!bOk && IsInTrans()) {
            RollbackTrans();
        }
    }
    if (bLog)
        LogLine(fmt::format("AnalyzeDb {} ({} ms, {} samples of the word partitions left out)",
                            bOk ? "complete" : "failed", GetTick() - nStart, nDropped));
    return bOk;
}

bool MLiteDb::DropPartitionSamples(int* pnDropped)
{
    if (pnDropped)
        *pnDropped = 0;
    if (!IsOpen())
        return false;
    // From the schema this connection holds: no statement runs when the table is missing.
    if (sqlite3_table_column_metadata(GetHandle(), "main", "sqlite_stat4", nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr) != SQLITE_OK)
        return true;
    // The test and the DELETE share this text, so both mean the same rows. The patterns ask for a
    // digit after the prefix, which leaves other tables with a similar beginning alone.
    const std::string sWhere =
        " FROM sqlite_stat4 WHERE tbl='FtsPosting' OR tbl GLOB 'fwc[0-9]*' OR tbl GLOB 'FtsWord_[0-9]*' OR tbl GLOB "
        "'FtsMeta_[0-9]*'";
    // Read first: a pass with nothing to drop takes no write lock that another process might hold.
    int nFound = 0;
    if (!QueryOneInt("SELECT EXISTS(SELECT 1" + sWhere + ")", nFound))
        return false;
    if (nFound == 0)
        return true;
    const int nRows = Exec("DELETE" + sWhere);
    if (nRows < 0)
        return false;
    if (pnDropped)
        *pnDropped = nRows;
    // SQLite reads the statistics again after an ANALYZE; this one analyses nothing.
    return nRows == 0 || Exec_NoRowCt("ANALYZE sqlite_schema");
}

bool MLiteDb::Vacuum()
{
    // SQLite refuses VACUUM inside a transaction. Testing first gives a clear log line instead of
    // an SQL error.
    if (IsInTrans()) {
        LogLine("Vacuum: refused inside a transaction; commit first");
        return false;
    }
    return Exec_NoRowCt("VACUUM");
}

// Runs a sampled ANALYZE of everything, corrects the posting figures and then analyses the other
// tables in full. The correction rounds up: with 1000 postings and 300 words, (1000+300-1)/300
// gives 4, so the stat text becomes "1000 4 1". Casting a stat text to INTEGER takes its leading
// number, and the digits after "fwc" find the matching FtsWord table.
bool MLiteDb::AnalyzeInTwoDepths()
{
    // The word partitions (and FtsPosting, their postings) hold nearly every row, and of their statistics only the
    // counts are used (their samples are dropped): they are read a few hundred rows an index, which takes a tenth of
    // the time of reading them whole. Every other table is analysed in full after; each of its ANALYZE statements has
    // the connection read the statistics again, the corrected posting figures included.
    constexpr int kPartitionRowsRead = 200;
    bool bOk = Exec_NoRowCt(fmt::format("PRAGMA analysis_limit={}", kPartitionRowsRead)) && Exec_NoRowCt("ANALYZE");
    // The limit lasts as long as the connection, so it is lifted here even after a failure; 0
    // means no limit. Otherwise the full analyses below would be sampled too.
    Exec_NoRowCt("PRAGMA analysis_limit=0", false, false);
    // A sampled posting table's files per word is a guess from its first rows; its word table's count,
    // exact, gives it as a full analysis would: (postings + words - 1) / words. The count is that of the
    // table's key on the text: its primary key (stat1 names it after the table) or, in the layout before
    // the tables were clustered on it, its unique index.
    bOk = bOk && Exec("UPDATE sqlite_stat1 AS S SET stat=CAST(S.stat AS INTEGER)||' '||"
                      "((CAST(S.stat AS INTEGER)+W.n-1)/W.n)||' 1' FROM (SELECT tbl AS t,CAST(stat AS INTEGER) AS n "
                      "FROM sqlite_stat1 WHERE tbl GLOB 'FtsWord_[0-9]*' AND (idx GLOB 'UDX_*' OR idx=tbl)) AS W "
                      "WHERE S.tbl GLOB 'fwc[0-9]*' AND S.idx=S.tbl AND W.t='FtsWord_'||substr(S.tbl,4) AND W.n>0",
                      false) >= 0;
    // The names are collected first, so that no read of sqlite_master is still open while the
    // ANALYZE statements run.
    std::vector<std::string> arrTables;
    if (bOk) {
        MLiteStmtPtr p = StmtGetPtr(
            "SELECT name FROM sqlite_master WHERE type='table' AND name NOT GLOB 'sqlite_*' "
            "AND name NOT GLOB 'fwc[0-9]*' AND name<>'FtsPosting' AND name NOT GLOB 'FtsWord_[0-9]*' AND name NOT "
            "GLOB 'FtsMeta_[0-9]*' AND sql NOT LIKE 'CREATE VIRTUAL%' ORDER BY name");
        bOk = p != nullptr;
        while (bOk && p->Step_Row()) {
            arrTables.push_back(p->GetColumn_Text(0));
        }
        bOk = bOk && !p->HasError();
    }
    for (const std::string& sTable : arrTables) {
        bOk = bOk && Exec_NoRowCt("ANALYZE main." + QuoteIdent(sTable));
    }
    // With no table analysed in full, the statistics are read again for the corrected figures.
    return bOk && (!arrTables.empty() || Exec_NoRowCt("ANALYZE sqlite_schema"));
}

bool MLiteDb::RefreshStaleStats(int nAnalysisLimit, bool bLog)
{
    const int64_t nStart = GetTick();
    if (bLog)
        LogLine("RefreshStaleStats...");
    // 0x10002: analyse where it helps, looking at every table and not only at those that this
    // connection's queries used.
    const bool bOk = Exec_NoRowCt(fmt::format("PRAGMA analysis_limit={}", std::max(1, nAnalysisLimit))) &&
                     Exec_NoRowCt("PRAGMA optimize=0x10002") && DropPartitionSamples();
    // Lifts the limit again, whatever the outcome, for a later ANALYZE on this connection. The
    // max(1, ...) above is there because a limit of 0 would mean reading the tables whole.
    Exec_NoRowCt("PRAGMA analysis_limit=0", false, false);
    if (bLog)
        LogLine(fmt::format("RefreshStaleStats {} ({} ms)", bOk ? "complete" : "failed", GetTick() - nStart));
    return bOk;
}

bool MLiteDb::ClearStats()
{
    bool bOk = true;
    // Either table may be missing: SQLite makes them at the first ANALYZE, and sqlite_stat4 just
    // in builds with STAT4. bOk stands last in its expression, so the second table is cleared even
    // when the first one failed.
    for (const char* pszTable : {"sqlite_stat1", "sqlite_stat4"}) {
        int nExists = 0;
        if (QueryOneInt_s("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=?1", pszTable, nExists) &&
            nExists > 0)
            bOk = Exec_NoRowCt(std::string("DELETE FROM ") + pszTable) && bOk;
    }
    return bOk;
}

int64_t MLiteDb::StatsRowCount(const std::string& sTable)
{
    // Asks for the table first, so that a database without statistics gives -1 without a logged
    // error. The result is the count at the last analysis, and a sampled one may be an estimate.
    int nExists = 0;
    if (!QueryOneInt("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='sqlite_stat1'", nExists) ||
        nExists == 0)
        return -1;
    // Each row's stat text begins with the table's row count.
    std::string sStat;
    {
        MLiteStmtPtr p = StmtGetPtr("SELECT stat FROM sqlite_stat1 WHERE tbl=?1 LIMIT 1");
        if (!p)
            return -1;
        p->Bind_TextStatic(1, sTable);
        if (!p->Step_Row())
            return -1;
        sStat = p->GetColumn_Text(0);
    }
    // strtoll stops at the first blank: "5000 12 1" gives 5000.
    return std::strtoll(sStat.c_str(), nullptr, 10);
}

// ---- Diagnostics ----------------------------------------------------------------------------------

bool MLiteDb::AnalyzeQuery2(const std::string& sSql, std::string& sDiag, MLiteStmt* pStmt, bool bScanStatus)
{
    bool bOk = false;
    {
        // EXPLAIN QUERY PLAN does not run the query. Its columns are the step's id, its parent's
        // id, an unused one and the description, hence the jump from column 1 to 3.
        MLiteStmtPtr pPlan(StmtGet_SingleUse("EXPLAIN QUERY PLAN " + sSql));
        if (pPlan) {
            std::map<int, int> mapDepth; // plan step id -> depth
            sDiag += "Query Plan\r\n";
            while (pPlan->Step_Row()) {
                const int nId = pPlan->GetColumn_Int(0);
                const int nParent = pPlan->GetColumn_Int(1);
                // A top step names parent 0, which is not in the map, and gets depth 0. A parent's
                // row comes before its children, so their depth is the parent's plus one: depth 1
                // is indented by four blanks.
                const auto it = mapDepth.find(nParent);
                const int nDepth = it == mapDepth.end() ? 0 : it->second + 1;
                mapDepth[nId] = nDepth;
                sDiag += std::string(size_t(2 + 2 * nDepth), ' ') + pPlan->GetColumn_Text(3) + "\r\n";
            }
            bOk = !pPlan->HasError();
        }
    }
    // The counters belong to a statement that has run, so the caller must pass the one it stepped.
    // This part does not affect the result, which speaks for the plan alone.
    if (bScanStatus && pStmt && pStmt->GetHandle()) {
        sqlite3_stmt* p = pStmt->GetHandle();
        for (int i = 0;; ++i) {
            sqlite3_int64 nLoop = 0;
            sqlite3_int64 nVisit = 0;
            double dEst = 0;
            const char* pszExplain = nullptr;
            // A result other than 0 says that there is no loop with this index, which ends the
            // list.
            if (sqlite3_stmt_scanstatus_v2(p, i, SQLITE_SCANSTAT_NLOOP, 0, &nLoop) != 0)
                break;
            sqlite3_stmt_scanstatus_v2(p, i, SQLITE_SCANSTAT_NVISIT, 0, &nVisit);
            sqlite3_stmt_scanstatus_v2(p, i, SQLITE_SCANSTAT_EST, 0, &dEst);
            sqlite3_stmt_scanstatus_v2(p, i, SQLITE_SCANSTAT_EXPLAIN, 0, &pszExplain);
            if (i == 0)
                sDiag += "Scan Status\r\n";
            sDiag += fmt::format("  {}: loops {}, rows {}, estimated {:.0f}\r\n", pszExplain ? pszExplain : "?", nLoop,
                                 nVisit, dEst);
        }
    }
    return bOk;
}

void MLiteDb::EnableScanStatus(bool bEnable)
{
    // Remembered so that Open can apply it to a later handle. Statements prepared before the
    // change, idle ones in the cache included, do not start counting through it.
    m_bScanStatus = bEnable;
    if (IsOpen())
        sqlite3_db_config(m_pDb, SQLITE_DBCONFIG_STMT_SCANSTATUS, bEnable ? 1 : 0, nullptr);
}

std::string MLiteDb::Get_DbSettings()
{
    std::string s = "Engine: " + GetDbmsDesc() + "\n";
    s += "File: " + GetDbPathFile() + "\n";
    if (!IsOpen())
        return s + "Not open\n";
    const std::pair<const char*, const char*> aPragmas[] = {{"Journal mode", "PRAGMA journal_mode"},
                                                            {"Page size", "PRAGMA page_size"},
                                                            {"Page count", "PRAGMA page_count"},
                                                            {"Free pages", "PRAGMA freelist_count"},
                                                            {"Cache size", "PRAGMA cache_size"},
                                                            {"Synchronous", "PRAGMA synchronous"},
                                                            {"WAL auto-checkpoint", "PRAGMA wal_autocheckpoint"}};
    for (const auto& [pszName, pszSql] : aPragmas)
        s += fmt::format("{}: {}\n", pszName, Util_Query(pszSql));
    s += fmt::format("Busy time-out: {} ms\n", GetBusyTimeout());
    s += fmt::format("STAT4: {}\n", sqlite3_compileoption_used("ENABLE_STAT4") ? "yes" : "no");
    s += fmt::format("Scan status: {}\n", sqlite3_compileoption_used("ENABLE_STMT_SCANSTATUS") ? "yes" : "no");
    return s;
}

void MLiteDb::Timing_Add(const std::string& sSql, int64_t nMs)
{
    // Grouped by the full SQL text, so a query with its values written into the text gets an entry
    // for every value, while one with parameters adds up in a single entry.
    Timing& t = m_mapTimings[sSql];
    ++t.nCount;
    t.nTotalMs += nMs;
    t.nMaxMs = std::max(t.nMaxMs, nMs);
}

std::string MLiteDb::Timing_GetAll() const
{
    std::vector<std::pair<std::string, Timing>> arr(m_mapTimings.begin(), m_mapTimings.end());
    // Sorted by total time, so a quick query that runs often can lead: 1000 runs of 5 ms stand
    // above one run of 3000 ms. Equal totals keep the order of the map.
    std::stable_sort(arr.begin(), arr.end(),
                     [](const auto& a, const auto& b) { return a.second.nTotalMs > b.second.nTotalMs; });
    std::string s;
    for (const auto& [sSql, t] : arr)
        s += fmt::format("{} x, total {} ms, max {} ms: {}\n", t.nCount, t.nTotalMs, t.nMaxMs, sSql.substr(0, 500));
    return s;
}

std::string MLiteDb::Get_WorkSet_PeakGB()
{
    const int64_t nKb = ProcStatusKb("VmHWM:");
    return nKb < 0 ? std::string() : GbText(nKb);
}

void MLiteDb::LogHardwareUtilEx(bool bMemory, bool bCpu, const std::string& sText, bool bDbSize)
{
    std::string s = "Hardware";
    if (!sText.empty())
        s += ", " + sText;
    if (bMemory) {
        // VmRSS is the memory in use now and VmHWM its highest value since the process began. A
        // missing line shows as "?".
        const int64_t nRss = ProcStatusKb("VmRSS:");
        const int64_t nPeak = ProcStatusKb("VmHWM:");
        s += fmt::format(", memory {} (peak {})", nRss < 0 ? "?" : GbText(nRss), nPeak < 0 ? "?" : GbText(nPeak));
    }
    if (bCpu) {
        rusage ru{};
        // RUSAGE_SELF covers all threads of the process since its start, so the seconds can exceed
        // the time elapsed.
        if (getrusage(RUSAGE_SELF, &ru) == 0) {
            const double dUser = double(ru.ru_utime.tv_sec) + double(ru.ru_utime.tv_usec) / 1e6;
            const double dSys = double(ru.ru_stime.tv_sec) + double(ru.ru_stime.tv_usec) / 1e6;
            s += fmt::format(", CPU {:.2f} s user, {:.2f} s system", dUser, dSys);
        }
    }
    if (bDbSize) {
        // A file that cannot be measured counts as 0, which is usual for the WAL when none exists.
        const auto fnMb = [](const std::string& sPath) {
            std::error_code ec;
            const auto n = fs::file_size(sPath, ec);
            return ec ? 0.0 : double(n) / 1048576.0;
        };
        const std::string sPath = GetDbPathFile();
        s += fmt::format(", database {:.2f} MB, WAL {:.2f} MB", fnMb(sPath), fnMb(sPath + "-wal"));
    }
    LogLine(s);
}
