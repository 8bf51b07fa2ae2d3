// A prepared statement of an MLiteDb connection: binding, stepping, column reads, timing.
#include "base/db/MLiteStmt.h"

#include "base/db/MLiteDb.h"
#include "platform/ZuTime.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <chrono>

// Puts one prepared statement behind calls that answer with true or false and report failures to
// the owning connection along with the SQL text. A caller binds, then either walks rows with
// Step_Row and the column reads, or runs the whole statement with ExecSl. Both record SQLite's
// answer in m_nLastRc, which HasError interprets; a failed bind is reported but leaves that field
// alone. The statement finally goes back to its connection through MLiteStmtDone.
MLiteStmt::MLiteStmt(MLiteDb* pDb, sqlite3_stmt* pStmt, std::string sSql, bool bCached)
    : m_pDb(pDb), m_pStmt(pStmt), m_sSql(std::move(sSql)), m_bCached(bCached)
{
}

MLiteStmt::~MLiteStmt()
{
    // SQLite ignores a null handle here, so a statement whose handle was taken back needs no
    // check.
    sqlite3_finalize(m_pStmt);
}

// Binding failures are the caller's mistakes (a wrong parameter number); they are logged like SQLite
// failures so that they are found.
#define ZU_BIND_CHECK(expr, what)                                                                                      \
    do {                                                                                                               \
        if (!m_pStmt)                                                                                                  \
            return false;                                                                                              \
        const int nRc = (expr);                                                                                        \
        if (nRc != SQLITE_OK) {                                                                                        \
            m_pDb->ReportError(nRc, fmt::format("{} ?{}", what, nParam), m_sSql);                                      \
            return false;                                                                                              \
        }                                                                                                              \
        return true;                                                                                                   \
    } while (false)

bool MLiteStmt::Bind_Int(int nParam, int nValue)
{
    ZU_BIND_CHECK(sqlite3_bind_int(m_pStmt, nParam, nValue), "bind");
}

bool MLiteStmt::Bind_Int64(int nParam, int64_t nValue)
{
    ZU_BIND_CHECK(sqlite3_bind_int64(m_pStmt, nParam, nValue), "bind");
}

bool MLiteStmt::Bind_Double(int nParam, double dValue)
{
    ZU_BIND_CHECK(sqlite3_bind_double(m_pStmt, nParam, dValue), "bind");
}

bool MLiteStmt::Bind_Null(int nParam)
{
    ZU_BIND_CHECK(sqlite3_bind_null(m_pStmt, nParam), "bind");
}

bool MLiteStmt::Bind_TextStatic(int nParam, const std::string& sText)
{
    // The length is passed explicitly, so zero bytes inside the text are bound too, and an empty
    // string becomes empty text rather than NULL.
    ZU_BIND_CHECK(sqlite3_bind_text(m_pStmt, nParam, sText.data(), int(sText.size()), SQLITE_TRANSIENT), "bind");
}

bool MLiteStmt::Bind_TextStatic(int nParam, const char* pszText)
{
    if (!pszText)
        return Bind_Null(nParam);
    // With -1 SQLite measures the text itself, up to the first zero byte.
    ZU_BIND_CHECK(sqlite3_bind_text(m_pStmt, nParam, pszText, -1, SQLITE_TRANSIENT), "bind");
}

#undef ZU_BIND_CHECK

bool MLiteStmt::Step_Row()
{
    if (!m_pStmt)
        return false;
    m_nLastRc = sqlite3_step(m_pStmt);
    if (m_nLastRc == SQLITE_ROW)
        return true;
    // SQLITE_DONE is the normal end: the result is false but HasError stays false, which is how a
    // caller tells "no more rows" from a failure.
    if (m_nLastRc != SQLITE_DONE) {
        m_pDb->ReportError(m_nLastRc, "step", m_sSql);
        // A failed step leaves the statement needing a reset before it can run again.
        sqlite3_reset(m_pStmt);
    }
    return false;
}

bool MLiteStmt::ExecSl()
{
    if (!m_pStmt)
        return false;
    // Rows are stepped over and dropped. Stopping at the first one would leave SQLITE_ROW in
    // m_nLastRc and count as a failure below.
    do
        m_nLastRc = sqlite3_step(m_pStmt);
    while (m_nLastRc == SQLITE_ROW);
    const bool bOk = m_nLastRc == SQLITE_DONE;
    if (!bOk)
        m_pDb->ReportError(m_nLastRc, "step", m_sSql);
    // The reset's own result is ignored and m_nLastRc is kept, so HasError still answers for the
    // run after ExecSl returns.
    sqlite3_reset(m_pStmt);
    return bOk;
}

bool MLiteStmt::Reset()
{
    if (!m_pStmt)
        return false;
    sqlite3_reset(m_pStmt); // repeats the last step's error, which was reported then
    // sqlite3_reset keeps bound values, so they need this separate call.
    sqlite3_clear_bindings(m_pStmt);
    m_nLastRc = 0;
    return true;
}

bool MLiteStmt::HasError() const
{
    return m_nLastRc != 0 && m_nLastRc != SQLITE_ROW && m_nLastRc != SQLITE_DONE;
}

int MLiteStmt::GetColumnCount() const
{
    return m_pStmt ? sqlite3_column_count(m_pStmt) : 0;
}

int MLiteStmt::GetColumn_Int(int nCol) const
{
    // SQLite returns the low 32 bits of a larger integer: 4294967297 reads as 1. GetColumn_Int64
    // reads such values whole.
    return m_pStmt ? sqlite3_column_int(m_pStmt, nCol) : 0;
}

int64_t MLiteStmt::GetColumn_Int64(int nCol) const
{
    return m_pStmt ? sqlite3_column_int64(m_pStmt, nCol) : 0;
}

double MLiteStmt::GetColumn_Double(int nCol) const
{
    return m_pStmt ? sqlite3_column_double(m_pStmt, nCol) : 0.0;
}

std::string MLiteStmt::GetColumn_Text(int nCol) const
{
    if (!m_pStmt)
        return {};
    // The text must be fetched before its byte count, because this call may convert the value: an
    // integer 42 becomes "42", and the count below is then 2.
    const unsigned char* p = sqlite3_column_text(m_pStmt, nCol);
    if (!p)
        return {};
    return std::string(reinterpret_cast<const char*>(p), size_t(sqlite3_column_bytes(m_pStmt, nCol)));
}

bool MLiteStmt::GetColumn_IsNull(int nCol) const
{
    return !m_pStmt || sqlite3_column_type(m_pStmt, nCol) == SQLITE_NULL;
}

void MLiteStmt::Timing_Start()
{
    m_nTimingStartMs = zu::SteadyNowMs();
}

void MLiteStmt::TimingStop_Reset()
{
    // A stop without a start adds no timing but still resets the statement.
    if (m_nTimingStartMs >= 0)
        m_pDb->Timing_Add(m_sSql, zu::SteadyNowMs() - m_nTimingStartMs);
    m_nTimingStartMs = -1;
    if (m_pStmt)
        sqlite3_reset(m_pStmt);
}

void MLiteStmtDone::operator()(MLiteStmt* pStmt) const
{
    // The connection decides what becomes of the statement; the private destructor rules out a
    // plain delete here.
    if (pStmt)
        pStmt->GetDb()->StmtAutoDone(pStmt);
}
