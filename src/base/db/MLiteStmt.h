// One prepared SQLite statement of an MLiteDb connection: parameter binding (?n from 1), stepping and
// column reads (columns from 0). Statements come only from MLiteDb::StmtGet / StmtGet_SingleUse and go
// back through MLiteDb::StmtAutoDone or MLiteDb::StmtFree (or an MLiteStmtPtr, which does it for you).
//
// A statement stopped in the middle of its rows keeps its read snapshot (and so holds back WAL
// checkpoints) until it is reset or handed back; hand statements back promptly.
//
// Threading: a statement belongs to its connection and is used by one thread at a time, like the
// connection itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct sqlite3_stmt;
class MLiteDb;

class MLiteStmt
{
public:
    MLiteStmt(const MLiteStmt&) = delete;
    MLiteStmt& operator=(const MLiteStmt&) = delete;

    // Binding: parameter nParam counts from 1. True on success; a failure (a parameter number out of
    // range, a statement already stepped into rows) is logged through the connection and returns false.
    bool Bind_Int(int nParam, int nValue);
    bool Bind_Int64(int nParam, int64_t nValue);
    bool Bind_Double(int nParam, double dValue);
    bool Bind_Null(int nParam);
    // Despite its name this binds a COPY of the text (SQLITE_TRANSIENT): the caller's buffer may change
    // or die right after the call without changing what the statement sees.
    bool Bind_TextStatic(int nParam, const std::string& sText);
    bool Bind_TextStatic(int nParam, const char* pszText); // nullptr binds NULL

    // Steps once. True while a row is current; false at the end of the rows or on an error (the error is
    // logged, recorded as the connection's last error text, and a corrupt database sets the connection's
    // corruption flag). Stepping again after the end starts the statement over (SQLite's auto-reset).
    bool Step_Row();

    // Executes a statement that returns no rows (an INSERT with its parameters bound), then resets it
    // (keeping the bindings) so that it can be re-bound and executed again. True when it ran to its end.
    bool ExecSl();

    // Back to before the first step, with every parameter cleared to NULL. True on success.
    bool Reset();

    // Column reads of the current row, column nCol from 0. Out-of-range columns and NULL give 0 / "".
    int GetColumn_Int(int nCol) const;
    int64_t GetColumn_Int64(int nCol) const;
    double GetColumn_Double(int nCol) const;
    std::string GetColumn_Text(int nCol) const; // UTF-8 as stored
    bool GetColumn_IsNull(int nCol) const;
    int GetColumnCount() const;

    // The SQLite result code of the last step (SQLITE_ROW, SQLITE_DONE or an error code).
    int GetLastResult() const { return m_nLastRc; }
    // True when the last step (or ExecSl) failed.
    bool HasError() const;

    // Statement timing: Timing_Start notes the start; TimingStop_Reset adds the time since then to the
    // connection's timings of this SQL text (MLiteDb::Timing_GetAll) and resets the statement.
    void Timing_Start();
    void TimingStop_Reset();

    const std::string& GetSql() const { return m_sSql; }
    sqlite3_stmt* GetHandle() const { return m_pStmt; }
    MLiteDb* GetDb() const { return m_pDb; }

private:
    friend class MLiteDb;
    MLiteStmt(MLiteDb* pDb, sqlite3_stmt* pStmt, std::string sSql, bool bCached);
    ~MLiteStmt(); // finalizes a statement still held; only MLiteDb deletes statements

    MLiteDb* m_pDb;                // the connection that prepared it (not owned)
    sqlite3_stmt* m_pStmt;         // owned; nullptr after the connection took it back into its cache
    std::string m_sSql;            // the SQL text as prepared
    bool m_bCached;                // true: StmtAutoDone returns it to the connection's cache of prepared statements
    int m_nLastRc = 0;             // result of the last sqlite3_step (0 before the first)
    int64_t m_nTimingStartMs = -1; // steady-clock ms of Timing_Start, -1 when not timing
};

// Hands a statement back with MLiteDb::StmtAutoDone when it goes out of scope.
struct MLiteStmtDone
{
    void operator()(MLiteStmt* pStmt) const;
};
using MLiteStmtPtr = std::unique_ptr<MLiteStmt, MLiteStmtDone>;
