// The small rules of the options pages: number entries with their ranges, the "Index Updated" summary, the
// caller's re-index and broadcast choice, the mount table, and the external programs' look-up.
#include "app/CAppSettings.h"
#include "base/db/CZusPartition.h"
#include "base/util/ZuStrings.h"
#include "config/CConfigOutcome.h"
#include "config/CConfigStats.h"
#include "config/CConfigTools.h"
#include "config/CMountTable.h"
#include "config/ZuConfigParse.h"

#include "config/ConfigTestDb.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

// Checks the options pages' small rules by feeding literal inputs and comparing exact results,
// without showing a dialog. The tests share no fixture or state: each builds its own values, and
// only the index engine test opens a database. Where a rule has many cases, they stand in a table
// that a loop runs through, and each failure prints the case's text or name. The program look-up
// works on stub files in a temporary home, so it does not depend on what the machine has
// installed.
TEST(ConfigValuesTest, NumberEntriesAreCheckedAgainstTheirRange)
{
    struct Case
    {
        const char* pszText;
        bool bOk;
        int64_t nValue;
    };
    const Case arrCases[] = {
        {"16,384", true, 16384}, // digit grouping
        {" 12.5 ", true, 12},    // a fraction is cut
        {"1", true, 1},
        {"0", false, 0}, // below the range: a 0 KB size is refused
        {"-5", false, 0},
        {"2097152", false, 0},              // above it
        {"99999999999999999999", false, 0}, // overflow is refused, not wrapped
        {"", false, 0},
        {"   ", false, 0},
        {"12abc", false, 0},
        {"abc", false, 0},
        {"+7", true, 7},
    };
    for (const Case& c : arrCases) {
        // -1 lies outside the range 1 to 2097151, so finding it afterwards proves that a refused
        // entry left the output alone.
        int64_t n = -1;
        const zu::config::NumberStatus st = zu::config::ParseIntInRange(c.pszText, 1, 2097151, "Size", n);
        EXPECT_EQ(st.Ok(), c.bOk) << c.pszText;
        if (c.bOk) {
            EXPECT_EQ(n, c.nValue) << c.pszText;
        } else {
            EXPECT_EQ(n, -1) << c.pszText; // untouched
            EXPECT_NE(st.sMessage.find("1 to 2097151"), std::string::npos) << st.sMessage;
        }
    }
}

TEST(ConfigValuesTest, IndexUpdatedSummary)
{
    // An empty date decides the whole text: the details flag and the counts are set here and still
    // must not show.
    EXPECT_EQ(CConfigStats::IndexUpdatedText("", true, "/x/", 1000, 1, 2, 3, ""), "N/A");
    // The duration is in milliseconds: 95000 / 60000 = 1.583, shown as 1.58 Minutes. The 59000
    // below stays under a minute and shows as 59.00 Seconds.
    EXPECT_EQ(CConfigStats::IndexUpdatedText("2026-12-01 10:00", true, "/home/ann/", 95000, 10, 2, 1, "ok"),
              "2026-12-01 10:00  (1.58 Minutes, 10 Adds, 2 Updates, 1 Cleans; Path=/home/ann/)\r\nok");
    // An empty path drops the "; Path=" part, but the line break before the last text stays even
    // when that text is empty.
    EXPECT_EQ(CConfigStats::IndexUpdatedText("d", true, "", 59000, 0, 0, 0, ""),
              "d  (59.00 Seconds, 0 Adds, 0 Updates, 0 Cleans)\r\n");
    EXPECT_EQ(CConfigStats::IndexUpdatedText("d", false, "", 0, 0, 0, 0, ""), "d");
    EXPECT_EQ(zu::GroupThousands(1234567), "1,234,567");
    EXPECT_EQ(zu::GroupThousands(999), "999");
}

// "Index Engine" names the partition engine too, only with diagnostics on.
TEST(ConfigValuesTest, IndexEngineAddsThePartitionDetailsWithDiagnostics)
{
    MLiteDb db;
    ASSERT_TRUE(zu::test::OpenConfigDb(db));
    const std::string sDetails = CZusPartition().GetEngineDetails();
    EXPECT_NE(sDetails.find("998 word partitions"), std::string::npos) << sDetails;
    // 0 must give the bare engine description. Both 1 and 2 must add the details, so a test for
    // one exact level would fail here.
    for (int nDiag : {0, 1, 2}) {
        CAppSettings settings;
        settings.m_nShowSearchDiag = nDiag;
        CConfigStats stats;
        stats.Refresh(db, settings);
        EXPECT_EQ(stats.sIndexEngine, db.GetDbmsDesc() + (nDiag != 0 ? " (" + sDetails + ")" : std::string())) << nDiag;
    }
}

