// Tests of the statistics rows, the post-install pass and the key partitioning.
#include "DbTestSupport.h"

#include "app/CAppDbTasks.h"
#include "app/CDbPatch.h"
#include "app/CDbProgress.h"
#include "base/db/CSysSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using namespace zu::test;

// Records what the database upkeep shows.
class CRecordingProgress : public CDbProgress
{
public:
    // nStart is what GetPercentComplete answers until the first PercentComplete call replaces it,
    // so a test can begin with a bar that earlier steps have already partly filled.
    explicit CRecordingProgress(int nStart) : m_nPercent(nStart) {}
    void Display(int nLine, const std::string& sText) override
    {
        // Display(0, "Optimizing...") is stored as "0:Optimizing...". Shown compares whole
        // entries, so a test has to give the line number and any leading blanks exactly.
        m_arrTexts.push_back(std::to_string(nLine) + ":" + sText);
    }
    int GetPercentComplete() override { return m_nPercent; }
    bool PercentComplete(int nLow, int, bool) override
    {
        m_arrPercents.push_back(nLow);
        // The reported value becomes the current one, so code that asks GetPercentComplete and
        // adds to it continues from its own last report.
        m_nPercent = nLow;
        return true;
    }
    bool Shown(const std::string& s) const
    {
        return std::find(m_arrTexts.begin(), m_arrTexts.end(), s) != m_arrTexts.end();
    }

    int m_nPercent;
    std::vector<std::string> m_arrTexts;
    std::vector<int> m_arrPercents;
};

// Reads the stored value by plain SQL, independently of the settings class. A missing row and an
// empty value both give "", while a stored NULL gives "NULL".
std::string Setting(MLiteDb& db, int nID)
{
    return QueryText(db, "SELECT Value FROM SysSetting WHERE SettingID=" + std::to_string(nID));
}

TEST(DbStats, SizeText)
{
    struct Case
    {
        double dKb;
        const char* psz;
    };
    // Sizes go in as KB and change unit at each factor of 1024: 1023.99 is still KB, 1024 is 1.00
    // MB, and 1048576 (1024 * 1024) is 1.00 GB. TB is the largest unit, so 5000 TB keeps its four
    // digits instead of moving up.
    const Case cases[] = {{0, "0.00 KB"},
                          {1.5, "1.50 KB"},
                          {1023.99, "1023.99 KB"},
                          {1024, "1.00 MB"},
                          {1536, "1.50 MB"},
                          {1048576, "1.00 GB"},
                          {3.5 * 1073741824.0, "3.50 TB"},
                          {5000.0 * 1073741824.0, "5000.00 TB"}};
    for (const Case& c : cases) {
        EXPECT_EQ(CSysSettings::SizeText(c.dKb), c.psz) << c.dKb;
    }
}

TEST(DbStats, RowsOfAnEmptyAndAFilledIndex)
{
    auto pDb = OpenTestDb();
    ASSERT_TRUE(pDb);
    MLiteDb& db = *pDb;
    int nCount = -1;
    CAppDbTasks(&db, nullptr).CheckDbVersion(false, nCount);
    CAppDbTasks tasks(&db, nullptr);

    // Only the text-indexed count without counts or size.
    tasks.UpdateDbStats(nullptr, false, false, nCount);
    // The expected number is counted from the table itself, so the test holds however many
    // extensions a new database brings.
    EXPECT_EQ(Setting(db, 1006), std::to_string(QueryInt(db, "SELECT COUNT(*) FROM Extension WHERE IsFtsExt=1")));
    EXPECT_EQ(Setting(db, 1003), "");
    EXPECT_EQ(Setting(db, 1005), "");

    CRecordingProgress progress(0);
    tasks.UpdateDbStats(&progress, true, true, nCount);
    EXPECT_EQ(nCount, 0);
    EXPECT_EQ(Setting(db, 1003), "0.00 KB");
    EXPECT_EQ(Setting(db, 1005), std::to_string(QueryInt(db, "SELECT COUNT(*) FROM Extension")));
    EXPECT_EQ(Setting(db, 1007), "0");
    EXPECT_TRUE(progress.Shown("0:  Scanning Words..."));
    EXPECT_TRUE(progress.Shown("0:  Scanning Extensions..."));

    ASSERT_TRUE(db.Path_Insert("/home/ann/"));
    // Taken before the loop because each Uri row needs the id of the path just inserted.
    const int nPathID = static_cast<int>(db.QueryIdentity());
    for (int i = 0; i < 3; ++i) {
        // Each row is 1572864 bytes, which is 1.5 MB, so three of them give the 4.50 MB expected
        // below.
        ASSERT_TRUE(db.Exec_NoRowCt("INSERT INTO Uri(PathID,UriExtText,UriExtTextLower,UriExtTextLowerReverse,"
                                    "SizeBytes) VALUES(" +
                                    std::to_string(nPathID) + ",'f" + std::to_string(i) + "','f','f',1572864)"));
    }
    tasks.UpdateDbStats(nullptr, true, true, nCount);
    EXPECT_EQ(nCount, 3);
    EXPECT_EQ(Setting(db, 1003), "4.50 MB");
    // The three files share one path, and this value rises from 0 to 1, not to 3.
    EXPECT_EQ(Setting(db, 1007), "1");
}

