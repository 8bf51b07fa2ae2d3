// The registry key wrapper over the registry store. An "open key" here is a key path of the store that
// exists (or was created) when it was opened; the store itself is opened once per process and shared.
#include "app/CReg.h"

#include "base/util/CUserMessage.h"

#include <fmt/printf.h>

#include <sys/statvfs.h>

#include <cerrno>
#include <sqlite3.h>

namespace {

// Only this root is marked in the store. Keys of every other root are stored without a prefix, so
// the same path under two of those roots names the same key.
constexpr const char* kClassesRootPrefix = "HKEY_CLASSES_ROOT\\";

// An empty side adds no backslash: "A" and "B" give "A\B", while "" and "B" give "B".
std::string JoinKey(const std::string& sParent, const std::string& sChild)
{
    if (sParent.empty()) {
        return sChild;
    }
    if (sChild.empty()) {
        return sParent;
    }
    return sParent + "\\" + sChild;
}

} // namespace

CReg::CReg(HKEY_ROOT hRootKey) : m_hRootKey(hRootKey) {}

CReg::~CReg()
{
    Close();
}

std::string CReg::StoreKey(const std::string& sPath) const
{
    if (m_hRootKey == HKEY_CLASSES_ROOT) {
        return kClassesRootPrefix + sPath;
    }
    return sPath;
}

// The parent is joined before the root prefix goes on, so the prefix stands once, in front: parent
// "A" and path "B" under HKEY_CLASSES_ROOT give "HKEY_CLASSES_ROOT\A\B".
std::string CReg::FullPath(const std::string& sPath, bool bUseParent) const
{
    return StoreKey(bUseParent ? JoinKey(m_sParentKey, sPath) : sPath);
}

// An object holds one key at a time, so a second open fails until Close. Without bCreate a missing
// key and an unavailable store both give a plain false, with no message box.
bool CReg::OpenImpl(const std::string& sPath, bool bCreate, bool bReadOnly)
{
    if (m_bOpen) {
        return false;
    }
    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    std::string sFull = FullPath(sPath, true);
    if (pStore && pStore->IsOpen() && pStore->KeyExists(sFull)) {
        m_pStore = std::move(pStore);
        m_sFullKey = sFull;
        m_sKeyPath = sPath;
        m_bReadOnly = bReadOnly;
        m_bOpen = true;
        return true;
    }
    if (!bCreate) {
        return false;
    }
    // Created where it was looked for: under the parent key when one is set.
    m_bCreated = CreateImpl(sPath, true);
    // CreateImpl opens the key for writing and ignores bReadOnly. That holds because Open, the one
    // caller that passes bCreate, asks for write access.
    return m_bCreated;
}

bool CReg::Open(const std::string& sPath)
{
    if (m_bOpen) {
        return false;
    }
    // OpenImpl sets the flag only on its creating path, so it must be cleared here or a key that
    // was found would keep the answer of an earlier Open.
    m_bCreated = false;
    return OpenImpl(sPath, true, false);
}

bool CReg::OpenExisting(const std::string& sPath)
{
    return OpenImpl(sPath, false, false);
}

bool CReg::OpenReadOnly(const std::string& sPath)
{
    return OpenImpl(sPath, false, true);
}

// Unlike Open, this takes sPath from the root and ignores a parent key.
bool CReg::Create(const std::string& sPath)
{
    return CreateImpl(sPath, false);
}

bool CReg::CreateImpl(const std::string& sPath, bool bUseParent)
{
    if (m_bOpen) {
        return false;
    }
    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    std::string sFull = FullPath(sPath, bUseParent);
    CRegStore::Status st;
    if (!pStore) {
        st = CRegStore::Status::FromSqlite(SQLITE_MISUSE, "the registry store is not available");
    } else if (!pStore->IsOpen()) {
        st = pStore->OpenStatus();
        // A store that is closed although its status is Ok needs an error of its own, or the check
        // below would let the key count as open.
        if (st.Ok()) {
            st = CRegStore::Status::FromSqlite(SQLITE_MISUSE, "the registry store is not open");
        }
    } else {
        st = pStore->CreateKey(sFull);
    }
    if (!st.Ok()) {
        ReportError(st.nSysCode, fmt::sprintf("Error when Creating registry key [%s]", sPath), st.sMessage);
        return false;
    }
    // The members change only after success, so a failed create leaves the object closed.
    m_pStore = std::move(pStore);
    m_sFullKey = sFull;
    m_sKeyPath = sPath;
    m_bReadOnly = false;
    m_bOpen = true;
    return true;
}

