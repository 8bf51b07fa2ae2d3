// Where the built-in query tests look on this machine, and what they should find. The test list names
// folders by role (a drive root, the users folder, the indexed source tree, a staging folder, ...); this
// object maps each role to a Linux folder. It may also carry the expected row count of tests, for an
// index whose content is known (the test fixture): the matrix then checks both generations against it,
// so that two generations wrong in the same way are caught.
//
// Its file, "IntegratedTest.conf" in the data folder, is optional; each line is "key=value", blank lines
// and lines beginning with '#' are skipped:
//   path.<Role>=<folder>     a role's folder (a trailing '/' is added)
//   rows.<test name>=<n>     the expected row count of that test (n >= 0)
// Without a file (or for a role it leaves out) the defaults below apply.
//
// Threading: a plain value, used by one thread at a time.
#pragma once

#include <map>
#include <string>

class CQueryTestConfig
{
public:
    // The folder roles of the test list.
    enum ERole
    {
        kNone = 0,
        kDriveC,             // the system drive's root              default "/"
        kDriveD,             // a data drive's root                  default the home folder
        kUsersC,             // the users folder of the system drive default "/home/"
        kDriveZ,             // a network drive's root               default "/mnt/"
        kDriveY,             // a second removable or network drive  default "/media/"
        kSourceTreePath,     // the indexed source tree "VelbroSource" default <home>/VelbroSource/
        kMakerDataPath,      // the program's own data folder, five levels below the root by default
        kApostropheUserPath, // a user folder whose name holds an apostrophe default "/home/o'brien/"
        kStagingPathZ,       // a staging folder of SQL scripts      default "/mnt/staging/sql/"
        kShareFolderZ,       // a top-level share folder             default "/mnt/share/"
        kStagingPathY,       // a staging folder of HTML files       default "/media/staging/html/"
        kRoleCount
    };

    // The file name in the data folder.
    static constexpr const char* kFileName = "IntegratedTest.conf";

    // The defaults for every role, no expected rows.
    CQueryTestConfig();

    // The key of a role in the file ("DriveC", "SourceTreePath", ...); "" for kNone.
    static std::string RoleKey(ERole eRole);

    // Reads sPath on top of the current values. False when the file cannot be read (the values stay);
    // true when it was read, also when it holds lines that are not understood (psWarnings, when given,
    // gets one line per such line).
    bool Load(const std::string& sPath, std::string* psWarnings = nullptr);
    // The file text of the current values (paths, then expected rows by name).
    std::string ToText() const;

    // A role's folder (ends with '/'); "" for kNone.
    std::string Folder(ERole eRole) const;
    void SetFolder(ERole eRole, const std::string& sFolder);

    // Expected row counts by test name (exact name).
    const std::map<std::string, int>& ExpectedRows() const { return m_mapExpected; }
    void SetExpectedRows(const std::string& sTest, int nRows) { m_mapExpected[sTest] = nRows; }
    // The expected rows of a test, -1 when none is set.
    int ExpectedRowsOf(const std::string& sTest) const;

private:
    std::string m_arrFolders[kRoleCount];
    std::map<std::string, int> m_mapExpected;
};