TEST(DbStats, PostInstallPartitionsAndMarksTheInstall)
{
    auto pDb = OpenTestDb();
    ASSERT_TRUE(pDb);
    MLiteDb& db = *pDb;
    int nCount = -1;
    CAppDbTasks(&db, nullptr).CheckDbVersion(false, nCount);
    EXPECT_FALSE(db.IsSchemaComplete());

    CTestLog log(1);
    CRecordingProgress progress(40);
    int nDone = 0;
    // The elapsed time is only printed. No expectation depends on it, so a slow machine cannot
    // fail the test.
    const auto tStart = std::chrono::steady_clock::now();
    EXPECT_TRUE(CAppDbTasks(&db, &log).PostInstall(&progress, nullptr, 0, nDone));
    std::printf(
        "[ timing ] post-install pass (keys and indexes of 998 partitions, optimise, analyse) %lld ms\n",
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tStart).count()));
    // The reopening happens inside the same object, so the reference db stays valid. This is an
    // ASSERT because the checks below query the database.
    ASSERT_TRUE(db.IsOpen()); // reopened by the partitioning
    EXPECT_TRUE(db.IsSchemaComplete());
    EXPECT_EQ(nDone, 1);
    EXPECT_EQ(Setting(db, 14), "1");
    EXPECT_TRUE(log.Contains("PostInstall Start"));
    EXPECT_TRUE(log.Contains("Partitioning Keys..."));
    EXPECT_TRUE(log.Contains("  Add Index: IDX_FtsMeta_*_WordID, IDX_FtsMeta_*_WordMeta"));
    EXPECT_TRUE(log.Contains("PostInstall complete"));
    EXPECT_TRUE(progress.Shown("2:Zu-Finder 26.0 - Checking Stats..."));
    EXPECT_TRUE(progress.Shown("1:Phase 3: Partitioning"));
    EXPECT_TRUE(progress.Shown("0:Partitioning Keys (100%), Please Wait..."));
    // From 40 % the key partitions fill the remaining bar, so it moves all the way through the pass.
    ASSERT_GE(progress.m_arrPercents.size(), 2u);
    EXPECT_EQ(progress.m_arrPercents.back(), 100);
    // One report between 60 and 69 shows that the bar passes through the middle instead of jumping
    // from 40 straight to 100.
    EXPECT_TRUE(std::any_of(progress.m_arrPercents.begin(), progress.m_arrPercents.end(),
                            [](int n) { return n >= 60 && n <= 69; }));
    // The closing 100 is left out, otherwise it would be the maximum every time and prove nothing.
    // With reports 40, 65, 97, 100 the result is 97. Leaving out the last element needs at least
    // two reports, which the ASSERT_GE above ensures.
    const int nMax = *std::max_element(progress.m_arrPercents.begin(), progress.m_arrPercents.end() - 1);
    EXPECT_GE(nMax, 95);
    // Equal neighbours count as sorted, so a repeated percentage is accepted but a step back is
    // not.
    EXPECT_TRUE(std::is_sorted(progress.m_arrPercents.begin(), progress.m_arrPercents.end()));
    // Then each later step names itself.
    EXPECT_TRUE(progress.Shown("0:Gathering Statistics..."));
    EXPECT_TRUE(progress.Shown("0:Optimizing..."));
    EXPECT_GE(QueryInt(db, "SELECT COUNT(*) FROM sqlite_stat1"), 1); // analysed

    // A second pass finds the schema complete and does nothing (not even a reopen or a text).
    CRecordingProgress again(0);
    CDbPatch(&log, &db).PartitionKeys(&again, true);
    EXPECT_TRUE(again.m_arrTexts.empty());
}

// A partitioning that stops (here the key table is not where it belongs, as a failed write would stop
// it) is no success: the pass says why, the install stays marked unfinished and no
// "complete" line is written; once the obstacle is gone the next pass completes it.
TEST(DbStats, PostInstallThatCannotFinishLeavesTheInstallUnfinished)
{
    auto pDb = OpenTestDb();
    ASSERT_TRUE(pDb);
    MLiteDb& db = *pDb;
    int nCount = -1;
    CAppDbTasks(&db, nullptr).CheckDbVersion(false, nCount);
    // Writing 0 explicitly gives the later check a definite "0" to find; without a row, Setting
    // would return "".
    ASSERT_TRUE(db.SysSetting_Update(zu::sys::kPostInstallDone, 0));
    // Renaming keeps the table and its rows intact, so renaming it back is enough to remove the
    // obstacle.
    ASSERT_TRUE(db.Exec_NoRowCt("ALTER TABLE FtsMetaWords RENAME TO ZuKeysAway"));

    CTestLog log(1);
    CAppDbTasks tasks(&db, &log);
    int nDone = 0;
    EXPECT_FALSE(tasks.PostInstall(nullptr, nullptr, 0, nDone));
    EXPECT_NE(tasks.GetErrorText().find("partition keys"), std::string::npos) << tasks.GetErrorText();
    EXPECT_EQ(nDone, 0);
    EXPECT_EQ(Setting(db, 14), "0");
    EXPECT_FALSE(db.IsSchemaComplete());
    // This has to be checked before the second pass, because the same log file goes on growing and
    // will then contain the line.
    EXPECT_FALSE(log.Contains("PostInstall complete"));
    EXPECT_TRUE(log.Contains("PostInstall failed"));

    ASSERT_TRUE(db.Exec_NoRowCt("ALTER TABLE ZuKeysAway RENAME TO FtsMetaWords"));
    // The same tasks object runs again, so the next check also proves that a successful pass
    // leaves no error text from the failed one.
    EXPECT_TRUE(tasks.PostInstall(nullptr, nullptr, 0, nDone)) << tasks.GetErrorText();
    EXPECT_TRUE(tasks.GetErrorText().empty());
    EXPECT_EQ(nDone, 1);
    EXPECT_EQ(Setting(db, 14), "1");
    EXPECT_TRUE(db.IsSchemaComplete());
    EXPECT_TRUE(log.Contains("PostInstall complete"));
}

} // namespace
