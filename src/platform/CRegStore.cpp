// The registry store over SQLite: a tree of keys (table RegKey, each row naming its parent, 0 for the
// root) and their values (table RegValue). Names compare with NOCASE, which is SQLite's ASCII case folding,
// the same rule the registry applies to key and value names. Data is kept in its natural SQLite form (TEXT
// for REG_SZ, INTEGER for REG_DWORD, BLOB otherwise) so that the file reads well in the sqlite3 shell.
#include "platform/CRegStore.h"

#include "platform/CUniqueFd.h"
#include "platform/ZuPaths.h"
#include "platform/ZuTime.h"

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Stores registry-like keys and values through one SQLite connection, guarded by a recursive mutex
// so that public methods can call each other. Open locks out other processes, checks the file,
// replaces a damaged one with an empty store and creates the tables. Reads turn a
// backslash-separated path into a key id with FindKey and then query by that id. Changes pass
// through Write, which starts its own transaction or joins the one RunInTransaction holds; there
// the outermost level alone commits or rolls back. Results travel as Status values, and Error adds
// SQLite's message to real database failures.
constexpr int kBusyTimeoutMs = 10000;

// The UNIQUE rules are relied on by the code: MakeKey's INSERT OR IGNORE and SetRaw's ON CONFLICT
// both need them. With NOCASE on the columns, "Software" and "SOFTWARE" meet the same row.
// Generated ids start at 1, which leaves 0 free for the root.
const char* const kSchema = "CREATE TABLE IF NOT EXISTS RegKey("
                            " KeyID INTEGER PRIMARY KEY AUTOINCREMENT," // never reused: a key id stays unique
                            " ParentID INTEGER NOT NULL,"               // 0 is the root
                            " Name TEXT NOT NULL COLLATE NOCASE,"
                            " UNIQUE(ParentID, Name));"
                            "CREATE TABLE IF NOT EXISTS RegValue("
                            " KeyID INTEGER NOT NULL,"
                            " Name TEXT NOT NULL COLLATE NOCASE,"
                            " Type INTEGER NOT NULL,"
                            " Data,"
                            " UNIQUE(KeyID, Name));";

