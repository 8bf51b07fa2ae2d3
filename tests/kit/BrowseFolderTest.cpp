// The folder picker: its decisions without a window (the marks of the index path rules, the recent
// folders, where it opens, which files it lists, which typed paths it takes), then the window itself
// offscreen: the marks as painted, the legend, the recent folders, hidden folders, OK with a bad path,
// and the modal run that answers.
#include "kit/CBrowseFolderLogic.h"
#include "kit/CTheme.h"
#include "kit/MBrowseFolder2.h"

#include "KitTestUtil.h"
#include "base/index/CPathMgr.h"
#include "platform/ZuPaths.h"
#include "support/TempHome.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using EIndexState = CBrowseFolderLogic::EIndexState;

// A tree under the test's temporary folder: home/ is an index path with docs/, skip/ (an omitted path),
// docs/node_modules/ (a noise folder) and .hid/ (hidden); other/ is outside every index path.
class BrowseFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_sRoot = zu::WithSlash(std::getenv("ZUFINDER_HOME")) + "tree/";
        for (const char* psz : {"home/docs/node_modules/", "home/skip/", "home/.hid/inner/", "other/"}) {
            std::filesystem::create_directories(m_sRoot + psz);
        }
        ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "home/docs/a.log", "a"));
        ASSERT_TRUE(zu::test::WriteFile(m_sRoot + "home/docs/b.bin", "b"));
        m_rules.SetOwnFolders({});
        m_rules.Load({{m_sRoot + "home/", true}, {m_sRoot + "home/skip/", false}}, {"node_modules"});
        const char* pszHome = std::getenv("HOME");
        m_sOldHome = pszHome ? pszHome : "";
        setenv("HOME", (m_sRoot + "home").c_str(), 1);
    }
    void TearDown() override { setenv("HOME", m_sOldHome.c_str(), 1); }

    CBrowseRequest Request(bool bMarks, bool bMarkExcluded = false) const
    {
        CBrowseRequest r;
        r.sCaption = "Select Folder";
        r.pPathMgr = bMarks ? &m_rules : nullptr;
        r.bMarkExcluded = bMarkExcluded;
        return r;
    }

    std::string m_sRoot;
    CPathMgr m_rules;
    std::string m_sOldHome;
};

TEST_F(BrowseFolderTest, MarksFollowTheIndexPathRules)
{
    struct Case
    {
        const char* pszFolder; // below the tree
        EIndexState eMarked;   // with the rules, excluded folders marked
        EIndexState ePlain;    // with the rules, excluded folders not marked
    };
    const Case cases[] = {
        {"", EIndexState::HoldsIndexed, EIndexState::HoldsIndexed}, // the way to an index path
        {"home/", EIndexState::IndexRoot, EIndexState::IndexRoot},
        {"home", EIndexState::IndexRoot, EIndexState::IndexRoot}, // without its slash
        {"home/docs/", EIndexState::Indexed, EIndexState::Indexed},
        {"home/skip/", EIndexState::Excluded, EIndexState::None},              // an omitted path
        {"home/docs/node_modules/", EIndexState::Excluded, EIndexState::None}, // a noise folder
        {"other/", EIndexState::None, EIndexState::None},
    };
    const CBrowseFolderLogic marked(Request(true, true));
    const CBrowseFolderLogic plain(Request(true, false));
    const CBrowseFolderLogic none(Request(false));
    for (const Case& c : cases) {
        const std::string sFolder = m_sRoot + c.pszFolder;
        EXPECT_EQ(marked.IndexStateOf(sFolder), c.eMarked) << sFolder;
        EXPECT_EQ(plain.IndexStateOf(sFolder), c.ePlain) << sFolder;
        EXPECT_EQ(none.IndexStateOf(sFolder), EIndexState::None) << sFolder;
        EXPECT_EQ(marked.TipOf(sFolder).empty(), c.eMarked == EIndexState::None) << sFolder;
    }
    // The tooltips name the rule behind the mark.
    EXPECT_NE(marked.TipOf(m_sRoot + "home/docs/").find(m_sRoot + "home/"), std::string::npos);
    EXPECT_NE(marked.TipOf(m_sRoot + "home/docs/node_modules/").find("node_modules"), std::string::npos);
    EXPECT_NE(marked.TipOf(m_sRoot + "home/skip/").find(m_sRoot + "home/skip/"), std::string::npos);
}

TEST_F(BrowseFolderTest, RecentFoldersAreExistingFoldersOnceNewestFirst)
{
    CBrowseRequest r = Request(false);
    r.arrRecent = {"<History>",
                   "",
                   "   ",
                   m_sRoot + "home/docs",
                   m_sRoot + "home/docs/", // the same folder again
                   "docs",                 // no root
                   m_sRoot + "home/*.log", // a pattern
                   m_sRoot + "gone/",
                   m_sRoot + "home/docs/a.log", // a file
                   " " + m_sRoot + "other/ "};
    EXPECT_EQ(CBrowseFolderLogic(r).RecentFolders(),
              (std::vector<std::string>{m_sRoot + "home/docs/", m_sRoot + "other/"}));
    EXPECT_EQ(CBrowseFolderLogic(r).RecentFolders(1), (std::vector<std::string>{m_sRoot + "home/docs/"}));
}

