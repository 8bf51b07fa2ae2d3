// The registry key wrapper: one object per key access, living on the caller's stack. It opens (or creates)
// one key of the registry store (platform/CRegStore.h), reads and writes text and 32-bit values, deletes
// values and closes the key, and reports store failures in one fixed message-box format. The settings
// object, the autostart and file-manager integration and the per-dialog option stores all go through it.
//
// Keys of HKEY_CURRENT_USER are the store's keys as they stand ("SOFTWARE\VelbroSoft\Zu-Finder\App
// Settings"); the store is per user already. Keys of HKEY_CLASSES_ROOT live under "HKEY_CLASSES_ROOT\" in
// the same store.
//
// Threading: an object is used by one thread; several objects (in several threads or processes) may work
// on the same key, since every write of the store is one transaction.
#pragma once

#include "platform/CRegStore.h"

#include <cstdint>
#include <memory>
#include <string>

// The root keys that the program uses.
enum HKEY_ROOT
{
    HKEY_CURRENT_USER,
    HKEY_CLASSES_ROOT,
};

class CReg
{
public:
    explicit CReg(HKEY_ROOT hRootKey = HKEY_CURRENT_USER);
    ~CReg(); // Close
    CReg(const CReg&) = delete;
    CReg& operator=(const CReg&) = delete;

    // Opens sPath (under the parent key when one is set, else under the root) for reading and writing;
    // when it does not exist it is created there, and m_bCreated tells whether that happened. False,
    // touching nothing, while a key is open; false when the store cannot be used (after the error box of
    // Create).
    bool Open(const std::string& sPath);
    // As Open without the create step: a missing key gives false and no message.
    bool OpenExisting(const std::string& sPath);
    // As OpenExisting for reading only: the writers then return false.
    bool OpenReadOnly(const std::string& sPath);
    // Creates (or opens) sPath under the root key; the parent key is not used. On failure the error box
    // "Error when Creating registry key [%s]" and false. False at once while a key is open.
    bool Create(const std::string& sPath);
    // Closes the open key; true (and nothing shown) when none is open. m_sKeyPath is emptied in every case.
    bool Close();
    bool IsOpen() const { return m_bOpen; }

    // The value sName as text into sOut: true when it exists; false with sOut emptied when it is missing
    // or cannot be read. No open key: false, sOut untouched. The stored type is not compared; the text
    // ends at its first NUL.
    bool ReadString(const std::string& sName, std::string& sOut);
    // Stores sValue as REG_SZ; an empty sName writes the key's default value. False without an open
    // writable key or when the store fails.
    bool WriteString(const std::string& sName, const std::string& sValue);
    // The 32-bit value sName; nDefault when no key is open, the value is missing or its data is not
    // exactly 4 bytes. The stored type is not compared.
    uint32_t ReadDword(const std::string& sName, uint32_t nDefault);
    // Stores nValue as REG_DWORD. False as for WriteString.
    bool WriteDword(const std::string& sName, uint32_t nValue);
    // Deletes the value; true when it existed and is gone.
    bool DeleteValue(const std::string& sName);
    // True when the open key holds a value named sName.
    bool ValueExists(const std::string& sName);

    // Shows a store failure: nothing when nErrorCode is 0; otherwise m_sError :=
    // "%s\n%s\nGetLastError() == %d\nSqlError == %d" (the store's message, sCallerText, errno, the code)
    // in an OK box captioned "CReg error: " + m_sKeyPath. Nothing is logged. A full disk (IsDiskFull) is said
    // as such, with the store's path, instead.
    void ReportError(int nErrorCode, const std::string& sCallerText, const std::string& sSystemText = "");
    // True when a store failure (SQLite code nErrorCode, errno nErrno) comes from a full disk: SQLITE_FULL,
    // ENOSPC, or an I/O error on a file system (of sStorePath) without a free block.
    static bool IsDiskFull(int nErrorCode, int nErrno, const std::string& sStorePath);

    // Opens under this key (a path of the same root) instead of the root, for Open, OpenExisting and
    // OpenReadOnly; "" goes back to the root.
    void SetParentKey(const std::string& sParentPath) { m_sParentKey = sParentPath; }

    // The store key that sPath of this object's root names (for callers that use CRegStore directly).
    std::string StoreKey(const std::string& sPath) const;

    int m_nCharSize = 1;     // bytes per character of a stored text (UTF-8 bytes: 1)
    bool m_bCreated = false; // the last Open had to create its key
    std::string m_sError;    // the full text of the last reported error
    std::string m_sKeyPath;  // the open key's path relative to its parent; "" while none is open

private:
    bool OpenImpl(const std::string& sPath, bool bCreate, bool bReadOnly);
    bool CreateImpl(const std::string& sPath, bool bUseParent);
    std::string FullPath(const std::string& sPath, bool bUseParent) const;

    std::shared_ptr<CRegStore> m_pStore; // held while a key is open
    std::string m_sFullKey;              // the open key's store path
    std::string m_sParentKey;            // see SetParentKey
    HKEY_ROOT m_hRootKey;
    bool m_bOpen = false;
    bool m_bReadOnly = false;
};
