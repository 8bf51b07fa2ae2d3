// The options dialog offscreen, driven as a user drives it: a visit that changes paths, noise folders, a
// domain and the text-indexed types saves exactly those changes in one commit and shows them again when the
// dialog reopens; a failing statement rolls the whole save back, shows the error and keeps the dialog open;
// entries that are no numbers are refused; a folder listed already keeps its own row.
#include "config/ui/CConfigSeams.h"
#include "config/ui/CDlgConfig.h"
#include "config/ui/CDlgConfigDomains.h"
#include "config/ui/CDlgConfigFTI.h"
#include "config/ui/CDlgConfigPaths.h"
#include "config/ui/ConfigUiSupport.h"
#include "kit/MMessageBox.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <set>

namespace {

using zu::test::Click;
using zu::test::Rows;
using zu::test::WhenShown;

// Runs the modal options dialog inside its own event loop: a test queues its steps with WhenShown,
// then blocks in DoModal until those steps click OK or Cancel. Answers for pickers, text inputs
// and message boxes are queued before the click that needs them, in scripts that outlive a test
// and are therefore cleared around it. The first two tests share Edit as their visit. What was
// written is judged by comparing State() snapshots of the database, and what the dialog reports by
// its members and Outcome() after DoModal returns.
int CountCommits(void* pCount)
{
    ++*static_cast<int*>(pCount);
    // Zero lets SQLite go on with the commit; any other value would turn it into a rollback.
    return 0;
}

class ConfigDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Answers left in the queues by an earlier test would otherwise be taken by this one's
        // dialogs.
        zu::config::ClearScript();
        MMessageBox::ClearScript();
        ASSERT_TRUE(zu::test::PrepareConfigApp(m_app));
        MLiteDb& db = m_app.m_db;
        db.Exec_NoRowCt("DELETE FROM SettingPath; DELETE FROM SettingPathOmit");
        // One included folder with an omitted one inside it: the tests rely on /home/ann/ being
        // the sole included path and on /home/ann/tmp/ starting with 0.
        db.Exec_NoRowCt("INSERT INTO SettingPath(IdxPath,IncludeFiles) VALUES('/home/ann/',1),('/home/ann/tmp/',0)");
        db.Exec_NoRowCt("INSERT INTO SettingPathOmit(IdxPath) VALUES('.git')");
        // Edit clicks the PDF box to switch indexing on, so the type has to start switched off.
        db.Exec_NoRowCt("UPDATE Extension SET IsFtsExt=0 WHERE ExtText='.pdf'");
        m_sDataFolder = db.GetDataFolder();
    }
    void TearDown() override
    {
        zu::config::ClearScript();
        MMessageBox::ClearScript();
    }
    // Every row that a visit can change, one line each.
    std::set<std::string> State()
    {
        std::set<std::string> set;
        // The literal first column names the source, so rows of different tables cannot fall
        // together in the set: a path gives "path|/home/ann/|1". SysSetting rows from 999 up are
        // left out, so a change there does not show in a comparison.
        for (const char* pszSql :
             {"SELECT 'path',IdxPath,IncludeFiles FROM SettingPath", "SELECT 'noise',IdxPath FROM SettingPathOmit",
              "SELECT 'domain',Grp,Inc FROM DomainGroup",
              "SELECT 'domainext',G.Grp,E.ExtText FROM DomainExt D JOIN DomainGroup G ON G.DgID=D.DgID JOIN Extension "
              "E ON E.ExtID=D.ExtID",
              "SELECT 'ext',ExtText,IsFtsExt,FtsAppID,FtsMaxSizeKb,IsCustomized FROM Extension",
              "SELECT 'sys',SettingID,Value FROM SysSetting WHERE SettingID<999"}) {
            for (const std::string& s : Rows(m_app.m_db, pszSql)) {
                set.insert(s);
            }
        }
        return set;
    }
    // Returns the rows of a that b lacks; set_difference needs both sides sorted, which std::set
    // provides. A row whose value changed counts as two different rows: its new form is in
    // Diff(after, before), its old form in Diff(before, after).
    static std::vector<std::string> Diff(const std::set<std::string>& a, const std::set<std::string>& b)
    {
        std::vector<std::string> arr;
        std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(arr));
        return arr;
    }
    // The visit's edits: a folder and a noise folder added, a domain "Mine" with .xyz, PDF text-indexed.
    void Edit(CDlgConfig& dlg)
    {
        // The pages may be used only after loading has finished. A failed ASSERT leaves Edit
        // alone, and the caller's step then goes on with its next line.
        ASSERT_TRUE(zu::test::WaitFor([&]() { return dlg.IsLoaded(); }));
        dlg.ActivatePage(CDlgConfig::kTabPaths);
        // The comma in the folder name is deliberate: it checks that the comma-separated export
        // keeps the path in one piece.
        zu::config::SetNextFolder(m_sDataFolder + "srv,data");
        ASSERT_TRUE(Click(dlg.PagePaths(), 1412));
        zu::config::SetNextInput("build");
        ASSERT_TRUE(Click(dlg.PagePaths(), 1209));

        dlg.ActivatePage(CDlgConfig::kTabDomains);
        zu::config::SetNextInput("Mine");
        // Has to be queued before the click on 1041 below, because that click opens the edit
        // dialog modally and returns only after this step has closed it. "XYZ" is typed without
        // dot and in capitals; the tests expect it stored as ".xyz".
        WhenShown("DlgConfigDomain", [](QWidget* pEdit) {
            zu::config::SetNextInput("XYZ");
            Click(pEdit, 1041);
            Click(pEdit, 0, "OK");
        });
        ASSERT_TRUE(Click(dlg.PageDomains(), 1041));

        dlg.ActivatePage(CDlgConfig::kTabFiles);
        // The files page has a loaded state of its own, apart from the dialog's, so it is waited
        // for after the page is activated.
        ASSERT_TRUE(zu::test::WaitFor([&]() { return dlg.PageFiles()->IsLoaded(); }));
        auto* pPdf = dlg.PageFiles()->findChild<QCheckBox*>("IDC_1067");
        ASSERT_TRUE(pPdf);
        // click() toggles the box, so a box already checked would be switched off by this visit.
        ASSERT_FALSE(pPdf->isChecked());
        pPdf->click();
    }
    CZubrick2App m_app;
    std::string m_sDataFolder;
};

