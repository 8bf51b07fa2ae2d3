// A test over a fresh index of the obvious corpus (support/CorpusFixture.h): before each test the corpus
// of nFiles files over nBits words is written under the test's temporary home and indexed into a new index
// database, with the log the index reports to. A test class derives from it, names its corpus size in its
// constructor and adds its own set-up after CorpusIndexTest::SetUp.
//
// Threading: the test's thread.
#pragma once

#include "base/db/CIndexSchema.h"
#include "base/db/MLiteDb.h"
#include "base/index/MFileFind.h"
#include "base/log/CLogMgr.h"
#include "platform/ZuPaths.h"
#include "support/CorpusFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace zu::test {

class CorpusIndexTest : public ::testing::Test
{
protected:
    CorpusIndexTest(int nFiles, int nBits) : m_corpus("", nFiles, nBits) {}

    void SetUp() override
    {
        ASSERT_TRUE(m_log.Init(zu::LogsFolder(), zu::DataFolder(), "", "Zu-Finder"));
        m_db.SetLogMgr(&m_log);
        m_corpus = CorpusFixture(std::string(std::getenv("ZUFINDER_HOME")) + "/corpus/", m_corpus.FileCount(),
                                 m_corpus.BitCount());
        ASSERT_TRUE(m_corpus.Build());
        CIndexSchema::Register();
        ASSERT_TRUE(OpenNewIndex(m_db));
        ASSERT_EQ(IndexFolder(m_db, m_corpus.Root(), 2), MFileFind::kResultOk);
    }

    CLogMgr m_log;
    MLiteDb m_db;
    CorpusFixture m_corpus; // rooted in the test's home by SetUp
};

} // namespace zu::test