TEST_F(BrowseFolderTest, StartPathNameFiltersAndTypedPaths)
{
    const std::string sHome = m_sRoot + "home/";
    const std::string sLog = sHome + "docs/a.log";
    struct StartCase
    {
        std::string sStart;
        bool bShowFiles;
        std::string sExpected;
    };
    for (const StartCase& c : std::vector<StartCase>{{"", false, sHome},
                                                     {"<History>", false, sHome},
                                                     {"relative/path", false, sHome},
                                                     {"~/docs", false, sHome + "docs/"},
                                                     {sHome + "docs/gone/deeper/", false, sHome + "docs/"},
                                                     {sLog, true, sLog},
                                                     {sLog, false, sHome + "docs/"}}) {
        CBrowseRequest r = Request(false);
        r.sStart = c.sStart;
        r.bShowFiles = c.bShowFiles;
        EXPECT_EQ(CBrowseFolderLogic(r).StartPath(), c.sExpected) << c.sStart;
    }

    struct FilterCase
    {
        const char* pszTypes;
        std::vector<std::string> arrExpected;
    };
    for (const FilterCase& c :
         {FilterCase{".log, .txt, .csv", {"*.log", "*.txt", "*.csv"}}, FilterCase{"*.log;*.txt", {"*.log", "*.txt"}},
          FilterCase{"log txt", {"*.log", "*.txt"}}, FilterCase{"", {}}, FilterCase{"*", {}}}) {
        CBrowseRequest r = Request(false);
        r.bShowFiles = true;
        r.sFileTypes = c.pszTypes;
        EXPECT_EQ(CBrowseFolderLogic(r).NameFilters(), c.arrExpected) << c.pszTypes;
    }

    struct AcceptCase
    {
        std::string sTyped;
        bool bShowFiles;
        std::string sExpected; // "" refused
    };
    for (const AcceptCase& c : std::vector<AcceptCase>{{" " + sHome + "docs ", false, sHome + "docs/"},
                                                       {"~/docs", false, sHome + "docs/"},
                                                       {sLog, true, sLog},
                                                       {sLog, false, ""}, // a file where a folder is asked
                                                       {sHome + "gone/", false, ""},
                                                       {"docs", false, ""},
                                                       {"", false, ""}}) {
        CBrowseRequest r = Request(false);
        r.bShowFiles = c.bShowFiles;
        std::string sError;
        EXPECT_EQ(CBrowseFolderLogic(r).Accept(c.sTyped, sError), c.sExpected) << c.sTyped;
        EXPECT_EQ(sError.empty(), !c.sExpected.empty()) << c.sTyped << ": " << sError;
    }
}

TEST_F(BrowseFolderTest, TheWindowPaintsTheMarksAndOffersTheRecentFolders)
{
    for (bool bDark : {true, false}) {
        CBrowseRequest r = Request(true, true);
        r.bDark = bDark;
        r.sStart = m_sRoot + "home/docs/";
        r.arrRecent = {m_sRoot + "other/", m_sRoot + "gone/"};
        MBrowseFolder2 dlg(r);
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), "Select Folder");
        auto* pPath = dlg.findChild<QLineEdit*>("path");
        ASSERT_NE(pPath, nullptr);
        EXPECT_EQ(pPath->text().toStdString(), m_sRoot + "home/docs/");
        EXPECT_EQ(dlg.ColorsOf(m_sRoot + "home/docs/").crText, CTheme::Color(CTheme::kTreeIndexed, bDark));
        EXPECT_TRUE(dlg.ColorsOf(m_sRoot + "home/").crBack.isValid()); // an index path stands out more
        EXPECT_EQ(dlg.ColorsOf(m_sRoot + "home/skip/").crText, CTheme::Color(CTheme::kTreeUnindexed, bDark));
        EXPECT_FALSE(dlg.ColorsOf(m_sRoot + "other/").crText.isValid());
        auto* pLegend = dlg.findChild<QLabel*>("legend");
        ASSERT_NE(pLegend, nullptr);
        EXPECT_TRUE(pLegend->isVisible());
        EXPECT_TRUE(pLegend->text().contains(CTheme::Color(CTheme::kTreeIndexed, bDark).name()));

        // The folder that no longer exists is not offered; choosing a recent folder puts it in the field.
        auto* pRecent = dlg.findChild<QComboBox*>("recent");
        ASSERT_NE(pRecent, nullptr);
        EXPECT_TRUE(pRecent->isVisible());
        ASSERT_EQ(pRecent->count(), 2);
        pRecent->setCurrentIndex(1);
        emit pRecent->activated(1);
        EXPECT_EQ(pPath->text().toStdString(), m_sRoot + "other/");
        dlg.accept();
        EXPECT_EQ(dlg.Chosen(), m_sRoot + "other/");
    }
    // Without rules and recent folders the window has neither marks, a legend nor a recent list.
    MBrowseFolder2 plain(Request(false));
    plain.show();
    EXPECT_FALSE(plain.findChild<QLabel*>("legend")->isVisible());
    EXPECT_FALSE(plain.findChild<QComboBox*>("recent")->isVisible());
    EXPECT_FALSE(plain.ColorsOf(m_sRoot + "home/").crText.isValid());
}

