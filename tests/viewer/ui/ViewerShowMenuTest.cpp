// The "Show..." menu offscreen on a small text file: each command's generated text in its tab (a table),
// a result tab leading back to its file, one tab per item, the rows a picture grays, and the verify's
// PASS and FAIL.
#include "viewer/ui/CFileViewer.h"

#include "app/CAppSettings.h"
#include "kit/CTitleMenu.h"
#include "support/EventLoopWait.h"
#include "viewer/CShowMenuText.h"
#include "viewer/ui/CShowMenu.h"
#include "viewer/ui/CViewerActions.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QToolButton>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>

using namespace zu::viewer;

namespace {

using zu::test::WaitFor;

// Runs the commands of the "Show..." menu on abc.txt and checks the tab that each result lands in.
// SetUp fixes the menu's clock, writes the file and loads it as tab 0. Run starts a command by its
// id, waits until loading ends and returns the name and saved text of the tab that is then
// current. A result tab stays current afterwards, so a test that wants to start from the file
// itself selects tab 0 again. The menu and the verify dialog are answered through seams.
std::string Home()
{
    return std::string(std::getenv("ZUFINDER_HOME")) + "/";
}

// The expected results follow from these 23 bytes: 21 characters without the two line ends,
// "alpha" twice, and "Beta" and "Gamma" once each.
const char* const kText = "Beta alpha\nalpha Gamma\n";

class ViewerShowMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings.m_bDarkTheme = false;
        viewer.m_pSettings = &settings;
        viewer.resize(900, 600);
        viewer.Bind();
        viewer.ApplyTheme();
        viewer.show();
        std::ofstream(Home() + "abc.txt", std::ios::binary) << kText;
        // A clock that stands still keeps anything derived from the time the same in every run.
        viewer.ShowMenu().m_fnNow = [] { return std::time_t(0); };
        Show("abc.txt");
    }
    void Show(const std::string& sName)
    {
        viewer.ShowFile(1, Home(), sName, 0, -1, false);
        ASSERT_TRUE(WaitFor([&] { return !viewer.Loading(); })) << sName;
    }
    // Runs a command and waits for its tab; the tab's name and text.
    std::pair<std::string, std::string> Run(int nId)
    {
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this method
        // has to return one.
        EXPECT_TRUE(viewer.ShowMenu().RunCommand(nId)) << nId;
        EXPECT_TRUE(WaitFor([&] { return !viewer.Loading(); }));
        const CViewerTab* pTab = viewer.CurrentTab();
        // Without a current tab both strings are empty, so the caller's comparison fails instead
        // of a null pointer being read. The strings are copies and stay valid when the tab
        // changes.
        return pTab ? std::make_pair(pTab->name, pTab->savedText) : std::make_pair(std::string(), std::string());
    }
    CAppSettings settings;
    CFileViewer viewer;
};

} // namespace

