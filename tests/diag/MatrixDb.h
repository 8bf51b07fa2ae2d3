// Test support for the matrix: an empty index database of the current temporary home (with the index
// schema), a log in its Logs folder, and a query engine bound to both.
#pragma once

#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/log/CLogMgr.h"
#include "platform/ZuPaths.h"
#include "query/CQueryEngine.h"

#include <gtest/gtest.h>

namespace zu::test {

class MatrixDbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CIndexSchema::Register();
        m_db.PreOpen(zu::DataFolder(), false, "zu-finder");
        ASSERT_TRUE(m_db.Open(true));
        m_log.Init(zu::LogsFolder(), zu::DataFolder(), zu::ExecutableFolder(), "Zu-Finder");
        m_db.SetLogMgr(&m_log);
        m_engine.Init(&m_db, &m_log);
    }
    void TearDown() override { m_db.Close(); }

    MLiteDb m_db;
    CLogMgr m_log;
    CQueryEngine m_engine;
};

} // namespace zu::test