TEST_F(ConfigDialogTest, AVisitSavesExactlyItsChangesInOneCommitAndShowsThemAgain)
{
    std::set<std::string> setBefore;
    int nCommits = 0;
    int nResult = 0;
    {
        CDlgConfig dlg(nullptr, &m_app);
        // Only queued here; the step runs once DoModal below has shown the dialog, so the locals
        // it captures must live until then.
        WhenShown("DlgConfig", [&](QWidget*) {
            Edit(dlg);
            // The domain edit inserts the new extension's row at once; the visit's own changes start here.
            setBefore = State();
            // Hooked in after Edit, so that what the edits write at once is not counted, only the
            // commits that OK causes.
            sqlite3_commit_hook(m_app.m_db.GetHandle(), CountCommits, &nCommits);
            Click(&dlg, 0, "OK");
        });
        nResult = dlg.DoModal();
        // The hook holds the address of nCommits and would count later commits on this connection
        // too.
        sqlite3_commit_hook(m_app.m_db.GetHandle(), nullptr, nullptr);
        ASSERT_EQ(nResult, IDOK);
        EXPECT_TRUE(dlg.m_bPathsChanged);
        EXPECT_TRUE(dlg.m_bDomainsChanged);
        EXPECT_TRUE(dlg.m_bExtensionsChanged);
        EXPECT_EQ(dlg.m_strReindexPath, "!"); // a folder and a noise folder: not the one-folder shortcut
        EXPECT_EQ(dlg.Outcome().Reindex(), CConfigOutcome::EReindex::All);
        EXPECT_EQ(dlg.Outcome().PathsChangeBroadcasts(), (std::vector<int>{1, 0}));
    }
    EXPECT_EQ(nCommits, 1);
    const std::set<std::string> setAfter = State();
    std::vector<std::string> arrAdded = Diff(setAfter, setBefore);
    std::vector<std::string> arrGone = Diff(setBefore, setAfter);
    // Exactly the visit's changes (the PDF row changes from not indexed to indexed and customised).
    auto fnHas = [](const std::vector<std::string>& arr, const std::string& sPrefix) {
        // rfind from position 0 can match only at the start, which makes this a "starts with"
        // test: "noise|build" is found, a row that merely contains the text is not.
        return std::count_if(arr.begin(), arr.end(), [&](const std::string& s) { return s.rfind(sPrefix, 0) == 0; });
    };
    EXPECT_EQ(fnHas(arrAdded, "path|" + m_sDataFolder + "srv,data/|1"), 1);
    EXPECT_EQ(fnHas(arrAdded, "noise|build"), 1);
    EXPECT_EQ(fnHas(arrAdded, "domain|Mine|"), 1);
    EXPECT_EQ(fnHas(arrAdded, "domainext|Mine|.xyz"), 1);
    EXPECT_EQ(fnHas(arrAdded, "ext|.pdf|1|1000|"), 1);
    // Path, noise folder, domain, domain extension and the new form of the .pdf row make five. The
    // Extension row of .xyz is in neither difference, because setBefore was taken after it was
    // inserted.
    EXPECT_EQ(arrAdded.size(), 5u) << ::testing::PrintToString(arrAdded);
    EXPECT_EQ(arrGone.size(), 1u) << ::testing::PrintToString(arrGone); // the old .pdf row
    EXPECT_EQ(fnHas(arrGone, "ext|.pdf|0|"), 1);
    // The export files were written after the commit, the comma path whole.
    EXPECT_NE(zu::test::ReadFile(m_sDataFolder + "SettingPath2.cus").find(m_sDataFolder + "srv,data/,1\r\n"),
              std::string::npos);

    // Reopened, the dialog shows what was saved.
    CDlgConfig dlg(nullptr, &m_app);
    // The start tab and domain are set before DoModal; the domain list must then open with "Mine"
    // as its current row.
    dlg.m_nStartTab = CDlgConfig::kTabDomains;
    dlg.m_strStartDomain = "Mine";
    std::vector<std::string> arrPaths;
    std::string sDomain;
    WhenShown("DlgConfig", [&](QWidget*) {
        zu::test::WaitFor([&]() { return dlg.IsLoaded(); });
        for (const CMap_Path::Item* p : dlg.PagePaths()->Model().m_mapPaths.LiveItems()) {
            arrPaths.push_back(p->m_strPath);
        }
        // Without a list or a current row the name stays empty, so the check after DoModal fails
        // instead of a null pointer being read.
        auto* pList = dlg.PageDomains()->findChild<QTreeWidget*>("DomainList");
        sDomain = pList && pList->currentItem() ? pList->currentItem()->text(0).toStdString() : "";
        Click(&dlg, 0, "Cancel");
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_NE(std::find(arrPaths.begin(), arrPaths.end(), m_sDataFolder + "srv,data/"), arrPaths.end());
    EXPECT_EQ(sDomain, "Mine");
    EXPECT_FALSE(dlg.m_bPathsChanged); // Cancel: no results
}

TEST_F(ConfigDialogTest, AFailingStatementRollsEverythingBackShowsTheErrorAndKeepsTheDialogOpen)
{
    CDlgConfig dlg(nullptr, &m_app);
    std::set<std::string> setBefore;
    bool bStillOpen = false;
    std::vector<std::string> arrShown;
    WhenShown("DlgConfig", [&](QWidget*) {
        Edit(dlg);
        // Taken after Edit, since the new extension's row is written outside the save and survives
        // its rollback.
        setBefore = State();
        // A TEMP trigger belongs to this connection and is not stored in the database file. It
        // makes the insert of the noise folder "build" fail with the text "disk full", which must
        // turn up in both the message and the log.
        ASSERT_TRUE(m_app.m_db.Exec_NoRowCt("CREATE TEMP TRIGGER FailOmit BEFORE INSERT ON SettingPathOmit "
                                            "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        // Queued before OK is clicked, as the error box opens within that click and needs its
        // answer ready.
        MMessageBox::SetNextAnswer(1);
        Click(&dlg, 0, "OK");
        arrShown = MMessageBox::ScriptedTexts();
        bStillOpen = dlg.isVisible() && dlg.IsModalRunning();
        // The pages are usable again after the failed save.
        EXPECT_TRUE(dlg.findChild<QAbstractButton*>("OK")->isEnabled());
        // The failed save leaves the modal loop running; this click is what lets DoModal return.
        Click(&dlg, 0, "Cancel");
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(bStillOpen);
    ASSERT_EQ(arrShown.size(), 1u);
    EXPECT_NE(arrShown[0].find("nothing was changed"), std::string::npos) << arrShown[0];
    EXPECT_NE(arrShown[0].find("disk full"), std::string::npos) << arrShown[0];
    EXPECT_EQ(State(), setBefore);
    EXPECT_FALSE(dlg.m_bPathsChanged);
    EXPECT_FALSE(dlg.m_bDomainsChanged);
    EXPECT_NE(zu::test::ReadFile(m_app.m_Settings.GetLogFile()).find("disk full"), std::string::npos);
}

TEST_F(ConfigDialogTest, EntriesThatAreNoNumbersAreRefusedAndOthersBroughtIntoRange)
{
    struct Case
    {
        const char* pszEntry;
        bool bSaved;
        // Compared only when bSaved is true; a refused entry must leave the 5000 set before each
        // case.
        int nStored;
    };
    // Text and a number too big for an int are refused. Numbers outside 100 to 200000 are moved to
    // the nearer limit, so 50 becomes 100 and 500000 becomes 200000, and a grouping comma is
    // accepted: "2,500" is stored as 2500.
    const Case arrCases[] = {{"abc", false, 0},
                             {"99999999999999", false, 0},
                             {"50", true, 100},
                             {"500000", true, 200000},
                             {"2,500", true, 2500}};
    for (const Case& c : arrCases) {
        // An earlier case may have saved its own value, such as 100 for "50", so each one starts
        // from 5000 again.
        m_app.m_Settings.m_nOptMaxRows2 = 5000;
        MMessageBox::ClearScript();
        CDlgConfig dlg(nullptr, &m_app);
        dlg.m_nStartTab = CDlgConfig::kTabGeneral;
        bool bOpenAfterOk = false;
        WhenShown("DlgConfig", [&](QWidget*) {
            zu::test::WaitFor([&]() { return dlg.IsLoaded(); });
            dlg.findChild<QLineEdit*>("MaxFilesListed")->setText(c.pszEntry);
            // Accepted entries may leave this answer unused; ClearScript drops it at the start of
            // the next case.
            MMessageBox::SetNextAnswer(1);
            Click(&dlg, 0, "OK");
            bOpenAfterOk = dlg.isVisible();
            if (bOpenAfterOk) {
                Click(&dlg, 0, "Cancel");
            }
        });
        const int nResult = dlg.DoModal();
        EXPECT_EQ(nResult == IDOK, c.bSaved) << c.pszEntry;
        EXPECT_EQ(bOpenAfterOk, !c.bSaved) << c.pszEntry;
        EXPECT_EQ(m_app.m_Settings.m_nOptMaxRows2, c.bSaved ? c.nStored : 5000) << c.pszEntry;
    }
}

TEST_F(ConfigDialogTest, AddingAListedFolderSetsItsOwnRowAndTheBusyNoticeEnds)
{
    CDlgConfig dlg(nullptr, &m_app);
    dlg.m_nStartTab = CDlgConfig::kTabPaths;
    std::map<std::string, std::string> mapActions;
    std::vector<std::string> arrSelected;
    bool bOkEnabled = false;
    WhenShown("DlgConfig", [&](QWidget*) {
        zu::test::WaitFor([&]() { return dlg.IsLoaded(); });
        auto* pList = dlg.PagePaths()->findChild<QTreeWidget*>("PathList");
        // Another row is selected when the listed folder comes back from the picker as Omit.
        pList->clearSelection();
        pList->topLevelItem(0)->setSelected(true); // /home/ann/
        // Picked without a trailing slash, yet it must be recognised as the stored /home/ann/tmp/.
        // The answers are taken in order: this one by the click on 1412, the cancelled one by
        // 1043.
        zu::config::SetNextFolder("/home/ann/tmp");
        zu::config::SetNextFolder(std::nullopt); // then a cancelled picker
        Click(dlg.PagePaths(), 1412);            // "+ Include" of the omitted /home/ann/tmp/
        Click(dlg.PagePaths(), 1043);
        for (int i = 0; i < pList->topLevelItemCount(); ++i) {
            // Column 3 holds the path and column 4 its action.
            mapActions[pList->topLevelItem(i)->text(3).toStdString()] = pList->topLevelItem(i)->text(4).toStdString();
        }
        for (QTreeWidgetItem* p : pList->selectedItems()) {
            arrSelected.push_back(p->text(3).toStdString());
        }
        // Read after the cancelled picker, which must also give the buttons back.
        bOkEnabled = dlg.findChild<QAbstractButton*>("OK")->isEnabled() &&
                     dlg.PagePaths()->findChild<QAbstractButton*>("IDC_1412")->isEnabled();
        Click(&dlg, 0, "OK");
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(mapActions["/home/ann/tmp/"], "Include");
    EXPECT_EQ(mapActions["/home/ann/"], "Include"); // the row that was selected is untouched
    EXPECT_EQ(arrSelected, (std::vector<std::string>{"/home/ann/tmp/"}));
    EXPECT_TRUE(bOkEnabled);
    EXPECT_EQ(Rows(m_app.m_db, "SELECT IncludeFiles FROM SettingPath WHERE IdxPath='/home/ann/tmp/'"),
              (std::vector<std::string>{"1"}));
    // Switching a stored path is no folder added: the main window re-indexes everything.
    EXPECT_EQ(dlg.m_strReindexPath, "");
    EXPECT_EQ(dlg.Outcome().Reindex(), CConfigOutcome::EReindex::All);
}

TEST_F(ConfigDialogTest, OnlyOmittedPathsAreRefusedAndNothingIsWritten)
{
    CDlgConfig dlg(nullptr, &m_app);
    dlg.m_nStartTab = CDlgConfig::kTabPaths;
    std::vector<std::string> arrShown;
    // Can be taken before the dialog opens, because this test changes only the page's model and
    // writes nothing itself.
    const std::set<std::string> setBefore = State();
    WhenShown("DlgConfig", [&](QWidget*) {
        zu::test::WaitFor([&]() { return dlg.IsLoaded(); });
        // With /home/ann/tmp/ already omitted, this leaves no included path at all.
        dlg.PagePaths()->Model().SetInclude("/home/ann/", false);
        MMessageBox::SetNextAnswer(1);
        Click(&dlg, 0, "OK");
        arrShown = MMessageBox::ScriptedTexts();
        Click(&dlg, 0, "Cancel");
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_EQ(arrShown.size(), 1u);
    EXPECT_EQ(arrShown[0], "At least one path must be included.  Please press [Add] or [Defaults].");
    EXPECT_EQ(State(), setBefore);
}

} // namespace
