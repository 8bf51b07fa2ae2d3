// Test support for the query engine: a fresh index of a few files (written into the test's temporary home
// and indexed by the crawler), the engine bound to it, and the expansion of expected texts that name word
// ids by their words.
#pragma once

#include "base/db/MLiteDb.h"
#include "query/CQueryEngine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace zu::test {

class QueryIndexFixture : public ::testing::Test
{
protected:
    // Writes the files (name -> text) into <home>/docs/ and indexes that folder; the engine is bound to
    // the index and its clock to m_nNow.
    void BuildIndex(const std::map<std::string, std::string>& mapFiles);
    // Writes one more file and indexes the folder again.
    void AddFileAndReindex(const std::string& sName, const std::string& sText);

    // The word id of a word's index key, -1 when the index does not hold it.
    int WordId(const std::string& sWord);
    // sExpected with "{word}" replaced by that word's id and "{ids:w1,w2}" by the ids of the words,
    // ascending, joined by ';'.
    std::string Expand(const std::string& sExpected);
    // FileID of a file of the docs folder; -1 when it is not indexed.
    int64_t FileId(const std::string& sName);
    // The FileIDs of the rows of a table (column FileID).
    std::set<int64_t> TableFileIds(const std::string& sTable);

    // Compiles sText with diagnostics level 0 into m_query.
    bool Compile(const std::string& sText);

    MLiteDb m_db;
    CQueryEngine m_engine;
    CQuery m_query;
    bool m_bNothing = false;
    std::string m_sDocs;      // the docs folder, ending with '/'
    int64_t m_nNow = 1000000; // the database clock (ms); tests move it past the engine's caching times
};

} // namespace zu::test