TEST_F(ViewerShowMenuTest, EachCommandFillsItsTab)
{
    // Built with the same function the command's text is compared to, so the file's own details
    // need not be written out here.
    const std::string sProps = BuildFileProperties(Home(), "abc.txt", false, nullptr);
    // Only the beginning of each text is compared, so durations and times after it may vary. An
    // empty beginning, as for Pirate.Speak, checks nothing but the tab's name. The sorted lines
    // put "alpha" before "Beta", which plain byte order would not do.
    const struct
    {
        int nId;
        const char* pszTab;
        std::string sStart; // the text's beginning
    } arrCases[] = {
        // The shown text has no line end after its last line.
        {kShowLower, "abc.txt->Case.MakeLower", "beta alpha\nalpha gamma"},
        {kShowUpper, "abc.txt->Case.MakeUpper", "BETA ALPHA\nALPHA GAMMA"},
        {kShowReverse, "abc.txt->Text.ReverseCharacters", "ammaG ahpla\nahpla ateB"},
        {kShowWordsFrequency, "abc.txt->Words.Frequency", "2-alpha\r\n1-Beta\r\n1-Gamma\r\n"},
        {kShowLinesFrequency, "abc.txt->Lines.Frequency", "    1-alpha gamma\n    1-beta alpha\n\n"},
        {kShowRandomCase, "abc.txt->Case.MakeRandom", "BEtA AlPhA\n"},
        {kShowReverseByLine, "abc.txt->Text.ReverseCharactersByLine", "ahpla ateB\nammaG ahpla"},
        {kShowSortLines, "abc.txt->Lines.SortAlphabetical", "    alpha Gamma\n    Beta alpha\n\n"},
        {kShowPirate, "abc.txt->Pirate.Speak", ""},
        {kShowTextStatistics, "abc.txt->Text.Statistics", "\r\n Characters:                 21\r\n"},
        {kShowProperties, "abc.txt->File Properties", sProps},
        {kShowMd5, "abc.txt->MD5",
         "\r\n MD5 Checksum: 21daba697befa8505c41e17ca6cb3188\r\n\r\n Calculation Duration:  "},
        {kShowCrc32, "abc.txt->CRC32", "\r\n CRC32 Checksum: da07a3fb\r\n"},
        // "SHA2" is SHA2-256 and shares its tab.
        {kShowSha2, "abc.txt->SHA2-256",
         "\r\n SHA2-256 Checksum: bb2797cc45022159ec4a5bc636db1952aff56880e447c306a3b85fc495ea29f0\r\n"},
        {kShowSha2_512, "abc.txt->SHA2-512", "\r\n SHA2-512 Checksum: dcbc1e225955ead6c92353604194e8a0"},
    };
    for (const auto& c : arrCases) {
        viewer.SelectTab(0); // from the file's own tab
        ASSERT_TRUE(WaitFor([&] { return !viewer.Loading(); }));
        const auto [sTab, sText] = Run(c.nId);
        EXPECT_EQ(sTab, c.pszTab) << c.nId;
        // substr cuts the text to the expected length. A text that is too short is returned whole
        // and simply differs.
        EXPECT_EQ(sText.substr(0, c.sStart.size()), c.sStart) << c.nId << ": " << sText;
    }
    // The checksum's block ends in the time, the reference and the properties.
    viewer.SelectTab(0);
    const std::string sMd5 = Run(kShowMd5).second;
    EXPECT_NE(sMd5.find(" Calculation Performed: "), std::string::npos) << sMd5;
    // One search over both parts also proves their order: the reference, an empty line, then the
    // properties.
    EXPECT_NE(sMd5.find(" Checksum information: https://en.wikipedia.org/wiki/MD5\r\n\r\n Filename:  abc.txt\r\n"),
              std::string::npos)
        << sMd5;
    // 23 bytes are far below a megabyte, so the rate is shown as 0.
    EXPECT_NE(sMd5.find(" (0MB per second)"), std::string::npos) << sMd5;
}

TEST_F(ViewerShowMenuTest, AResultTabLeadsBackToItsFileAndEachItemKeepsOneTab)
{
    Run(kShowMd5);
    // Counted with the checksum's tab already open, so each check below shows only what its own
    // command added.
    const int nTabs = viewer.TabCount();
    // Invoked on the result tab: the word frequencies of the file, named after it.
    const auto [sTab, sText] = Run(kShowWordsFrequency);
    EXPECT_EQ(sTab, "abc.txt->Words.Frequency");
    // "alpha" occurs twice in the file, so this count shows that the file was read and not the
    // checksum text on the tab.
    EXPECT_EQ(sText.substr(0, 9), "2-alpha\r\n");
    EXPECT_EQ(viewer.TabCount(), nTabs + 1);
    // MD5 again refreshes its tab.
    Run(kShowMd5);
    // The count stays the same: the command finds its earlier tab, fills it again and makes it
    // current.
    EXPECT_EQ(viewer.TabCount(), nTabs + 1);
    EXPECT_EQ(viewer.CurrentTab()->name, "abc.txt->MD5");
}

TEST_F(ViewerShowMenuTest, TheMenuGraysTextItemsForAPicture)
{
    std::map<int, bool> mapEnabled;
    viewer.Actions().m_fnTrack = [&](CTitleMenu& menu, QWidget*) {
        // A std::function, because the lambda has to call itself for each submenu and could not
        // name itself if declared with auto.
        std::function<void(QMenu*)> walk = [&](QMenu* p) {
            for (QAction* a : p->actions()) {
                // A row that opens a submenu is not noted itself; only the commands inside it are.
                if (a->menu() != nullptr) {
                    walk(a->menu());
                } else if (a->data().isValid()) {
                    mapEnabled[a->data().toInt()] = a->isEnabled();
                }
            }
        };
        walk(&menu);
        // 0 dismisses the menu, so the click lists the rows without running a command.
        return 0;
    };
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(QString::fromStdString(Home() + "dot.png")));
    Show("dot.png");
    // Makes sure that the file was taken as a picture, as the grayed rows below depend on it.
    ASSERT_EQ(viewer.Loader(), kLoaderMedia);
    viewer.GetDlgItemAs<QToolButton>(CFileViewer::IDC_SHOW)->click();
    // Checked before the lookups, because operator[] adds an id it does not find as false, which
    // would pass for a grayed row.
    ASSERT_EQ(mapEnabled.size(), ShowMenuItems().size());
    for (int nId : {kShowWordsFrequency, kShowTextStatistics, kShowLower, kShowUpper, kShowReverse}) {
        EXPECT_FALSE(mapEnabled[nId]) << nId;
    }
    for (int nId : {kShowCrc32, kShowMd5, kShowSha2_384, kShowProperties}) {
        EXPECT_TRUE(mapEnabled[nId]) << nId;
    }
    // A picture's checksum still works.
    EXPECT_EQ(Run(kShowMd5).first, "dot.png->MD5");
}

