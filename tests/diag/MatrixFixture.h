// The fixture of the query-engine test matrix on Linux: a small folder tree whose answers are obvious by
// construction. The built-in test list names Windows drives and folders (C:\, D:\, C:\Users, Z:\, Y:\,
// the "VelbroSource" source tree, a folder with an apostrophe, ...); the fixture holds one folder for
// each of those roles under its root, and files whose names, extensions and words give every test of
// the list a known number of rows. The expected counts are checked in beside this file
// (data/MatrixFixtureRows.conf), each explained there by the files that make it.
//
// The tree is the same on every run (only its root differs): build it, index it with the real indexer,
// and write the matrix's configuration (the roles' folders and the expected rows) into the data folder.
#pragma once

#include "diag/CQueryTestConfig.h"

#include <string>
#include <vector>

namespace zu::test {

class MatrixFixture
{
public:
    struct File
    {
        std::string sPath; // relative to the root
        std::string sText;
    };

    // A fixture under sRoot (a folder; '/' is added).
    explicit MatrixFixture(std::string sRoot);

    // The files, in a fixed order.
    static const std::vector<File>& Files();

    // Writes every file (creating the folders). False on a write failure.
    bool Build() const;

    const std::string& Root() const { return m_sRoot; }

    // The role folders under the root.
    CQueryTestConfig Config() const;

    // The checked-in expected row counts (the "rows." lines of sFile) added to Config(), written to sConfPath.
    // False when either file fails.
    bool WriteConfig(const std::string& sConfPath, const std::string& sExpectedFile) const;

    // The words of the root's own path that a test word or wildcard of the list would also match (every
    // file's folder words hold them, so they would add to its rows); "" when there is none.
    std::string RootWordClash() const;

private:
    std::string m_sRoot;
};

} // namespace zu::test