TEST_F(BrowseFolderTest, HiddenFoldersFollowTheRequestAndABadPathKeepsTheWindowOpen)
{
    const std::string sHidden = m_sRoot + "home/.hid/inner/";
    for (bool bShowHidden : {false, true}) {
        CBrowseRequest r = Request(false);
        r.bShowHidden = bShowHidden;
        r.sStart = sHidden;
        MBrowseFolder2 dlg(r);
        dlg.show();
        auto* pTree = dlg.findChild<CFileTreeCtrl*>("tree");
        ASSERT_NE(pTree, nullptr);
        EXPECT_EQ(pTree->IsShowingHidden(), bShowHidden);
        EXPECT_EQ(pTree->GetSelectedPath() == sHidden, bShowHidden);
        // The typed path stands in the field either way and is taken.
        EXPECT_EQ(dlg.findChild<QLineEdit*>("path")->text().toStdString(), sHidden);
    }

    MBrowseFolder2 dlg(Request(false));
    dlg.show();
    auto* pPath = dlg.findChild<QLineEdit*>("path");
    pPath->setText(QString::fromStdString(m_sRoot + "gone/"));
    dlg.accept();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.Chosen().empty());
    EXPECT_TRUE(dlg.findChild<QLabel*>("error")->text().contains("does not exist"));
    pPath->setText(QString::fromStdString(m_sRoot + "home/docs/a.log"));
    dlg.accept();
    EXPECT_TRUE(dlg.findChild<QLabel*>("error")->text().contains("not a folder"));
    pPath->setText(QString::fromStdString(m_sRoot + "other"));
    dlg.accept();
    EXPECT_EQ(dlg.Chosen(), m_sRoot + "other/");
}

// A question with file types lists those files, and "Show all files" every file; a folder question has
// no such box. A file may be chosen only where files are listed.
TEST_F(BrowseFolderTest, FileTypesNarrowTheListedFilesUntilAllAreAsked)
{
    CBrowseRequest r = Request(false);
    r.bShowFiles = true;
    r.sFileTypes = ".log, .txt";
    r.sStart = m_sRoot + "home/docs/b.bin";
    MBrowseFolder2 dlg(r);
    dlg.show();
    auto* pTree = dlg.findChild<CFileTreeCtrl*>("tree");
    auto* pAll = dlg.findChild<QCheckBox*>("allfiles");
    ASSERT_NE(pAll, nullptr);
    EXPECT_TRUE(pAll->isVisible());
    EXPECT_EQ(pTree->NameFilters(), (std::vector<std::string>{"*.log", "*.txt"}));
    pAll->setChecked(true);
    EXPECT_TRUE(pTree->NameFilters().empty());
    pAll->setChecked(false);
    EXPECT_EQ(pTree->NameFilters().size(), 2u);
    dlg.accept(); // the typed file is taken whatever the list shows
    EXPECT_EQ(dlg.Chosen(), m_sRoot + "home/docs/b.bin");

    MBrowseFolder2 folders(Request(false));
    folders.show();
    EXPECT_FALSE(folders.findChild<QCheckBox*>("allfiles")->isVisible());
}

TEST_F(BrowseFolderTest, TheModalRunAnswersWithTheChosenFolderOrNothing)
{
    for (bool bOk : {true, false}) {
        bool bSeen = false;
        QTimer::singleShot(0, [&] {
            QWidget* pWnd = nullptr;
            if (!zu::test::WaitFor([&] { return (pWnd = zu::test::VisibleTopLevel("MBrowseFolder2")) != nullptr; })) {
                return;
            }
            bSeen = true;
            auto* pDlg = static_cast<MBrowseFolder2*>(pWnd);
            pDlg->findChild<QLineEdit*>("path")->setText(QString::fromStdString(m_sRoot + "home/docs"));
            bOk ? pDlg->accept() : pDlg->reject();
        });
        const std::optional<std::string> sAnswer = MBrowseFolder2::Run(Request(true));
        EXPECT_TRUE(bSeen);
        EXPECT_EQ(sAnswer, bOk ? std::optional<std::string>(m_sRoot + "home/docs/") : std::nullopt);
    }
}

} // namespace
