// The built-in test list, its profiles and the configuration of its folders.
#include "diag/CQueryTestConfig.h"
#include "diag/CQueryTestList.h"
#include "diag/ZuMatrixText.h"
#include "diag/ZuQueryTestProfile.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <strings.h>

// Checks the built-in test list as data that other code reaches by number, name and folder role,
// together with the profiles that select from it and the configuration that turns a role into a
// folder. The counts are literal, so adding or removing an entry means updating the total and the
// figure of each profile that holds it. Names tie the parts together: the plan guards, the profile
// selections and the expected row counts all refer to entries by name.
TEST(QueryTestList, NinetyOneEntriesInRunOrderWithUniqueNames)
{
    const auto& arr = CQueryTestList::Entries();
    ASSERT_EQ(arr.size(), 91u);
    std::set<std::string> setLower;
    for (std::size_t i = 0; i < arr.size(); ++i) {
        // Numbers are the one-based positions, so an entry inserted in the middle renumbers all
        // that follow.
        EXPECT_EQ(arr[i].nNumber, static_cast<int>(i + 1));
        std::string s = arr[i].pszName;
        for (char& c : s) {
            // Names are compared in lower case because profile membership ignores case; two names
            // differing only in case could not be told apart. The cast to unsigned char is needed
            // since std::tolower is undefined for negative values other than EOF.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        EXPECT_TRUE(setLower.insert(s).second) << "duplicate name " << arr[i].pszName;
        EXPECT_GT(arr[i].nMaxRows, 0);
    }
    // Only the two "ExtList+" entries pass the extension list.
    int nExtList = 0;
    for (const auto& e : arr) {
        nExtList += e.bExtList ? 1 : 0;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. It works both ways: a flag without the prefix fails, and so does the prefix
        // without the flag.
        EXPECT_EQ(e.bExtList, std::string(e.pszName).rfind("ExtList+", 0) == 0) << e.pszName;
    }
    EXPECT_EQ(nExtList, 2);
}

TEST(QueryTestList, ProfileSelections)
{
    EXPECT_EQ(CQueryTestList::SmokeNames().size(), 33u);
    EXPECT_EQ(CQueryTestList::OptimizeNames().size(), 54u);
    struct Row
    {
        int nProfile;
        // False leaves out the entries that pass the extension list, which is why the full matrix
        // drops from 91 to 91 - 2 = 89.
        bool bIds;
        int nCount;
    };
    const Row rows[] = {
        {qtpSmokeCorrectness, true, 33},
        {qtpSmokeCorrectness, false, 33}, // no "ExtList+" name in the smoke list
        {qtpOptimizeLoop, true, 54},
        {qtpOptimizeLoop, false, 53}, // "ExtList+Glob-er.h" is optimised
        {qtpFullMatrix, true, 91},
        {qtpFullMatrix, false, 89},
        {qtpDeepBenchmark, true, 91},
        {qtpDeepBenchmark, false, 89},
        {7, true, 91}, // any other profile behaves as FullMatrix
    };
    for (const Row& r : rows) {
        EXPECT_EQ(CQueryTestList::CountForProfile(r.nProfile, r.bIds), r.nCount) << r.nProfile << " " << r.bIds;
    }
    // Membership ignores case; a name outside the list is in no selection but the full ones.
    EXPECT_TRUE(CQueryTestList::IsInProfile(qtpSmokeCorrectness, "op-CSTRING"));
    EXPECT_FALSE(CQueryTestList::IsInProfile(qtpSmokeCorrectness, "Med-1word-medium"));
    // The selections differ per profile: this name is in the optimise list, while
    // "Med-1word-medium" is missing from the smoke list and present in the deep profile, which
    // takes every entry.
    EXPECT_TRUE(CQueryTestList::IsInProfile(qtpOptimizeLoop, "Med-3word"));
    EXPECT_FALSE(CQueryTestList::IsInProfile(qtpOptimizeLoop, "Unknown"));
    EXPECT_TRUE(CQueryTestList::IsInProfile(qtpDeepBenchmark, "Med-1word-medium"));
}

TEST(QueryTestList, EveryReferencedNameExists)
{
    for (const auto& g : zu::matrix::PlanGuardTable()) {
        // Guards find their test by name, so renaming an entry without its guard would leave the
        // guard applying to nothing.
        EXPECT_NE(CQueryTestList::Find(g.pszTest), nullptr) << g.pszTest;
    }
    for (const char* psz :
         {"Op-cstring", "Op-cstrin-star", "Op-cstrin-q", "Op-cstring-caret", "Op-cstring-omit", "Op-double",
          "Op-doubl-star", "Op-float", "Op-floa-star", "Op-return", "Op-retur-star", "Op-retur-q", "Op-fantastic",
          "Op-fantast-star", "Op-fan-star", "Med-omit", "Med-omit-NOT", "P3-omit+ext", "P3-omit+ext-NOT"}) {
        const CQueryTestEntry* p = CQueryTestList::Find(psz);
        // This must be an ASSERT, because the pointer is dereferenced just below.
        ASSERT_NE(p, nullptr) << psz;
        // The operator ground truth and the syntax pairs must be able to run in the smoke profile.
        EXPECT_TRUE(p->bSmoke) << psz;
    }
    EXPECT_EQ(CQueryTestList::SourceExtensions().size(), 15u);
    EXPECT_EQ(CQueryTestList::SourceExtensions().front(), ".asm");
    EXPECT_EQ(CQueryTestList::SourceExtensions().back(), ".nsi");
}

TEST(QueryTestList, PathEntriesUseTheirRoles)
{
    const CQueryTestEntry* p = CQueryTestList::Find("BUG006-quote-path");
    ASSERT_NE(p, nullptr);
    // An entry stores a folder role and not a path, so the same list can run on machines whose
    // folders differ. An entry without a folder has kNone, for which the configuration gives an
    // empty text.
    EXPECT_EQ(p->ePath, CQueryTestConfig::kApostropheUserPath);
    EXPECT_EQ(p->nMaxRows, 100);
    EXPECT_EQ(CQueryTestList::Find("P2-deepPath")->ePath, CQueryTestConfig::kMakerDataPath);
    EXPECT_EQ(CQueryTestList::Find("Path-Users")->ePath, CQueryTestConfig::kUsersC);
    EXPECT_EQ(CQueryTestList::Find("Triple-W+P+E")->ePath, CQueryTestConfig::kUsersC);
    EXPECT_EQ(CQueryTestList::Find("Ext-cpp")->ePath, CQueryTestConfig::kNone);
}

TEST(QueryTestProfile, NamesPoliciesAndHeadlessNames)
{
    EXPECT_EQ(zu::ProfileName(qtpSmokeCorrectness), "SmokeCorrectness");
    EXPECT_EQ(zu::ProfileName(qtpOptimizeLoop), "OptimizeLoop");
    EXPECT_EQ(zu::ProfileName(qtpFullMatrix), "FullMatrix");
    EXPECT_EQ(zu::ProfileName(qtpDeepBenchmark), "DeepBenchmark");
    // An unknown number is named FullMatrix, in step with CountForProfile, which counts it the
    // same way.
    EXPECT_EQ(zu::ProfileName(-1), "FullMatrix");
    EXPECT_EQ(zu::ProfileTimingPolicy(qtpOptimizeLoop),
              "timed v1 1x, v2 3x, v2b 3x when applicable; rows/plans from 1 diag pre-run");
    EXPECT_EQ(zu::ProfileTimingPolicy(qtpSmokeCorrectness),
              "timed v1 1x, v2 1x, v2b 1x when applicable; rows/plans from 1 diag pre-run");
    EXPECT_EQ(zu::ProfileTimingPolicy(qtpDeepBenchmark), zu::ProfileTimingPolicy(qtpFullMatrix));

    struct Row
    {
        const char* pszName;
        bool bOk;
        int nProfile;
    };
    // Full and short names are accepted in any case and with blanks around them, and a blank name
    // selects OptimizeLoop. "Smoke2" shows that the whole name has to match, not just its
    // beginning.
    const Row rows[] = {
        {"", true, qtpOptimizeLoop},
        {"  ", true, qtpOptimizeLoop},
        {"OptimizeLoop", true, qtpOptimizeLoop},
        {"smoke", true, qtpSmokeCorrectness},
        {" SmokeCorrectness ", true, qtpSmokeCorrectness},
        {"FULL", true, qtpFullMatrix},
        {"fullmatrix", true, qtpFullMatrix},
        {"deep", true, qtpDeepBenchmark},
        {"DeepBenchmark", true, qtpDeepBenchmark},
        {"Quick", false, -5},
        {"Smoke2", false, -5},
    };
    for (const Row& r : rows) {
        // The start value is no profile, so finding it again after a failed parse proves that the
        // caller's variable was left alone.
        int n = -5;
        EXPECT_EQ(zu::ParseProfileName(r.pszName, n), r.bOk) << r.pszName;
        EXPECT_EQ(n, r.nProfile) << r.pszName;
    }
}

TEST(QueryTestConfig, FileOverridesDefaultsAndReportsBadLines)
{
    zu::test::TempHome home;
    const std::string sPath = home.Sub("IntegratedTest.conf");
    // Mixes valid lines with three bad ones: a count that is no number, an unknown role and a line
    // without an equals sign. The apostrophe folder also has blanks around its value.
    ASSERT_TRUE(zu::test::WriteFile(sPath, "# folders of this machine\n"
                                           "path.DriveC=/srv/c\n"
                                           "path.ApostropheUserPath = /home/o'neil/ \n"
                                           "\n"
                                           "rows.Op-cstring=8\n"
                                           "rows.Ext-cpp=x\n"
                                           "path.DriveQ=/q\n"
                                           "no equals sign\n"));
    CQueryTestConfig config;
    // Taken before Load, so the check below can show that a role the file does not mention keeps
    // its default, whatever that default is.
    const std::string sDefaultUsers = config.Folder(CQueryTestConfig::kUsersC);
    std::string sWarnings;
    // Bad lines do not make Load fail; they are collected as warnings and the good lines still
    // count.
    ASSERT_TRUE(config.Load(sPath, &sWarnings));
    // A missing final slash is added, and the next check shows that an existing one is not doubled
    // once the blanks are trimmed.
    EXPECT_EQ(config.Folder(CQueryTestConfig::kDriveC), "/srv/c/");
    EXPECT_EQ(config.Folder(CQueryTestConfig::kApostropheUserPath), "/home/o'neil/");
    EXPECT_EQ(config.Folder(CQueryTestConfig::kUsersC), sDefaultUsers);
    EXPECT_EQ(config.Folder(CQueryTestConfig::kNone), "");
    EXPECT_EQ(config.ExpectedRowsOf("Op-cstring"), 8);
    // The rejected "x" leaves the entry at -1, the value that stands for no expected count.
    EXPECT_EQ(config.ExpectedRowsOf("Ext-cpp"), -1);
    EXPECT_NE(sWarnings.find("not a row count"), std::string::npos) << sWarnings;
    EXPECT_NE(sWarnings.find("unknown folder role \"DriveQ\""), std::string::npos) << sWarnings;
    EXPECT_NE(sWarnings.find("no '='"), std::string::npos) << sWarnings;

    // What ToText writes, Load reads back the same.
    CQueryTestConfig copy;
    const std::string sCopy = home.Sub("copy.conf");
    ASSERT_TRUE(zu::test::WriteFile(sCopy, config.ToText()));
    ASSERT_TRUE(copy.Load(sCopy));
    EXPECT_EQ(copy.ToText(), config.ToText());

    // A missing file, unlike a bad line, makes Load return false.
    EXPECT_FALSE(config.Load(home.Sub("missing.conf")));
}