// One prepared statement, finalized when it goes out of scope.
class Stmt
{
public:
    // A failed prepare leaves m_p null and its code in m_nRc. Binding to a null statement just
    // returns an error, so callers may bind first and test PrepareRc before they Step.
    Stmt(sqlite3* pDb, const char* pSql) { m_nRc = sqlite3_prepare_v2(pDb, pSql, -1, &m_p, nullptr); }
    ~Stmt() { sqlite3_finalize(m_p); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    int PrepareRc() const { return m_nRc; }
    void Bind(int n, int64_t v) { sqlite3_bind_int64(m_p, n, v); }
    void Bind(int n, const std::string& s)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so s may go away before Step. The explicit
        // length keeps embedded zero bytes.
        sqlite3_bind_text(m_p, n, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    void BindBlob(int n, const std::string& s)
    {
        sqlite3_bind_blob(m_p, n, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    int Step() { return sqlite3_step(m_p); }
    int64_t Int(int n) { return sqlite3_column_int64(m_p, n); }
    std::string Text(int n)
    {
        // The blob pointer is fetched before the byte count, the order SQLite asks for, and
        // reading TEXT this way yields its raw bytes. The pointer is null for NULL and for
        // zero-length data, and both become an empty string.
        const void* p = sqlite3_column_blob(m_p, n);
        int nBytes = sqlite3_column_bytes(m_p, n);
        return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(nBytes)) : std::string();
    }
    sqlite3_stmt* Get() { return m_p; }

private:
    sqlite3_stmt* m_p = nullptr;
    int m_nRc = SQLITE_OK;
};

// Empty parts are dropped, so leading, trailing and doubled backslashes do not matter: "\A\\B\"
// gives "A" and "B". An empty path or a lone backslash gives no parts, which FindKey and MakeKey
// treat as the root.
std::vector<std::string> SplitKey(const std::string& sKey)
{
    std::vector<std::string> arr;
    size_t nStart = 0;
    while (nStart <= sKey.size()) {
        size_t nEnd = sKey.find('\\', nStart);
        if (nEnd == std::string::npos) {
            nEnd = sKey.size();
        }
        if (nEnd > nStart) {
            arr.push_back(sKey.substr(nStart, nEnd - nStart));
        }
        nStart = nEnd + 1;
    }
    return arr;
}

// Lowest byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12. GetDword and
// SetRaw reverse this, so the three must agree.
std::string DwordBytes(uint32_t n)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) {
        s[static_cast<size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
    }
    return s;
}

bool IsCorruption(int nCode)
{
    // Extended result codes keep the primary code in the low byte: SQLITE_CORRUPT_VTAB is 267, and
    // 267 & 0xFF is 11, SQLITE_CORRUPT.
    int nPrimary = nCode & 0xFF;
    return nPrimary == SQLITE_CORRUPT || nPrimary == SQLITE_NOTADB;
}

std::string AsideName(const std::string& sPath)
{
    std::string sBase = sPath + ".corrupt-" + zu::LocalTimeText("%Y%m%d-%H%M%S");
    std::string sAside = sBase;
    struct stat st = {};
    // lstat also counts a dangling symbolic link as a taken name. A second damaged store within
    // the same second gets "-2", the next "-3".
    for (int n = 2; lstat(sAside.c_str(), &st) == 0; ++n) {
        sAside = sBase + "-" + std::to_string(n);
    }
    return sAside;
}

// An exclusive lock on "<store>.lock" while a process opens and checks the store, so that two processes
// finding the same damaged file do not both move files aside (the second would move the first's fresh
// store). Bounded: after 10 s the open goes on without it.
class OpenLock
{
public:
    explicit OpenLock(const std::string& sPath)
    {
        m_fd.Reset(open((sPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        // Without a lock file, for example in a read-only folder, the open goes on unlocked and
        // SQLite reports whatever is wrong with the store itself.
        if (!m_fd) {
            return;
        }
        auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // flock has no timeout of its own, so the lock is polled without blocking. An errno other
        // than EWOULDBLOCK ends the wait at once, since waiting would not help.
        while (flock(m_fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= tEnd) {
                std::fprintf(stderr, "Zu-Finder: opening the registry store %s without its open lock\n", sPath.c_str());
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    OpenLock(const OpenLock&) = delete;
    OpenLock& operator=(const OpenLock&) = delete;

private:
    CUniqueFd m_fd; // closing it lets go of the lock
};

} // namespace

CRegStore::~CRegStore()
{
    Close();
}

void CRegStore::Close()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_pDb) {
        // close_v2 accepts a connection that still has unfinalized statements and frees it once
        // they are gone. An open transaction is rolled back, which is why the depth and failure
        // flag are cleared below.
        sqlite3_close_v2(m_pDb);
        m_pDb = nullptr;
    }
    m_nTransDepth = 0;
    m_bTransFailed = false;
}

bool CRegStore::IsOpen() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_pDb != nullptr;
}

CRegStore::Status CRegStore::OpenStatus() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_openStatus;
}

std::string CRegStore::RecoveredFrom() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_sRecoveredFrom;
}

// sqlite3_errmsg describes the latest call on the connection, so this must run before any further
// SQLite call, a ROLLBACK included. The caller holds the mutex.
CRegStore::Status CRegStore::Error(int nCode, const std::string& sWhat)
{
    Status st = Status::FromSqlite(nCode, sWhat);
    // Our own outcomes (missing, misuse, abandoned) carry no SQLite message and are not worth a log line.
    if (m_pDb && nCode != SQLITE_NOTFOUND && nCode != SQLITE_MISUSE && nCode != SQLITE_ABORT) {
        st.sMessage += ": ";
        st.sMessage += sqlite3_errmsg(m_pDb);
        std::fprintf(stderr, "Zu-Finder: registry store %s: %s\n", m_sPath.c_str(), st.sMessage.c_str());
    }
    return st;
}

CRegStore::Status CRegStore::Exec(const char* pSql)
{
    char* pErr = nullptr;
    int nRc = sqlite3_exec(m_pDb, pSql, nullptr, nullptr, &pErr);
    // The message allocated by sqlite3_exec is freed unused, because Error reads the same text
    // from the connection; freeing null does nothing.
    sqlite3_free(pErr);
    return nRc == SQLITE_OK ? Status() : Error(nRc, pSql);
}

CRegStore::Status CRegStore::Open(const std::string& sPath)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Reopening drops the former connection first. The mutex is recursive, so Close can lock it
    // again here.
    Close();
    m_sRecoveredFrom.clear();
    m_sPath = sPath.empty() ? zu::ConfigFolder() + "registry.db" : sPath;
    m_openStatus = OpenFile(m_sPath);
    return m_openStatus;
}

CRegStore::Status CRegStore::OpenFile(const std::string& sPath)
{
    size_t nSlash = sPath.rfind('/');
    // A bare file name lies in the current folder and "/name" in the root, so neither needs a
    // folder made.
    if (nSlash != std::string::npos && nSlash > 0) {
        zu::EnsureFolder(sPath.substr(0, nSlash));
    }
    // Held until this method returns, so the check, the move aside and the creation of the fresh
    // store form one step for other processes using the lock.
    OpenLock openLock(sPath);

    auto fnOpen = [&]() -> Status {
        int nRc = sqlite3_open_v2(sPath.c_str(), &m_pDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (nRc != SQLITE_OK) {
            Status st = Error(nRc, "cannot open " + sPath);
            // SQLite usually hands back a connection even when opening fails, and it still has to
            // be closed. A failure in CheckAndPrepare instead leaves the connection open, which
            // the move aside below depends on.
            Close();
            return st;
        }
        sqlite3_extended_result_codes(m_pDb, 1);
        return CheckAndPrepare();
    };

    Status st = fnOpen();
    // Only damage leads to a fresh store. A busy, unreadable or full disk returns its error here
    // and leaves the file where it is.
    if (st.Ok() || !IsCorruption(st.nSysCode)) {
        if (!st.Ok()) {
            Close();
        }
        return st;
    }

    // The file is not a store that SQLite can read: keep it for inspection and start afresh. The -wal and
    // -shm files go with it, since a fresh file must not replay another file's journal. They are moved
    // while the connection is still open, because closing it would delete a journal found at the path.
    std::string sAside = AsideName(sPath);
    if (rename(sPath.c_str(), sAside.c_str()) != 0) {
        Status stFail = st;
        stFail.sMessage = "the registry store " + sPath + " is damaged (" + st.sMessage +
                          ") and cannot be moved aside: " + std::strerror(errno);
        std::fprintf(stderr, "Zu-Finder: %s\n", stFail.sMessage.c_str());
        Close();
        return stFail;
    }
    for (const char* pSuffix : {"-wal", "-shm"}) {
        std::string sFrom = sPath + pSuffix;
        if (access(sFrom.c_str(), F_OK) == 0) {
            std::string sTo = sAside + pSuffix;
            if (rename(sFrom.c_str(), sTo.c_str()) != 0) {
                // A journal that cannot be moved is deleted, so that the new store at this path
                // does not pick it up.
                unlink(sFrom.c_str());
            }
        }
    }
    // The old connection must go before fnOpen runs again, since that overwrites m_pDb.
    Close();
    m_sRecoveredFrom = sAside;
    std::string sNote = "the registry store " + sPath + " could not be read (" + st.sMessage + "); it was moved to " +
                        sAside + " and a new, empty store was started";
    std::fprintf(stderr, "Zu-Finder: %s\n", sNote.c_str());

    Status stFresh = fnOpen();
    if (!stFresh.Ok()) {
        Close();
        return stFresh;
    }
    // The status stays Ok but carries a message, so a caller can tell a recovered store from an
    // ordinary open; RecoveredFrom gives the name of the old file.
    stFresh.sMessage = sNote;
    return stFresh;
}

CRegStore::Status CRegStore::CheckAndPrepare()
{
    // Set first, so that the statements below wait up to 10 s for another process's lock instead
    // of failing at once.
    sqlite3_busy_timeout(m_pDb, kBusyTimeoutMs);
    {
        Stmt q(m_pDb, "PRAGMA journal_mode=WAL");
        int nRc = q.PrepareRc() == SQLITE_OK ? q.Step() : q.PrepareRc();
        if (nRc != SQLITE_ROW) {
            return Error(nRc, "cannot set WAL mode");
        }
    }
    {
        // A cheap structural check of every page; a registry is a few hundred rows.
        Stmt q(m_pDb, "PRAGMA quick_check");
        int nRc = q.PrepareRc() == SQLITE_OK ? q.Step() : q.PrepareRc();
        if (nRc != SQLITE_ROW) {
            return Error(nRc, "cannot check the file");
        }
        // A sound file gives the single row "ok"; otherwise the rows describe problems and the
        // first one is reported. The SQLITE_CORRUPT code is what makes OpenFile move the file
        // aside.
        std::string sResult = q.Text(0);
        if (sResult != "ok") {
            return Status::Corrupt("damaged: " + sResult, SQLITE_CORRUPT);
        }
    }
    Status st = Exec("PRAGMA synchronous=NORMAL");
    if (st.Ok()) {
        st = Exec("PRAGMA foreign_keys=OFF");
    }
    if (st.Ok()) {
        // Both tables are created in one transaction, so another process never sees just one of
        // them.
        st = Write([&] { return Exec(kSchema); });
    }
    return st;
}

std::shared_ptr<CRegStore> CRegStore::Default()
{
    static std::mutex s_mutex;
    static std::shared_ptr<CRegStore> s_pStore;
    std::string sPath = zu::ConfigFolder() + "registry.db";
    std::lock_guard<std::mutex> lock(s_mutex);
    // The path is worked out on each call, so a changed configuration folder brings a new store,
    // while holders of the old pointer keep theirs. A store whose open failed is handed out too,
    // and is returned again as long as the path stays the same; callers learn of it from IsOpen or
    // OpenStatus.
    if (!s_pStore || s_pStore->Path() != sPath) {
        auto pStore = std::make_shared<CRegStore>();
        pStore->Open(sPath);
        s_pStore = pStore;
    }
    return s_pStore;
}

// Runs fn so that its changes are kept together or not at all. Outside RunInTransaction the depth
// stays 0 while fn runs, so fn must use helpers such as FindKey and MakeKey and not another method
// that calls Write: its second BEGIN would fail.
CRegStore::Status CRegStore::Write(const std::function<Status()>& fn)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_pDb) {
        return Error(SQLITE_MISUSE, "the registry store is not open");
    }
    if (m_nTransDepth > 0) {
        Status st = fn();
        // A missing key or value changed nothing; only a failed write spoils the surrounding transaction.
        if (!st.Ok() && st.nSysCode != SQLITE_NOTFOUND && st.nSysCode != SQLITE_MISUSE) {
            m_bTransFailed = true;
        }
        return st;
    }
    // IMMEDIATE takes the write lock up front. A plain BEGIN would start as a reader and could be
    // refused when fn turns from looking up a key to writing it.
    int nRc = sqlite3_exec(m_pDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (nRc != SQLITE_OK) {
        return Error(nRc, "cannot begin a write");
    }
    Status st = fn();
    if (st.Ok()) {
        nRc = sqlite3_exec(m_pDb, "COMMIT", nullptr, nullptr, nullptr);
        if (nRc == SQLITE_OK) {
            return st;
        }
        st = Error(nRc, "cannot commit");
    }
    // Reached when fn failed and when COMMIT failed, as a busy COMMIT leaves the transaction open.
    // The status was built before this, so its message is that of the failure.
    sqlite3_exec(m_pDb, "ROLLBACK", nullptr, nullptr, nullptr);
    return st;
}

// Groups several store calls into one transaction; fn returns false to abandon it. The mutex is
// held throughout, so other threads wait until fn is done, while calls fn makes on this store
// re-enter the lock.
CRegStore::Status CRegStore::RunInTransaction(const std::function<bool(CRegStore&)>& fn)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_pDb) {
        return Error(SQLITE_MISUSE, "the registry store is not open");
    }
    // SQLite has no nested BEGIN and no savepoint is used, so an inner level only counts. If it
    // returns false or throws, the flag dooms the whole transaction, even if the outer fn goes on
    // and returns true.
    if (m_nTransDepth > 0) {
        ++m_nTransDepth;
        bool bOk = false;
        try {
            bOk = fn(*this);
        } catch (...) {
            --m_nTransDepth;
            m_bTransFailed = true;
            throw;
        }
        --m_nTransDepth;
        if (!bOk) {
            m_bTransFailed = true;
            return Error(SQLITE_ABORT, "the transaction was abandoned");
        }
        return Status();
    }
    int nRc = sqlite3_exec(m_pDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (nRc != SQLITE_OK) {
        return Error(nRc, "cannot begin a transaction");
    }
    m_nTransDepth = 1;
    m_bTransFailed = false;
    bool bOk = false;
    try {
        bOk = fn(*this);
    } catch (...) {
        // The depth is reset before the exception leaves; otherwise later writes would believe a
        // transaction is open and would run without one.
        m_nTransDepth = 0;
        sqlite3_exec(m_pDb, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    m_nTransDepth = 0;
    // A write that failed inside fn blocks the commit even if fn ignored its status and returned
    // true.
    if (bOk && !m_bTransFailed) {
        nRc = sqlite3_exec(m_pDb, "COMMIT", nullptr, nullptr, nullptr);
        if (nRc == SQLITE_OK) {
            return Status();
        }
        Status st = Error(nRc, "cannot commit");
        sqlite3_exec(m_pDb, "ROLLBACK", nullptr, nullptr, nullptr);
        return st;
    }
    sqlite3_exec(m_pDb, "ROLLBACK", nullptr, nullptr, nullptr);
    return Error(SQLITE_ABORT,
                 m_bTransFailed ? "a write failed; the transaction was rolled back" : "the transaction was abandoned");
}

// Walks down from the root, where each id found is the parent for the next part: for "A\B", A is
// looked up under 0 and B under A's id. A path without parts succeeds with 0. After a failure
// nKeyId may hold an ancestor's id, so it counts only when the status is Ok. The caller holds the
// mutex and has checked m_pDb.
CRegStore::Status CRegStore::FindKey(const std::string& sKey, int64_t& nKeyId)
{
    nKeyId = 0;
    for (const std::string& sPart : SplitKey(sKey)) {
        Stmt q(m_pDb, "SELECT KeyID FROM RegKey WHERE ParentID=?1 AND Name=?2");
        q.Bind(1, nKeyId);
        q.Bind(2, sPart);
        int nRc = q.PrepareRc() == SQLITE_OK ? q.Step() : q.PrepareRc();
        if (nRc == SQLITE_DONE) {
            return Error(SQLITE_NOTFOUND, "no key " + sKey);
        }
        if (nRc != SQLITE_ROW) {
            return Error(nRc, "cannot read key " + sKey);
        }
        nKeyId = q.Int(0);
    }
    return Status();
}

// Like FindKey, but adds the parts that are absent. It must run inside Write, so that a failure
// halfway leaves no partial path behind.
CRegStore::Status CRegStore::MakeKey(const std::string& sKey, int64_t& nKeyId, bool* pbCreated)
{
    nKeyId = 0;
    bool bCreated = false;
    for (const std::string& sPart : SplitKey(sKey)) {
        Stmt ins(m_pDb, "INSERT OR IGNORE INTO RegKey(ParentID, Name) VALUES(?1, ?2)");
        ins.Bind(1, nKeyId);
        ins.Bind(2, sPart);
        int nRc = ins.PrepareRc() == SQLITE_OK ? ins.Step() : ins.PrepareRc();
        if (nRc != SQLITE_DONE) {
            return Error(nRc, "cannot create key " + sKey);
        }
        // Zero changes means the row was already there. Each round overwrites the flag, so it ends
        // up describing the last part: with A present and B new, "A\B" reports true. A path
        // without parts reports false.
        bCreated = sqlite3_changes(m_pDb) > 0;
        // The id is read back by query because an ignored insert does not update SQLite's last
        // insert id.
        Stmt q(m_pDb, "SELECT KeyID FROM RegKey WHERE ParentID=?1 AND Name=?2");
        q.Bind(1, nKeyId);
        q.Bind(2, sPart);
        nRc = q.PrepareRc() == SQLITE_OK ? q.Step() : q.PrepareRc();
        if (nRc != SQLITE_ROW) {
            // No row straight after the insert would be SQLITE_DONE, which is not an error code,
            // so it is reported as an internal error.
            return Error(nRc == SQLITE_DONE ? SQLITE_INTERNAL : nRc, "cannot create key " + sKey);
        }
        nKeyId = q.Int(0);
    }
    if (pbCreated) {
        *pbCreated = bCreated;
    }
    return Status();
}

bool CRegStore::KeyExists(const std::string& sKey)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    int64_t nKeyId = 0;
    // False covers a closed store and a failed read as well as an absent key.
    return m_pDb && FindKey(sKey, nKeyId).Ok();
}

CRegStore::Status CRegStore::CreateKey(const std::string& sKey, bool* pbCreated)
{
    // Cleared before Write, so the caller reads false if the transaction cannot even begin.
    if (pbCreated) {
        *pbCreated = false;
    }
    return Write([&] {
        int64_t nKeyId = 0;
        return MakeKey(sKey, nKeyId, pbCreated);
    });
}

CRegStore::Status CRegStore::DeleteKey(const std::string& sKey)
{
    return Write([&] {
        int64_t nKeyId = 0;
        Status st = FindKey(sKey, nKeyId);
        if (!st.Ok()) {
            return st;
        }
        // The root is only the id 0 and has no row; taking it as the start would select the entire
        // tree.
        if (nKeyId == 0) {
            return Error(SQLITE_MISUSE, "the root key cannot be deleted");
        }
        // Sub collects the key and all its descendants: key 3 with child 7 and grandchild 9 gives
        // 3, 7, 9. Values go first, because the second statement removes the RegKey rows from
        // which Sub is worked out. Foreign keys are off, so nothing cascades by itself.
        static const char* const s_arrSql[] = {
            "WITH RECURSIVE Sub(ID) AS (SELECT ?1 UNION ALL SELECT KeyID FROM RegKey JOIN Sub ON ParentID=Sub.ID)"
            " DELETE FROM RegValue WHERE KeyID IN (SELECT ID FROM Sub)",
            "WITH RECURSIVE Sub(ID) AS (SELECT ?1 UNION ALL SELECT KeyID FROM RegKey JOIN Sub ON ParentID=Sub.ID)"
            " DELETE FROM RegKey WHERE KeyID IN (SELECT ID FROM Sub)",
        };
        for (const char* pSql : s_arrSql) {
            Stmt del(m_pDb, pSql);
            del.Bind(1, nKeyId);
            int nRc = del.PrepareRc() == SQLITE_OK ? del.Step() : del.PrepareRc();
            if (nRc != SQLITE_DONE) {
                return Error(nRc, "cannot delete key " + sKey);
            }
        }
        return Status();
    });
}

bool CRegStore::EnumSubKeys(const std::string& sKey, std::vector<std::string>& arrNames)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    arrNames.clear();
    int64_t nKeyId = 0;
    if (!m_pDb || !FindKey(sKey, nKeyId).Ok()) {
        return false;
    }
    Stmt q(m_pDb, "SELECT Name FROM RegKey WHERE ParentID=?1 ORDER BY Name, KeyID");
    q.Bind(1, nKeyId);
    int nRc = q.PrepareRc();
    // Setting nRc back to SQLITE_OK after a row keeps the loop going; it ends with SQLITE_DONE or
    // an error code, which the check below tells apart. A key without sub-keys gives true and an
    // empty list.
    while (nRc == SQLITE_OK && (nRc = q.Step()) == SQLITE_ROW) {
        arrNames.push_back(q.Text(0));
        nRc = SQLITE_OK;
    }
    if (nRc != SQLITE_DONE) {
        Error(nRc, "cannot list the sub-keys of " + sKey);
        // A list cut short by an error is dropped, so the caller never takes part of it for the
        // whole.
        arrNames.clear();
        return false;
    }
    return true;
}

