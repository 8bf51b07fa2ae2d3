// The outcome of an operation that can fail for several reasons: a code that callers compare, a message
// that says why for the log or the user, and the code of the layer below (an SQLite result code, an
// errno) where there is one. One style for every result of the program: a result struct carries a
// Status instead of a bool of its own and an error text, and an outcome is compared by its code, never by
// its text.
//
// Threading: a value; copy it freely.
#pragma once

#include <string>
#include <utility>

namespace zu {

struct Status
{
    enum Code
    {
        kOk = 0,
        kNotFound,        // a file, key, value or row that is not there
        kIoError,         // reading or writing failed (a full disk, a file that cannot be opened or written)
        kBusy,            // locked by another connection or process
        kCancelled,       // stopped on request before its end
        kCorrupt,         // the data is damaged
        kInvalidArgument, // a bad argument, or an object that is not open
        kFailed,          // any other failure
    };

    Code nCode = kOk;
    std::string sMessage; // why it failed; on success "" or the text of the outcome for the log or the user
    int nSysCode = 0;     // the code of the layer below (an SQLite result code, an errno); 0 when none

    bool Ok() const { return nCode == kOk; }
    bool IsNotFound() const { return nCode == kNotFound; }
    bool IsCancelled() const { return nCode == kCancelled; }
    bool IsBusy() const { return nCode == kBusy; }
    bool IsCorrupt() const { return nCode == kCorrupt; }

    static Status Success(std::string sMessage = "") { return Make(kOk, std::move(sMessage), 0); }
    static Status NotFound(std::string sMessage, int nSysCode = 0)
    {
        return Make(kNotFound, std::move(sMessage), nSysCode);
    }
    static Status IoError(std::string sMessage, int nSysCode = 0)
    {
        return Make(kIoError, std::move(sMessage), nSysCode);
    }
    static Status Busy(std::string sMessage, int nSysCode = 0) { return Make(kBusy, std::move(sMessage), nSysCode); }
    static Status Cancelled(std::string sMessage, int nSysCode = 0)
    {
        return Make(kCancelled, std::move(sMessage), nSysCode);
    }
    static Status Corrupt(std::string sMessage, int nSysCode = 0)
    {
        return Make(kCorrupt, std::move(sMessage), nSysCode);
    }
    static Status InvalidArgument(std::string sMessage, int nSysCode = 0)
    {
        return Make(kInvalidArgument, std::move(sMessage), nSysCode);
    }
    static Status Failed(std::string sMessage, int nSysCode = 0)
    {
        return Make(kFailed, std::move(sMessage), nSysCode);
    }

    // The Status of an SQLite result code (extended codes too): SQLITE_OK and the row codes are success,
    // SQLITE_NOTFOUND not found, SQLITE_BUSY and SQLITE_LOCKED busy, SQLITE_CORRUPT and SQLITE_NOTADB
    // corrupt, SQLITE_IOERR, SQLITE_CANTOPEN, SQLITE_FULL and SQLITE_READONLY I/O, SQLITE_INTERRUPT and
    // SQLITE_ABORT cancelled, SQLITE_MISUSE and SQLITE_RANGE invalid arguments, the rest failed.
    static Status FromSqlite(int nSqliteCode, std::string sMessage);

private:
    static Status Make(Code nCode, std::string sMessage, int nSysCode)
    {
        Status st;
        st.nCode = nCode;
        st.sMessage = std::move(sMessage);
        st.nSysCode = nSysCode;
        return st;
    }
};

} // namespace zu
