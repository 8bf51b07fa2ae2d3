// Word look-ups and registration over the partition tables, and the shared id sequence in MaxID.
#include "base/index/CFullTextIo.h"

#include "base/db/MLiteDb.h"
#include "base/log/CLogMgr.h"
#include "base/text/ZuText.h"

#include <sqlite3.h>

#include <algorithm>

// Keeps the word dictionary's ids: it finds words in the partition tables, inserts missing ones
// and numbers them from a sequence held in memory and backed by table MaxID. Init4 must run first,
// because the look-ups and the writer methods test the connection it stores. Auto_WordText4 ties
// the parts together: it looks the key up, draws an id with NewId, inserts the row and, in a
// transaction of its own, writes the sequence back. Inside a caller's transaction, the caller has
// to call SaveIdSequence before its commit and DropIdSequence after a rollback.
bool CFullTextIo::Init4(int nAllocType, MLiteDb* pDb, CLogMgr* pLog)
{
    // A closed connection is stored as null, so the other methods need to test only the pointer.
    m_pDb = (pDb != nullptr && pDb->IsOpen()) ? pDb : nullptr;
    m_pLog = pLog;
    m_nAllocType = nAllocType;
    m_nLastId = -1;
    m_nSavedId = -1;
    return m_pDb != nullptr;
}

std::string CFullTextIo::FtsWord_TableName(int nPartition)
{
    if (nPartition < 0 || nPartition >= zu::kPartitionCount) {
        return "";
    }
    return "FtsWord_" + std::to_string(nPartition);
}

std::string CFullTextIo::FtsWordCount_TableName(int nPartition)
{
    if (nPartition < 0 || nPartition >= zu::kPartitionCount) {
        return "";
    }
    return "fwc" + std::to_string(nPartition);
}

// The alias goes in front of both columns: "W." gives
// zu_word_case(W.WordTextLower,W.WordTextCase). The function is not one of SQLite's own, so it
// must be registered on the connection that runs the statement.
std::string CFullTextIo::WordCaseSql(const std::string& sAlias)
{
    return "zu_word_case(" + sAlias + "WordTextLower," + sAlias + "WordTextCase)";
}

