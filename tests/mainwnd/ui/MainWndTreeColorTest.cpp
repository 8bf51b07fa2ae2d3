// The folder tree's colourings offscreen, chosen through the Explore options' commands over a small
// index: for a table of folders, each colouring's row colours (attributes, indexed or not, a statistic's
// shade against the largest folder sum), each row's tooltip and the footer's legend, in both themes;
// switching a colouring off gives the footer back to the listing's summary and drops the tooltips; the
// tooltip that the mouse over a coloured folder brings up.
#include "ui/MainWndFixture.h"

#include "kit/CFileTreeCtrl.h"
#include "kit/CTheme.h"
#include "mainwnd/CFolderStats.h"
#include "mainwnd/CTitleMenuItems.h"
#include "mainwnd/ui/CDlgFooterExp.h"
#include "mainwnd/ui/CExploreView.h"
#include "mainwnd/ui/CMainCommands.h"
#include "mainwnd/ui/CTreeColorizer.h"

#include <QApplication>
#include <QFileSystemModel>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using zu::test::MainWndFixture;
namespace fs = std::filesystem;
using namespace zu::mainwnd;

namespace {

struct ColorFixture : MainWndFixture
{
    std::string m_sOldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    std::string m_sPlain, m_sHidden, m_sLink, m_sReadOnly, m_sDenied;

    ColorFixture() { setenv("HOME", std::getenv("ZUFINDER_HOME"), 1); }
    ~ColorFixture()
    {
        fs::permissions(m_sDenied, fs::perms::owner_all, fs::perm_options::add);
        fs::permissions(m_sReadOnly, fs::perms::owner_all, fs::perm_options::add);
        Close();
        setenv("HOME", m_sOldHome.c_str(), 1);
    }

    CExploreView& Open0()
    {
        // 6 + 10 + 6 bytes under docs/, and folders beside it that the index does not hold.
        EXPECT_TRUE(BuildIndex({{"a.txt", "alpha\n"}, {"Sub/b.txt", "beta beta\n"}, {"Sub/deeper/c.txt", "gamma\n"}}));
        const std::string sHome = std::string(std::getenv("ZUFINDER_HOME")) + "/";
        m_sPlain = sHome + "plain/";
        m_sHidden = sHome + ".hidden/";
        m_sLink = sHome + "link/";
        m_sReadOnly = sHome + "readonly/";
        m_sDenied = sHome + "denied/";
        for (const std::string& s : {m_sPlain, m_sHidden, m_sReadOnly, m_sDenied}) {
            fs::create_directories(s);
        }
        fs::create_directory_symlink(m_sPlain, sHome + "link");
        fs::permissions(m_sReadOnly, fs::perms::owner_read | fs::perms::owner_exec);
        fs::permissions(m_sDenied, fs::perms::none);
        m_settings.m_bExpShowHid = true;
        return *Open(0).Explore();
    }
    CFileTreeCtrl::RowColors Colors(const std::string& sFolder) const
    {
        return m_pDlg->Explore()->Tree()->FolderColors(sFolder);
    }
    std::vector<std::string> Legend() const
    {
        std::vector<std::string> arr;
        for (int i = 0; i < 6; ++i) {
            arr.push_back(m_pDlg->Explore()->Footer()->LabelText(i));
        }
        return arr;
    }
};

} // namespace

