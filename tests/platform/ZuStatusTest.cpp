// The outcome value: its makers give their codes and keep the message and the code of the layer below,
// and SQLite's result codes (extended ones too) fall into the codes that callers compare.
#include "platform/ZuStatus.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

// Pins down how outcomes are classified, both when code builds them by name and when they come
// from SQLite. Callers compare the code and never the text, so the tests pair misleading or empty
// messages with codes that must still win. The lower layer's number travels along unchanged for
// diagnosis.
TEST(ZuStatus, MakersGiveTheirCodes)
{
    EXPECT_TRUE(zu::Status().Ok());
    EXPECT_TRUE(zu::Status::Success("Indexing Completed").Ok());
    EXPECT_EQ(zu::Status::Success("Indexing Completed").sMessage, "Indexing Completed");
    const struct
    {
        zu::Status st;
        zu::Status::Code nCode;
    } arrCases[] = {
        {zu::Status::NotFound("no key", 12), zu::Status::kNotFound},
        {zu::Status::IoError("disk full", 28), zu::Status::kIoError},
        {zu::Status::Busy("locked"), zu::Status::kBusy},
        {zu::Status::Cancelled("Indexing Canceled"), zu::Status::kCancelled},
        {zu::Status::Corrupt("damaged"), zu::Status::kCorrupt},
        {zu::Status::InvalidArgument("not open"), zu::Status::kInvalidArgument},
        {zu::Status::Failed(""), zu::Status::kFailed},
    };
    // The last row has an empty message and must still count as a failure.
    for (const auto& c : arrCases) {
        EXPECT_FALSE(c.st.Ok()) << c.st.sMessage;
        EXPECT_EQ(c.st.nCode, c.nCode) << c.st.sMessage;
    }
    // These checks pick rows by position, so a row inserted above shifts them: 0 is not found, 2
    // busy, 3 cancelled and 4 corrupt.
    EXPECT_TRUE(arrCases[0].st.IsNotFound());
    EXPECT_EQ(arrCases[0].st.nSysCode, 12);
    EXPECT_TRUE(arrCases[3].st.IsCancelled());
    EXPECT_TRUE(arrCases[2].st.IsBusy());
    EXPECT_TRUE(arrCases[4].st.IsCorrupt());
    // The text does not decide: a cancel is a cancel whatever it says.
    EXPECT_TRUE(zu::Status::Cancelled("Indexing Canceled by User").IsCancelled());
    EXPECT_FALSE(zu::Status::Failed("Indexing Canceled").IsCancelled());
}

TEST(ZuStatus, SqliteCodesFallIntoTheCodes)
{
    // An extended code carries its primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and
    // 517 & 255 gives 5, SQLITE_BUSY. The last two rows have no code of their own and land in
    // kFailed.
    const struct
    {
        int nSqlite;
        zu::Status::Code nCode;
    } arrCases[] = {
        {SQLITE_OK, zu::Status::kOk},
        {SQLITE_DONE, zu::Status::kOk},
        {SQLITE_NOTFOUND, zu::Status::kNotFound},
        {SQLITE_BUSY, zu::Status::kBusy},
        {SQLITE_BUSY_SNAPSHOT, zu::Status::kBusy}, // an extended code
        {SQLITE_LOCKED, zu::Status::kBusy},
        {SQLITE_CORRUPT, zu::Status::kCorrupt},
        {SQLITE_NOTADB, zu::Status::kCorrupt},
        {SQLITE_IOERR_WRITE, zu::Status::kIoError},
        {SQLITE_FULL, zu::Status::kIoError},
        {SQLITE_CANTOPEN, zu::Status::kIoError},
        {SQLITE_READONLY, zu::Status::kIoError},
        {SQLITE_INTERRUPT, zu::Status::kCancelled},
        {SQLITE_MISUSE, zu::Status::kInvalidArgument},
        {SQLITE_CONSTRAINT_UNIQUE, zu::Status::kFailed},
        {SQLITE_MISMATCH, zu::Status::kFailed},
    };
    for (const auto& c : arrCases) {
        const zu::Status st = zu::Status::FromSqlite(c.nSqlite, "why");
        EXPECT_EQ(st.nCode, c.nCode) << c.nSqlite;
        // The full number is kept, not the reduced one: 517 stays 517, and SQLITE_DONE keeps 101
        // although it counts as success.
        EXPECT_EQ(st.nSysCode, c.nSqlite);
        EXPECT_EQ(st.sMessage, "why");
    }
}
