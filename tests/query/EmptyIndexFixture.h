// Test support for the tests of the search SQL: an empty index in the test's data folder, open, with its
// log, for a test to put a few rows into by hand and bind an engine to.
#pragma once

#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/log/CLogMgr.h"
#include "base/text/ZuText.h"
#include "platform/ZuPaths.h"

#include <gtest/gtest.h>

#include <string>

namespace zu::test {

class EmptyIndexFixture : public ::testing::Test
{
protected:
    // A fixture that binds an engine calls this first, inside ASSERT_NO_FATAL_FAILURE.
    void SetUp() override
    {
        CIndexSchema::Register();
        ASSERT_TRUE(m_db.PreOpen(zu::DataFolder(), false, "zu-finder"));
        ASSERT_TRUE(m_db.Open(true));
        m_log.Init("", zu::DataFolder(), "", "Zu-Finder");
        m_db.SetLogMgr(&m_log);
    }
    void TearDown() override { m_db.Close(); }

    // Word sWord (its key) with id nWordID in its partition's word table, as the writer makes it before the
    // word's postings: a posting table read whole finds the postings of the words of its word table.
    void RegisterWord(const std::string& sWord, int nWordID)
    {
        ASSERT_TRUE(m_db.Exec_NoRowCt("INSERT OR IGNORE INTO FtsWord_" + std::to_string(zu::WordPartition(sWord)) +
                                      "(WordID,WordTextLower,WordTextCase) VALUES(" + std::to_string(nWordID) + ",'" +
                                      sWord + "','')"));
    }

    MLiteDb m_db;
    CLogMgr m_log;
};

} // namespace zu::test