TEST(MainWndTreeColor, EachColouringColoursTheFoldersAndShowsItsLegend)
{
    ColorFixture f;
    CExploreView& ex = f.Open0();
    const bool bRoot = geteuid() == 0; // root reads and writes every folder
    const QColor crNone;
    const double dDeeper = std::log1p(6.0) / std::log1p(22.0);

    for (const bool bDark : {true, false}) {
        ex.ApplyTheme(bDark);
        auto c = [bDark](CTheme::EColor e) { return CTheme::Color(e, bDark); };
        auto shade = [bDark](double d) {
            return CTheme::Blend(CTheme::Color(CTheme::kBk, bDark), CTheme::Color(CTheme::kTreeShade, bDark), d);
        };
        struct Row
        {
            std::string sFolder;
            QColor crText, crBack;
            std::string sTip; // the tooltip's line below the folder
        };
        struct Case
        {
            int nCmd, nMode;
            std::vector<Row> arrRows;
            std::vector<std::string> arrLegend;
        };
        const std::vector<Case> arrCases = {
            {kCmdColorAttributes,
             1,
             {{f.m_sPlain, crNone, crNone, "No special attributes"},
              {f.m_sHidden, c(CTheme::kTreeHidden), crNone, "Hidden"},
              {f.m_sLink, c(CTheme::kTreeLink), crNone, "Link to " + f.m_sPlain.substr(0, f.m_sPlain.size() - 1)},
              {f.m_sReadOnly, bRoot ? crNone : c(CTheme::kTreeReadOnly), crNone,
               bRoot ? "No special attributes" : "Read-only"},
              {f.m_sDenied, bRoot ? crNone : c(CTheme::kTreeDenied), crNone,
               bRoot ? "No special attributes" : "Inaccessible"}},
             {"Hidden", "Inaccessible", "Read-only", "Link", "", ""}},
            {kCmdColorIndexed,
             2,
             {{f.m_sDocs, c(CTheme::kTreeIndexed), crNone, "Indexed: the index holds files in it or below it"},
              {f.m_sDocs + "Sub/deeper/", c(CTheme::kTreeIndexed), crNone,
               "Indexed: the index holds files in it or below it"},
              {f.m_sPlain, c(CTheme::kTreeUnindexed), crNone, "Not indexed"},
              {f.m_sHidden, c(CTheme::kTreeUnindexed), crNone, "Not indexed"}},
             {"Indexed", "Not indexed", "", "", "", ""}},
            // The largest sum is the root's (and docs/'s) 22 bytes; a folder outside the index has none.
            {kCmdColorFileSize,
             6,
             {{f.m_sDocs, crNone, shade(1), "File Size: 22 B (with its subfolders)"},
              {f.m_sDocs + "Sub/", crNone, shade(std::log1p(16.0) / std::log1p(22.0)),
               "File Size: 16 B (with its subfolders)"},
              {f.m_sDocs + "Sub/deeper/", crNone, shade(dDeeper), "File Size: 6 B (with its subfolders)"},
              {f.m_sPlain, crNone, crNone, "File Size: nothing indexed here"}},
             {"File Size", "up to 1 B", "up to 3 B", "up to 6 B", "up to 11 B", "up to 22 B"}},
        };
        for (const Case& cs : arrCases) {
            f.m_pDlg->Commands().Dispatch(cs.nCmd);
            ASSERT_EQ(f.m_settings.m_nExpColorize, cs.nMode);
            EXPECT_TRUE(ex.Footer()->ShowsLegend()) << cs.nMode;
            EXPECT_EQ(f.Legend(), cs.arrLegend) << "mode " << cs.nMode << (bDark ? " dark" : " light");
            for (const Row& row : cs.arrRows) {
                const CFileTreeCtrl::RowColors colors = f.Colors(row.sFolder);
                EXPECT_EQ(colors.crText, row.crText)
                    << "mode " << cs.nMode << " " << row.sFolder << (bDark ? " dark" : " light");
                EXPECT_EQ(colors.crBack, row.crBack)
                    << "mode " << cs.nMode << " " << row.sFolder << (bDark ? " dark" : " light");
                EXPECT_EQ(ex.Tree()->FolderTip(row.sFolder), row.sFolder + "\n" + row.sTip) << "mode " << cs.nMode;
            }
            // Chosen again: off, the tree plain and the footer back to the listing's summary.
            f.m_pDlg->Commands().Dispatch(cs.nCmd);
            EXPECT_EQ(f.m_settings.m_nExpColorize, 0);
            EXPECT_FALSE(ex.Footer()->ShowsLegend());
            EXPECT_FALSE(f.Colors(f.m_sHidden).crText.isValid());
            EXPECT_FALSE(f.Colors(f.m_sDocs).crBack.isValid());
            EXPECT_EQ(ex.Tree()->FolderTip(f.m_sDocs), "");
        }
    }
}