// The parent key stays set, so the next Open still resolves its path under it.
bool CReg::Close()
{
    // Closing a key of the store cannot fail: nothing is held but the shared store.
    m_bOpen = false;
    m_bReadOnly = false;
    m_sKeyPath.clear();
    m_sFullKey.clear();
    m_pStore.reset();
    return true;
}

bool CReg::ReadString(const std::string& sName, std::string& sOut)
{
    if (!m_bOpen) {
        return false;
    }
    std::string sData;
    if (!m_pStore->GetString(m_sFullKey, sName, sData)) {
        sOut.clear();
        return false;
    }
    // The text ends at the first NUL: stored bytes "ab\0cd" are returned as "ab".
    size_t nNul = sData.find('\0');
    if (nNul != std::string::npos) {
        sData.resize(nNul);
    }
    sOut = std::move(sData);
    return true;
}

bool CReg::WriteString(const std::string& sName, const std::string& sValue)
{
    // The read-only rule is kept here, before the store is reached. A refused or failed write
    // returns false without a box.
    if (!m_bOpen || m_bReadOnly) {
        return false;
    }
    return m_pStore->SetString(m_sFullKey, sName, sValue).Ok();
}

// A closed key and a failed read both give nDefault, so a caller that must tell them from a stored
// value needs ValueExists.
uint32_t CReg::ReadDword(const std::string& sName, uint32_t nDefault)
{
    if (!m_bOpen) {
        return nDefault;
    }
    uint32_t nValue = 0;
    if (!m_pStore->GetDword(m_sFullKey, sName, nValue)) {
        return nDefault;
    }
    return nValue;
}

bool CReg::WriteDword(const std::string& sName, uint32_t nValue)
{
    if (!m_bOpen || m_bReadOnly) {
        return false;
    }
    return m_pStore->SetDword(m_sFullKey, sName, nValue).Ok();
}

bool CReg::DeleteValue(const std::string& sName)
{
    if (!m_bOpen || m_bReadOnly) {
        return false;
    }
    return m_pStore->DeleteValue(m_sFullKey, sName).Ok();
}

bool CReg::ValueExists(const std::string& sName)
{
    if (!m_bOpen) {
        return false;
    }
    CRegStore::Value value;
    return m_pStore->GetValue(m_sFullKey, sName, value);
}

bool CReg::IsDiskFull(int nErrorCode, int nErrno, const std::string& sStorePath)
{
    if ((nErrorCode & 0xff) == SQLITE_FULL || nErrno == ENOSPC) {
        return true;
    }
    // A write that failed as an I/O error (the shared-memory file could not grow, a short write) on a
    // file system without free blocks.
    struct statvfs st
    {
    };
    // The trailing slash is kept: "/a/b" gives "/a/". A path without a slash gives an empty
    // folder, which skips the file system check.
    const std::string sFolder = sStorePath.substr(0, sStorePath.rfind('/') + 1);
    // Extended SQLite codes carry the primary code in the low byte: SQLITE_IOERR_WRITE is 778, and
    // 778 & 0xff is 10, SQLITE_IOERR. f_bavail leaves out blocks reserved for root.
    return (nErrorCode & 0xff) == SQLITE_IOERR && !sFolder.empty() && statvfs(sFolder.c_str(), &st) == 0 &&
           st.f_bavail == 0;
}

void CReg::ReportError(int nErrorCode, const std::string& sCallerText, const std::string& sSystemText)
{
    if (nErrorCode == 0) {
        return;
    }
    // errno is saved first because the calls below may overwrite it.
    int nLastError = errno;
    std::string sSystem = sSystemText.empty() ? sqlite3_errstr(nErrorCode) : sSystemText;
    // A failed create has not set m_pStore yet, so the shared store supplies the path for the
    // message.
    const std::shared_ptr<CRegStore> pStore = m_pStore != nullptr ? m_pStore : CRegStore::Default();
    const std::string sStore = pStore != nullptr ? pStore->Path() : std::string();
    if (IsDiskFull(nErrorCode, nLastError, sStore)) {
        // What the user can act on, and where, instead of two error numbers.
        m_sError = fmt::sprintf("The disk is full: the settings in %s could not be written.\n%s\nFree some space "
                                "on that disk and try again.",
                                sStore.empty() ? std::string("the settings folder") : sStore, sCallerText);
    } else {
        m_sError =
            fmt::sprintf("%s\n%s\nGetLastError() == %d\nSqlError == %d", sSystem, sCallerText, nLastError, nErrorCode);
    }
    CUserMessage box(m_sError, true, MB_OK);
    box.SetTitle("CReg error: " + m_sKeyPath);
    box.DoSmall();
}
