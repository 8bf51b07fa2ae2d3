// The registry store: the program's replacement for the Windows registry, an SQLite file (by default
// "registry.db" in the config folder) of keys and typed values. Keys are the Windows key paths, such as
// "SOFTWARE\VelbroSoft\Zu-Finder\App Settings", split at '\'; each name is compared without regard to ASCII
// case, as the registry does, and kept as first written. A value has a name (empty: the key's default
// value), a type and its data. Every write is one transaction, and the file runs in WAL mode with a busy
// timeout, so several processes share one store and see each other's writes at the next read.
//
// A store file that SQLite cannot read (garbage, truncated, damaged pages) is moved aside as
// "<file>.corrupt-<YYYYmmdd-HHMMSS>" (with its -wal and -shm files) and a fresh, empty store takes its
// place; the reason goes to stderr and stays readable through OpenStatus() and RecoveredFrom().
//
// Threading: every operation may be called from any thread; one mutex serialises them per object.
// RunInTransaction holds that mutex for the whole callback.
#pragma once

#include "platform/ZuStatus.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

class CRegStore
{
public:
    // The value types, numbered as in the Windows registry.
    enum ValueType : uint32_t
    {
        REG_NONE = 0,
        REG_SZ = 1,
        REG_BINARY = 3,
        REG_DWORD = 4,
    };

    // The outcome of an operation: Ok() is success; otherwise its code (kNotFound for a missing key or
    // value, kInvalidArgument for a bad argument or a closed store, kCorrupt, kBusy, kIoError ...), the
    // SQLite result code in nSysCode (SQLITE_NOTFOUND and SQLITE_MISUSE for those two) and the message.
    using Status = zu::Status;

    struct Value
    {
        std::string sName;
        uint32_t nType = REG_NONE;
        std::string sData; // the data as bytes: the text of a REG_SZ, 4 little-endian bytes of a REG_DWORD
    };

    CRegStore() = default;
    ~CRegStore();
    CRegStore(const CRegStore&) = delete;
    CRegStore& operator=(const CRegStore&) = delete;

    // Opens (or creates) the store file sPath; an empty path means "<config folder>registry.db". A damaged
    // file is moved aside and replaced by a fresh store, which counts as success (see RecoveredFrom).
    // Failure (the folder or file cannot be written, for example) leaves the store closed, and every later
    // operation returns SQLITE_MISUSE. A store that is open is closed first.
    Status Open(const std::string& sPath = "");
    void Close();
    bool IsOpen() const;
    const std::string& Path() const { return m_sPath; }
    // The result of the last Open, including its message when the file had to be replaced.
    Status OpenStatus() const;
    // Where the last Open moved a damaged file, or "" when it found none.
    std::string RecoveredFrom() const;

    // The shared store of this process at "<config folder>registry.db", opened on first use. When the
    // config folder changes (ZUFINDER_HOME set to another folder) the next call opens the store there; a
    // caller keeps the returned pointer for the length of one use.
    static std::shared_ptr<CRegStore> Default();

    // Keys. Every key path is split at '\'; empty parts (leading, trailing or doubled '\') are ignored, so
    // "" and "\" name the root, which always exists, holds values, and cannot be deleted.
    bool KeyExists(const std::string& sKey);
    // Creates sKey and its missing parents; *pbCreated (when given) tells whether sKey itself was new.
    Status CreateKey(const std::string& sKey, bool* pbCreated = nullptr);
    // Deletes sKey with all its sub-keys and values. SQLITE_NOTFOUND when it does not exist.
    Status DeleteKey(const std::string& sKey);
    // The names of the direct sub-keys, as stored, in case-insensitive order. False (and empty) when the
    // key does not exist or cannot be read.
    bool EnumSubKeys(const std::string& sKey, std::vector<std::string>& arrNames);
    // The values of the key, in the order they were first written. False as for EnumSubKeys.
    bool EnumValues(const std::string& sKey, std::vector<Value>& arrValues);

    // Reading. Each returns true when the value exists (and fits), filling the output; otherwise false with
    // the output emptied (or left alone for GetDword), and *pStatus (when given) says why. As in the Windows
    // registry the stored type is not compared: GetString and GetBinary give any value's data bytes, and
    // GetDword gives any value whose data is exactly 4 bytes.
    bool GetValue(const std::string& sKey, const std::string& sName, Value& out, Status* pStatus = nullptr);
    bool GetString(const std::string& sKey, const std::string& sName, std::string& sOut, Status* pStatus = nullptr);
    bool GetDword(const std::string& sKey, const std::string& sName, uint32_t& nOut, Status* pStatus = nullptr);
    bool GetBinary(const std::string& sKey, const std::string& sName, std::string& sOut, Status* pStatus = nullptr);

    // Writing. Each creates the key path when missing and replaces an existing value of the same name
    // (whatever its type) in one transaction; the value keeps the spelling and position of its first write.
    Status SetString(const std::string& sKey, const std::string& sName, const std::string& sValue);
    Status SetDword(const std::string& sKey, const std::string& sName, uint32_t nValue);
    Status SetBinary(const std::string& sKey, const std::string& sName, const std::string& sData);
    // SQLITE_NOTFOUND when the key or the value does not exist.
    Status DeleteValue(const std::string& sKey, const std::string& sName);

    // Runs fn inside one write transaction (taken at once, so a read-modify-write in fn is atomic among
    // processes): the operations that fn calls on this store join it. fn returning false rolls back, and so
    // does a write inside it that fails in SQLite (a missing key or value does not count); the result is
    // then SQLITE_ABORT. Calls from inside fn nest into the outer transaction. Other threads wait meanwhile.
    Status RunInTransaction(const std::function<bool(CRegStore&)>& fn);

private:
    Status OpenFile(const std::string& sPath);
    Status CheckAndPrepare();
    Status SetRaw(const std::string& sKey, const std::string& sName, uint32_t nType, const std::string& sData);
    Status Write(const std::function<Status()>& fn);
    Status FindKey(const std::string& sKey, int64_t& nKeyId);
    Status MakeKey(const std::string& sKey, int64_t& nKeyId, bool* pbCreated);
    Status Exec(const char* pSql);
    Status Error(int nCode, const std::string& sWhat);

    mutable std::recursive_mutex m_mutex;
    sqlite3* m_pDb = nullptr;
    std::string m_sPath;
    std::string m_sRecoveredFrom;
    Status m_openStatus;
    int m_nTransDepth = 0;       // RunInTransaction nesting; writes join the open transaction when above 0
    bool m_bTransFailed = false; // a write inside the open transaction failed: it rolls back at the end
};