bool CRegStore::EnumValues(const std::string& sKey, std::vector<Value>& arrValues)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    arrValues.clear();
    int64_t nKeyId = 0;
    if (!m_pDb || !FindKey(sKey, nKeyId).Ok()) {
        return false;
    }
    Stmt q(m_pDb, "SELECT Name, Type, Data FROM RegValue WHERE KeyID=?1 ORDER BY rowid");
    q.Bind(1, nKeyId);
    int nRc = q.PrepareRc();
    while (nRc == SQLITE_OK && (nRc = q.Step()) == SQLITE_ROW) {
        Value v;
        v.sName = q.Text(0);
        v.nType = static_cast<uint32_t>(q.Int(1));
        // DWORDs are stored as integers, so they are turned back into four bytes here; other types
        // come out as stored. GetValue does the same.
        v.sData = v.nType == REG_DWORD ? DwordBytes(static_cast<uint32_t>(q.Int(2))) : q.Text(2);
        arrValues.push_back(std::move(v));
        nRc = SQLITE_OK;
    }
    if (nRc != SQLITE_DONE) {
        Error(nRc, "cannot list the values of " + sKey);
        arrValues.clear();
        return false;
    }
    return true;
}

bool CRegStore::GetValue(const std::string& sKey, const std::string& sName, Value& out, Status* pStatus)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    out = Value();
    // pStatus may be null. A missing key and a missing value both give SQLITE_NOTFOUND, which
    // tells absence from a read failure.
    auto fnFail = [&](Status st) {
        if (pStatus) {
            *pStatus = std::move(st);
        }
        return false;
    };
    if (!m_pDb) {
        return fnFail(Error(SQLITE_MISUSE, "the registry store is not open"));
    }
    int64_t nKeyId = 0;
    Status st = FindKey(sKey, nKeyId);
    if (!st.Ok()) {
        return fnFail(st);
    }
    Stmt q(m_pDb, "SELECT Name, Type, Data FROM RegValue WHERE KeyID=?1 AND Name=?2");
    q.Bind(1, nKeyId);
    q.Bind(2, sName);
    int nRc = q.PrepareRc() == SQLITE_OK ? q.Step() : q.PrepareRc();
    if (nRc == SQLITE_DONE) {
        return fnFail(Error(SQLITE_NOTFOUND, "no value \"" + sName + "\" in " + sKey));
    }
    if (nRc != SQLITE_ROW) {
        return fnFail(Error(nRc, "cannot read value \"" + sName + "\" in " + sKey));
    }
    out.sName = q.Text(0);
    out.nType = static_cast<uint32_t>(q.Int(1));
    out.sData = out.nType == REG_DWORD ? DwordBytes(static_cast<uint32_t>(q.Int(2))) : q.Text(2);
    if (pStatus) {
        *pStatus = Status();
    }
    return true;
}

