// The outcome value (see ZuStatus.h): the SQLite codes sorted into its codes.
#include "platform/ZuStatus.h"

#include <sqlite3.h>

namespace zu {

Status Status::FromSqlite(int nSqliteCode, std::string sMessage)
{
    // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT, 517 or 0x205,
    // gives 5, SQLITE_BUSY. The unmasked code is still what nSysCode receives.
    switch (nSqliteCode & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        // Make is used because Success would set nSysCode to 0, and callers could no longer tell
        // SQLITE_ROW from SQLITE_DONE.
        return Make(kOk, std::move(sMessage), nSqliteCode);
    case SQLITE_NOTFOUND:
        return NotFound(std::move(sMessage), nSqliteCode);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Busy(std::move(sMessage), nSqliteCode);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Corrupt(std::move(sMessage), nSqliteCode);
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_FULL:
    case SQLITE_READONLY:
        return IoError(std::move(sMessage), nSqliteCode);
    case SQLITE_INTERRUPT:
    case SQLITE_ABORT:
        return Cancelled(std::move(sMessage), nSqliteCode);
    case SQLITE_MISUSE:
    case SQLITE_RANGE:
        return InvalidArgument(std::move(sMessage), nSqliteCode);
    // Constraint violations and SQLITE_NOMEM, among others, end here.
    default:
        return Failed(std::move(sMessage), nSqliteCode);
    }
}

} // namespace zu