TEST(ConfigValuesTest, OutcomeChoosesTheReindexAndTheBroadcasts)
{
    using E = CConfigOutcome::EReindex;
    struct Case
    {
        const char* pszName;
        CConfigOutcome o;
        E nReindex;
        std::vector<int> arrBroadcasts;
    };
    // The row arguments stand in this order: domains, paths, re-index path, extensions, OneDrive
    // changed, OneDrive on. Three bools follow the path, so a swapped pair still compiles.
    auto fn = [](bool bDom, bool bPaths, const char* psz, bool bExt, bool bOd, bool bOdOn) {
        CConfigOutcome o;
        o.bDomainsChanged = bDom;
        o.bPathsChanged = bPaths;
        o.sReindexPath = psz;
        o.bExtensionsChanged = bExt;
        o.bOneDriveChanged = bOd;
        o.bOneDriveEnabled = bOdOn;
        return o;
    };
    // Broadcast lists are compared with their order, so {1, 0} requires the extensions code before
    // the paths code. Domains and paths share code 0. Switching OneDrive off broadcasts without a
    // re-index, while switching it on re-indexes everything.
    const std::vector<Case> arrCases = {
        {"nothing", fn(false, false, "", false, false, false), E::None, {}},
        {"one folder", fn(false, true, "/srv/a/", false, false, false), E::Folder, {0}},
        {"several folders", fn(false, true, "!", false, false, false), E::All, {0}},
        {"a folder and extensions", fn(false, true, "/srv/a/", true, false, false), E::All, {1, 0}},
        {"extensions only", fn(false, false, "", true, false, false), E::All, {1}},
        {"OneDrive on", fn(false, false, "", false, true, true), E::All, {2}},
        {"OneDrive off", fn(false, false, "", false, true, false), E::None, {2}},
        {"domains only", fn(true, false, "", false, false, false), E::None, {0}},
    };
    for (const Case& c : arrCases) {
        EXPECT_EQ(c.o.Reindex(), c.nReindex) << c.pszName;
        EXPECT_EQ(c.o.PathsChangeBroadcasts(), c.arrBroadcasts) << c.pszName;
    }
    // These positions point into the table above: 1 is "one folder", 3 is "a folder and
    // extensions". The latter has a path set, yet its full re-index must report no single folder.
    // A row inserted before them shifts both.
    EXPECT_EQ(arrCases[1].o.ReindexFolder(), "/srv/a/");
    EXPECT_EQ(arrCases[3].o.ReindexFolder(), "");
}

TEST(ConfigValuesTest, MountInfoGivesTheMountsThatHoldPaths)
{
    // The lines carry two, one or no optional fields before the "-", so the type and source must
    // be found from that separator, not by a fixed column. \040 is the octal escape for a space in
    // a mount point.
    const std::string sInfo = "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
                              "23 22 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n"
                              "40 22 8:17 / /media/ann/My\\040Disk rw,nosuid shared:3 master:2 - vfat /dev/sdb1 rw\n"
                              "41 22 0:50 / /mnt/share rw - nfs4 server:/export rw\n"
                              "bad line\n";
    CMountTable table;
    table.Set(CMountTable::Parse(sInfo));
    ASSERT_EQ(table.Mounts().size(), 3u); // proc and the bad line are left out
    // Mount points are stored unescaped and with a closing slash. That slash keeps "/media/ann/My
    // Diskette/" from matching the disk, so the look-up falls back to the root mount.
    EXPECT_EQ(table.Mounts()[1].sMountPoint, "/media/ann/My Disk/");
    EXPECT_EQ(table.Mounts()[1].sFsType, "vfat");
    EXPECT_EQ(table.Find("/media/ann/My Disk/photos/")->sSource, "/dev/sdb1");
    EXPECT_EQ(table.Find("/media/ann/My Diskette/")->sSource, "/dev/nvme0n1p2"); // a prefix of a name is no mount
    // A path without its closing slash must still find the mount at that very folder.
    EXPECT_EQ(table.Find("/mnt/share")->sFsType, "nfs4");

    // The number selects the form: 3 puts the label in brackets after the type name, 6 shows the
    // label alone, and 4 without a label shows the source.
    EXPECT_EQ(CMountTable::DiskText(3, "Local", "Data", "/dev/sda1"), "Local (Data)");
    EXPECT_EQ(CMountTable::DiskText(3, "Local", "", "/dev/sda1"), "Local");
    EXPECT_EQ(CMountTable::DiskText(6, "RAM", "scratch", "tmpfs"), "scratch");
    EXPECT_EQ(CMountTable::DiskText(4, "Network", "", "server:/export"), "server:/export");
}

TEST(ConfigValuesTest, ExternalProgramsAreFoundOrNamedAsMissing)
{
    zu::test::TempHome home;
    const std::string sBin = home.Sub("bin");
    std::filesystem::create_directories(sBin);
    // The stubs are only looked up, not run, so their content hardly matters; mode 0755 makes them
    // executable.
    auto fnMake = [&](const char* pszName) {
        const std::string sPath = sBin + "/" + pszName;
        std::ofstream(sPath) << "#!/bin/sh\n";
        chmod(sPath.c_str(), 0755);
    };
    // A terminal named in the tester's environment must not influence the case below that expects
    // none.
    unsetenv("TERMINAL");
    std::string sMissing;
    // With both programs absent, sqlite3 is the one named. Adding the stubs one at a time then
    // moves the look-up on to the missing terminal and at last to a full command.
    EXPECT_TRUE(zu::config::SqliteShellCommand("/d/ZuSl.db", &sMissing, sBin).empty());
    EXPECT_EQ(sMissing, "sqlite3");
    EXPECT_TRUE(zu::config::SystemInfoCommand(sBin).empty());
    fnMake("sqlite3");
    EXPECT_TRUE(zu::config::SqliteShellCommand("/d/ZuSl.db", &sMissing, sBin).empty());
    EXPECT_EQ(sMissing, "a terminal");
    fnMake("xterm");
    fnMake("hardinfo");
    // Each argument is its own element, so the space in "My Index" needs no quoting.
    EXPECT_EQ(zu::config::SqliteShellCommand("/d/My Index/ZuSl.db", &sMissing, sBin),
              (std::vector<std::string>{sBin + "/xterm", "-e", sBin + "/sqlite3", "/d/My Index/ZuSl.db"}));
    EXPECT_EQ(zu::config::SystemInfoCommand(sBin), (std::vector<std::string>{sBin + "/hardinfo"}));
}

} // namespace