bool CRegStore::GetString(const std::string& sKey, const std::string& sName, std::string& sOut, Status* pStatus)
{
    Value v;
    bool bFound = GetValue(sKey, sName, v, pStatus);
    // The stored type is not checked: a DWORD arrives as its four raw bytes. On failure sOut
    // becomes empty, since GetValue has reset v.
    sOut = std::move(v.sData);
    return bFound;
}

bool CRegStore::GetBinary(const std::string& sKey, const std::string& sName, std::string& sOut, Status* pStatus)
{
    return GetString(sKey, sName, sOut, pStatus);
}

bool CRegStore::GetDword(const std::string& sKey, const std::string& sName, uint32_t& nOut, Status* pStatus)
{
    Value v;
    if (!GetValue(sKey, sName, v, pStatus)) {
        return false;
    }
    // Length decides, not type, so a four-byte REG_BINARY value is accepted too. nOut is left
    // alone on failure, so a default the caller put there survives.
    if (v.sData.size() != 4) {
        if (pStatus) {
            *pStatus =
                Status::FromSqlite(SQLITE_MISMATCH, "value \"" + sName + "\" in " + sKey + " is not 4 bytes long");
        }
        return false;
    }
    uint32_t n = 0;
    for (int i = 3; i >= 0; --i) {
        // Starts with the highest byte: 78 56 34 12 builds 0x12, 0x1234 and so on up to
        // 0x12345678. The unsigned cast keeps bytes from 0x80 up from being sign-extended into the
        // bits above.
        n = (n << 8) | static_cast<unsigned char>(v.sData[static_cast<size_t>(i)]);
    }
    nOut = n;
    return true;
}

