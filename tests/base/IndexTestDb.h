// Test support for the index-schema tests: the fixture that installs the index schema builder for one
// test (and removes it afterwards, since the builder is process-wide and other tests of this binary open
// databases without it), and new index databases copied from one made once per test binary.
#pragma once

#include "base/db/MLiteDb.h"
#include "base/index/CFullTextIo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zu::test {

class IndexDbTest : public ::testing::Test
{
public:
    // The first column of the first row as an integer (nDefault for none) or as text ("" for none).
    static int Int(MLiteDb& db, const std::string& sSql, int nDefault = -999);
    static std::string Text(MLiteDb& db, const std::string& sSql);
    // How long the template database took to create, in milliseconds.
    static long long TemplateCreateMs();

protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the test data folder's index. bFresh: first copies a new database there.
    std::unique_ptr<MLiteDb> Open(bool bFresh = true);
};

// A new index and the id sequence that a writer on it draws from.
class IndexWriterDbTest : public IndexDbTest
{
protected:
    void SetUp() override;

    std::unique_ptr<MLiteDb> m_pDb;
    CFullTextIo m_io;
};

} // namespace zu::test