TEST(MainWndTreeColor, HoveringAColouredFolderShowsItsTooltip)
{
    ColorFixture f;
    CExploreView& ex = f.Open0();
    CFileTreeCtrl* pTree = ex.Tree();
    ASSERT_TRUE(pTree->SelectLocalFolderFile(f.m_sDocs));
    auto* pModel = qobject_cast<QFileSystemModel*>(pTree->model());
    ASSERT_NE(pModel, nullptr);
    const QPersistentModelIndex idx = pModel->index(QString::fromStdString(f.m_sDocs).chopped(1));
    ASSERT_TRUE(idx.isValid());
    // The mouse over the folder's row, once the tree has settled where it scrolled to.
    auto hover = [&] {
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
        QPoint pt;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                pTree->scrollTo(idx);
                pt = pTree->visualRect(idx).center();
                return pTree->visualRect(idx).isValid() && pTree->indexAt(pt) == idx;
            },
            5000));
        QHelpEvent event(QEvent::ToolTip, pt, pTree->viewport()->mapToGlobal(pt));
        QApplication::sendEvent(pTree->viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
    };
    f.m_pDlg->Commands().Dispatch(kCmdColorIndexed);
    EXPECT_EQ(hover(), f.m_sDocs + "\nIndexed: the index holds files in it or below it");
    f.m_pDlg->Commands().Dispatch(kCmdColorIndexed); // off: the plain tree has no folder tooltips
    EXPECT_EQ(hover(), "");
}

TEST(MainWndTreeColor, StatisticSumsAreFoundWhateverTheCaseOfThePath)
{
    // Folders are keyed by their lower-cased path, so the tree's path finds them as the index spells it.
    ColorFixture f;
    f.Open0();
    f.m_pDlg->Commands().Dispatch(kCmdColorFileSize);
    const CFolderStats* pStats = f.m_pDlg->Commands().FolderStats(CFolderStats::kFileSize);
    ASSERT_NE(pStats, nullptr);
    EXPECT_EQ(pStats->Get(f.m_sDocs + "Sub/"), 16);
    EXPECT_EQ(pStats->Get(f.m_sDocs + "sub/"), 16);
    EXPECT_TRUE(pStats->Has(f.m_sDocs + "SUB/DEEPER/"));
    EXPECT_FALSE(pStats->Has(f.m_sPlain));
}

TEST(MainWndTreeColor, ShadeAndValueTexts)
{
    struct Case
    {
        int64_t nValue, nLargest;
        double dShade;
    };
    for (const Case& c : std::vector<Case>{{0, 100, 0}, {-5, 100, 0}, {100, 100, 1}, {200, 100, 1}, {5, 0, 0}}) {
        EXPECT_DOUBLE_EQ(CTreeColorizer::ShadeOf(c.nValue, c.nLargest), c.dShade) << c.nValue << "/" << c.nLargest;
    }
    // Shades grow with the value and stay below the full one.
    EXPECT_LT(CTreeColorizer::ShadeOf(10, 1000000), CTreeColorizer::ShadeOf(1000, 1000000));
    EXPECT_LT(CTreeColorizer::ShadeOf(999999, 1000000), 1.0);
    EXPECT_EQ(CTreeColorizer::FormatValue(CFolderStats::kDuration, 950), "950 ms");
    EXPECT_EQ(CTreeColorizer::FormatValue(CFolderStats::kDuration, 2500), "2.5 s");
    EXPECT_EQ(CTreeColorizer::FormatValue(CFolderStats::kIndexSize, 1), "1 word");
    EXPECT_EQ(CTreeColorizer::FormatValue(CFolderStats::kUpdates, 4), "4 updates");
}