// Writes a value and creates any missing keys on the way; if the write fails, those keys are
// rolled back with it. For REG_DWORD sData must hold at least four bytes, which SetDword ensures
// through DwordBytes.
CRegStore::Status CRegStore::SetRaw(const std::string& sKey, const std::string& sName, uint32_t nType,
                                    const std::string& sData)
{
    return Write([&] {
        int64_t nKeyId = 0;
        Status st = MakeKey(sKey, nKeyId, nullptr);
        if (!st.Ok()) {
            return st;
        }
        // An upsert keeps the row (its rowid, so its place in EnumValues, and the name as first written).
        Stmt q(m_pDb, "INSERT INTO RegValue(KeyID, Name, Type, Data) VALUES(?1, ?2, ?3, ?4)"
                      " ON CONFLICT(KeyID, Name) DO UPDATE SET Type=excluded.Type, Data=excluded.Data");
        q.Bind(1, nKeyId);
        q.Bind(2, sName);
        q.Bind(3, static_cast<int64_t>(nType));
        if (nType == REG_DWORD) {
            uint32_t n = 0;
            for (int i = 3; i >= 0; --i) {
                n = (n << 8) | static_cast<unsigned char>(sData[static_cast<size_t>(i)]);
            }
            // Widening the unsigned number keeps it positive in the table: 0xFFFFFFFF is stored as
            // 4294967295, not -1.
            q.Bind(4, static_cast<int64_t>(n));
        } else if (nType == REG_SZ) {
            q.Bind(4, sData);
        } else {
            q.BindBlob(4, sData);
        }
        int nRc = q.PrepareRc() == SQLITE_OK ? q.Step() : q.PrepareRc();
        if (nRc != SQLITE_DONE) {
            return Error(nRc, "cannot write value \"" + sName + "\" in " + sKey);
        }
        return Status();
    });
}