bool CFullTextIo::BindStoredCase(MLiteStmt& stmt, int nParam, const zu::StoredWordCase& stored)
{
    if (!stored.bMask) {
        return stmt.Bind_TextStatic(nParam, stored.sValue);
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the blob does not depend on
    // how long the caller keeps the stored form.
    return sqlite3_bind_blob(stmt.GetHandle(), nParam, stored.sValue.data(), static_cast<int>(stored.sValue.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK;
}

// A word without a partition needs no test here: its number is out of range, and FtsWord_TableName
// turns that into "".
std::string CFullTextIo::FtsWord_GetTableName(const std::string& sWord)
{
    return FtsWord_TableName(zu::WordPartition(sWord));
}

std::string CFullTextIo::FtsWordCount_GetTableName(const std::string& sWord)
{
    return FtsWordCount_TableName(zu::WordPartition(sWord));
}

int64_t CFullTextIo::FtsWord_GetWordID4(const std::string& sWordLower, int nPartition)
{
    if (m_pDb == nullptr || nPartition < 0 || nPartition >= zu::kPartitionCount) {
        return -1;
    }
    // A table name cannot be a bound parameter, so the partition number becomes part of the SQL
    // text. The range check above must therefore come first.
    const MLiteStmtPtr pStmt(
        m_pDb->StmtGet("SELECT WordID FROM FtsWord_" + std::to_string(nPartition) + " WHERE WordTextLower=?1", true));
    if (pStmt == nullptr) {
        return -1;
    }
    int64_t nId = -1;
    pStmt->Bind_TextStatic(1, sWordLower);
    if (pStmt->Step_Row()) {
        nId = pStmt->GetColumn_Int64(0);
    }
    return nId;
}

std::string CFullTextIo::FtsWord_GetWordText(int64_t nWordID, int nPart)
{
    if (m_pDb == nullptr || nWordID < 0 || nPart < 0 || nPart >= zu::kPartitionCount) {
        return "";
    }
    const MLiteStmtPtr pStmt(
        m_pDb->StmtGet("SELECT WordTextLower FROM FtsWord_" + std::to_string(nPart) + " WHERE WordID=?1", true));
    if (pStmt == nullptr) {
        return "";
    }
    std::string sText;
    pStmt->Bind_Int64(1, nWordID);
    if (pStmt->Step_Row()) {
        sText = pStmt->GetColumn_Text(0);
    }
    return sText;
}

int64_t CFullTextIo::Auto_WordText4(const std::string& sWord, const std::string& sWordLower, int nPartition)
{
    if (m_pDb == nullptr || m_nAllocType != kAllocWriter || nPartition < 0 || nPartition >= zu::kPartitionCount ||
        sWordLower.empty()) {
        return -1;
    }
    // A known word returns here, before a transaction is opened or an id is drawn, so repeated
    // calls for the same key write nothing.
    const int64_t nFound = FtsWord_GetWordID4(sWordLower, nPartition);
    if (nFound >= 0) {
        return nFound;
    }
    // An open transaction belongs to the caller, and this method then neither commits nor rolls it
    // back. After a failure in that case, the id already drawn stays used up in memory.
    const bool bOwnTrans = !m_pDb->IsInTrans();
    if (bOwnTrans && !m_pDb->BeginTrans()) {
        return -1;
    }
    const int64_t nId = NewId();
    bool bOk = nId >= 0;
    if (bOk) {
        const MLiteStmtPtr pStmt(m_pDb->StmtGet("INSERT INTO FtsWord_" + std::to_string(nPartition) +
                                                    "(WordID,WordTextLower,WordTextCase)VALUES(?1,?2,?3)",
                                                true));
        bOk = pStmt != nullptr;
        if (bOk) {
            pStmt->Bind_Int64(1, nId);
            pStmt->Bind_TextStatic(2, sWordLower);
            // The result of StoreWordCase is a temporary that lives until the end of this
            // expression. Running ExecSl in the same expression keeps its text in place while the
            // row is inserted.
            bOk = BindStoredCase(*pStmt, 3, zu::StoreWordCase(sWord, sWordLower)) && pStmt->ExecSl();
        }
    }
    if (bOwnTrans) {
        // MaxID is updated before the commit, so the new row and the sequence value that covers it
        // are stored together or not at all.
        bOk = bOk && SaveIdSequence();
        if (bOk) {
            bOk = m_pDb->CommitTrans();
        }
        if (!bOk) {
            m_pDb->RollbackTrans();
            // After the rollback, m_nSavedId may hold a value that MaxID no longer has, and a
            // later SaveIdSequence could wrongly skip its write. Dropping both numbers makes the
            // next NewId read the table again.
            DropIdSequence();
        }
    }
    if (!bOk && m_pLog != nullptr) {
        m_pLog->AlwaysLog("Auto_WordText4: cannot register word [" + sWordLower + "] in partition " +
                          std::to_string(nPartition));
    }
    return bOk ? nId : -1;
}

bool CFullTextIo::LoadIdSequence()
{
    if (m_pDb == nullptr) {
        return false;
    }
    int64_t nValue = -1;
    if (!m_pDb->QueryOneInt64("SELECT IdValue FROM MaxID WHERE TableName='uri'", nValue, false)) {
        // A database whose patch chain has not made the table yet: make it in the patch chain's own
        // shape, seeded above every id in use.
        m_pDb->Exec_NoRowCt("CREATE TABLE IF NOT EXISTS MaxID(TableName varchar(10) Primary KEY, IdValue int not null)",
                            false, false);
        int64_t nMaxFile = 0;
        int64_t nMaxWord = 0;
        m_pDb->QueryOneInt64("SELECT IFNULL(MAX(FileID),0) FROM Uri", nMaxFile, false);
        m_pDb->QueryOneInt64("SELECT IFNULL(MAX(WordID),0) FROM FtsPosting", nMaxWord, false);
        nValue = std::max(nMaxFile, nMaxWord);
        // OR IGNORE leaves an existing 'uri' row as it is, and the query that follows reads back
        // whichever value the table really holds.
        if (!m_pDb->Exec_NoRowCt("INSERT OR IGNORE INTO MaxID(TableName,IdValue) VALUES('uri'," +
                                 std::to_string(nValue) + ")")) {
            return false;
        }
        if (!m_pDb->QueryOneInt64("SELECT IdValue FROM MaxID WHERE TableName='uri'", nValue, true)) {
            return false;
        }
    }
    // Never below an id in use: a database written by an older build may have let MaxID fall behind. The
    // largest file id and the largest word id with postings are one seek each.
    int64_t nMaxFile = 0;
    m_pDb->QueryOneInt64("SELECT IFNULL(MAX(FileID),0) FROM Uri", nMaxFile, false);
    int64_t nMaxWord = 0;
    m_pDb->QueryOneInt64("SELECT IFNULL(MAX(WordID),0) FROM FtsPosting", nMaxWord, false);
    m_nSavedId = nValue;
    // With MaxID at 500, a largest file id of 520 and a largest posted word id of 510, m_nSavedId
    // is 500 and m_nLastId 520. The next id is 521, and the difference between the two makes the
    // next SaveIdSequence write.
    m_nLastId = std::max({nValue, nMaxFile, nMaxWord});
    return true;
}

int64_t CFullTextIo::NewId()
{
    if (m_pDb == nullptr || m_nAllocType != kAllocWriter) {
        return -1;
    }
    // The sequence is loaded on the first draw. A failed load leaves m_nLastId at -1, so the next
    // call tries again.
    if (m_nLastId < 0 && !LoadIdSequence()) {
        return -1;
    }
    return ++m_nLastId;
}

bool CFullTextIo::SaveIdSequence(int64_t nUpTo)
{
    // If ids up to 120 are drawn but the open transaction holds rows only up to 100, nUpTo = 100
    // writes 100. A later call without an argument then writes 120.
    const int64_t nValue = nUpTo >= 0 ? nUpTo : m_nLastId;
    if (m_pDb == nullptr || nValue < 0 || nValue == m_nSavedId) {
        return true;
    }
    const MLiteStmtPtr pStmt(m_pDb->StmtGet("UPDATE MaxID SET IdValue=?1 WHERE TableName='uri'", true));
    if (pStmt == nullptr) {
        return false;
    }
    pStmt->Bind_Int64(1, nValue);
    const bool bOk = pStmt->ExecSl();
    if (bOk) {
        m_nSavedId = nValue;
    }
    return bOk;
}