TEST_F(ViewerShowMenuTest, VerifyPassesInAnyCaseAndFailsOtherwise)
{
    std::string sChecksum;
    // These values are read when the command asks, so changing them between two runs changes the
    // answer.
    int nHashId = kShowMd5;
    bool bOk = true;
    std::string sOverview;
    // Takes the place of the dialog: it receives the file's overview and path, hands back the
    // checksum to compare and the algorithm's id, and returns true for OK.
    viewer.ShowMenu().m_fnVerify = [&](const std::string& sOver, const std::string& sPath, std::string& sOut,
                                       int& nOut) {
        sOverview = sOver;
        EXPECT_EQ(sPath, Home() + "abc.txt");
        sOut = sChecksum;
        nOut = nHashId;
        return bOk;
    };
    // The file's MD5 in capitals. It must pass although the tab prints the checksum in small
    // letters.
    sChecksum = "21DABA697BEFA8505C41E17CA6CB3188";
    auto [sTab, sText] = Run(kShowVerify);
    EXPECT_EQ(sTab, "abc.txt->Verify...");
    EXPECT_EQ(sText.rfind("\r\n Checksum Verify: PASS\r\n   MD5 Checksum: 21daba697befa8505c41e17ca6cb3188\r\n", 0), 0u)
        << sText;
    EXPECT_EQ(sOverview.rfind("\r\n Filename:  abc.txt\r\n", 0), 0u) << sOverview;
    // The first run left its result tab current, so the second is started from the file again.
    viewer.SelectTab(0);
    // Cannot match, so the tab lists the provided and the actual checksum one below the other.
    sChecksum = "00";
    sText = Run(kShowVerify).second;
    EXPECT_EQ(sText.rfind("\r\n Checksum Verify: FAIL\r\n   Provided  -->\tMD5 Checksum: 00\r\n   Actual  -->\tMD5 "
                          "Checksum: 21daba697befa8505c41e17ca6cb3188\r\n",
                          0),
              0u)
        << sText;
    // Closed without OK, or without a chosen algorithm: no tab.
    const int nTabs = viewer.TabCount();
    bOk = false;
    // Called directly because Run expects the command to succeed.
    EXPECT_FALSE(viewer.ShowMenu().RunCommand(kShowVerify));
    bOk = true;
    // With OK given this time, the missing algorithm alone has to stop the command.
    nHashId = -1;
    EXPECT_FALSE(viewer.ShowMenu().RunCommand(kShowVerify));
    // One count after both attempts covers them together: neither opened a tab.
    EXPECT_EQ(viewer.TabCount(), nTabs);
}

// A checksum tab and the word frequencies, in both themes, for scripts/screenshots.sh.
TEST_F(ViewerShowMenuTest, ScreenshotShowTabsInBothThemes)
{
    const char* pszDir = std::getenv("ZU_SCREENSHOT_DIR");
    // An unset and an empty folder are treated alike, so an ordinary run skips the pictures.
    if (pszDir == nullptr || *pszDir == '\0') {
        GTEST_SKIP() << "ZU_SCREENSHOT_DIR is not set";
    }
    Run(kShowSha2_256);
    Run(kShowWordsFrequency); // opened after the checksum's tab
    // Tab 0 is the file and tab 1 the checksum, so the pictures show the checksum's text.
    viewer.SelectTab(1);
    for (bool bDark : {true, false}) {
        settings.m_bDarkTheme = bDark;
        // The viewer is asked to apply the theme after each change of the setting, before the
        // events run and the picture is taken.
        viewer.ApplyTheme();
        QApplication::processEvents();
        const std::string sFile = std::string(pszDir) + "/viewer-show-" + (bDark ? "dark" : "light") + ".png";
        EXPECT_TRUE(viewer.grab().save(QString::fromStdString(sFile)));
    }
}