CRegStore::Status CRegStore::SetString(const std::string& sKey, const std::string& sName, const std::string& sValue)
{
    return SetRaw(sKey, sName, REG_SZ, sValue);
}

CRegStore::Status CRegStore::SetDword(const std::string& sKey, const std::string& sName, uint32_t nValue)
{
    return SetRaw(sKey, sName, REG_DWORD, DwordBytes(nValue));
}

CRegStore::Status CRegStore::SetBinary(const std::string& sKey, const std::string& sName, const std::string& sData)
{
    return SetRaw(sKey, sName, REG_BINARY, sData);
}

CRegStore::Status CRegStore::DeleteValue(const std::string& sKey, const std::string& sName)
{
    return Write([&] {
        int64_t nKeyId = 0;
        Status st = FindKey(sKey, nKeyId);
        if (!st.Ok()) {
            return st;
        }
        Stmt q(m_pDb, "DELETE FROM RegValue WHERE KeyID=?1 AND Name=?2");
        q.Bind(1, nKeyId);
        q.Bind(2, sName);
        int nRc = q.PrepareRc() == SQLITE_OK ? q.Step() : q.PrepareRc();
        if (nRc != SQLITE_DONE) {
            return Error(nRc, "cannot delete value \"" + sName + "\" in " + sKey);
        }
        // Deleting nothing is no error to SQLite, so the change count reveals a missing value.
        // Write does not let this code spoil a surrounding transaction. The key itself stays, even
        // when its last value is gone.
        if (sqlite3_changes(m_pDb) == 0) {
            return Error(SQLITE_NOTFOUND, "no value \"" + sName + "\" in " + sKey);
        }
        return Status();
    });
}
