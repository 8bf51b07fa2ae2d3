// The title menus' items for given states (ids, texts, marks, conditional items), the favourites rule,
// and the Update button's states over polls and blink ticks.
#include "mainwnd/CTitleMenuItems.h"
#include "mainwnd/CUpdateButtonState.h"
#include "mainwnd/CVersionCache.h"

#include "support/PeBuilder.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace zu::mainwnd;

namespace {

// "id:text" per item, "*" after a checked one, "-" for a separator.
std::string Describe(int nKind, const CTitleMenuState& st)
{
    std::string s;
    for (const CTitleMenuItem& it : TitleMenuItems(nKind, st)) {
        s += s.empty() ? "" : " | ";
        s += it.IsSeparator() ? "-" : std::to_string(it.nId) + ":" + it.sText + (it.bChecked ? "*" : "");
    }
    return s;
}

} // namespace

TEST(TitleMenu, ItemsForAState)
{
    CTitleMenuState plain;
    plain.bAutoWords = true;
    plain.bAutoSearch = false;
    plain.bStatusBar = true;
    CTitleMenuState diag = plain;
    diag.nShowSearchDiag = 1;
    diag.bIntegratedTest = true;
    diag.bNoTray = true;
    CTitleMenuState explore;
    explore.bExpAutoExpand = false;
    explore.bExpAutoRefresh = true;
    explore.bExpShowHid = true;
    explore.bExpUseCombo = false;
    explore.nExpColorize = 4;
    struct Case
    {
        int nKind;
        const CTitleMenuState& st;
        const char* pszExpected;
    };
    const Case arrCases[] = {
        {kMenuFile, plain, "1:Exit"},
        {kMenuOptions, plain,
         "24:Auto Complete (Advanced Search)* | 25:Auto Search   (Simple Search) | 26:Status Bar* | - | "
         "27:Clear Search History | 28:Configure"},
        {kMenuTools, plain,
         "29:Reindex | 30:Reindex Path | - | 34:File Analyzer | 35:File Duplicates | 36:File Tail | 37:File Types | "
         "38:Folder Size | 39:Text Tool"},
        // Diagnostics on, the tester switched on, and a desktop without a notification area.
        {kMenuTools, diag,
         "29:Reindex | 30:Reindex Path | 50:AutoIndexer | - | 33:Reset Index (Diagnostic) | "
         "31:Analysis (Diagnostic) | 32:IntegratedTest (Diagnostic) | - | 34:File Analyzer | 35:File Duplicates | "
         "36:File Tail | 37:File Types | 38:Folder Size | 39:Text Tool"},
        {kMenuHelp, plain,
         "40:About | - | 43:How it works | 41:Check For Updates | 44:Release History | 45:Website | 46:Contact"},
        {kMenuExploreOptions, explore,
         "3:Auto expand folder tree | 4:Auto refresh folder tree and file list* | "
         "2:Show hidden folders in folder tree* | 5:Show path suggestions in address bar | - | "
         "6:Colorize folder tree: Compressed, Hidden, Inaccessible | 11:Colorize folder tree: File Size | "
         "8:Colorize folder tree: Indexing Duration* | 9:Colorize folder tree: Index Size | "
         "10:Colorize folder tree: Index Updates | 7:Colorize folder tree: Indexed, Not Indexed"},
    };
    for (const Case& c : arrCases) {
        EXPECT_EQ(Describe(c.nKind, c.st), c.pszExpected) << "menu " << c.nKind;
    }
    EXPECT_EQ(TitleMenuTitle(kMenuFile), "");
    EXPECT_EQ(TitleMenuTitle(kMenuOpacity), "Opacity");
    EXPECT_EQ(TitleMenuTitle(kMenuFavorites), "Favorites");
    EXPECT_TRUE(TitleMenuItems(99, plain).empty());
}

TEST(TitleMenu, OpacityChecksOnlyAnExactStep)
{
    CTitleMenuState st;
    for (int nOpacity : {45, 70, 100, 72, 40, 0}) {
        st.nOpacity = nOpacity;
        const std::vector<CTitleMenuItem> arr = TitleMenuItems(kMenuOpacity, st);
        ASSERT_EQ(arr.size(), 12u);
        int nChecked = -1;
        for (const CTitleMenuItem& it : arr) {
            EXPECT_EQ(it.sText, std::to_string(OpacityOfCommand(it.nId)) + "%");
            if (it.bChecked) {
                nChecked = OpacityOfCommand(it.nId);
            }
        }
        EXPECT_EQ(nChecked, nOpacity % 5 == 0 && nOpacity >= 45 ? nOpacity : -1) << nOpacity;
    }
    EXPECT_EQ(OpacityOfCommand(12), 45);
    EXPECT_EQ(OpacityOfCommand(23), 100);
    EXPECT_EQ(OpacityOfCommand(24), -1);
}

TEST(TitleMenu, FavoritesAddAtOnceOrList)
{
    CTitleMenuState st;
    st.arrFavorites = {"/home/ann/Docs/", "/srv/"};
    st.sTreePath = " /home/ann/Music/ ";
    EXPECT_TRUE(FavoritesAddWithoutMenu(st)); // not a favourite, fewer than 14
    st.sTreePath = "/home/ann/Docs/";
    EXPECT_FALSE(FavoritesAddWithoutMenu(st));
    EXPECT_EQ(Describe(kMenuFavorites, st),
              "1000:/home/ann/Docs/ | 1001:/srv/ | 48:==> Unfavorite /home/ann/Docs/ | 49:==> Unfavorite All");
    st.sTreePath = "";
    EXPECT_FALSE(FavoritesAddWithoutMenu(st));
    // Fourteen favourites: a new folder opens the menu, without an Unfavorite item for it.
    st.arrFavorites.clear();
    for (int i = 0; i < 14; ++i) {
        st.arrFavorites.push_back("/f" + std::to_string(i) + "/");
    }
    st.sTreePath = "/new/";
    EXPECT_FALSE(FavoritesAddWithoutMenu(st));
    const std::vector<CTitleMenuItem> arr = TitleMenuItems(kMenuFavorites, st);
    ASSERT_EQ(arr.size(), 15u);
    EXPECT_EQ(arr.back().nId, kCmdUnfavoriteAll);
    EXPECT_EQ(arr[13].nId, kCmdFavoriteFirst + 13);
}

TEST(UpdateButton, StatesOverPollsAndTicks)
{
    CUpdateButtonState b;
    EXPECT_FALSE(b.Update(false, false, true));
    EXPECT_FALSE(b.Look().bVisible);
    // Hidden to shown starts a blink (dark: first phase off), armed once.
    EXPECT_TRUE(b.Update(true, false, true));
    EXPECT_TRUE(b.Look().bVisible);
    EXPECT_TRUE(b.IsBlinking());
    EXPECT_EQ(b.Look().crFace, CUpdateButtonState::kBlinkOff);
    EXPECT_FALSE(b.Look().bFrame);
    // A poll while blinking changes nothing and arms nothing.
    EXPECT_FALSE(b.Update(true, false, true));
    EXPECT_EQ(b.Look().crFace, CUpdateButtonState::kBlinkOff);
    // Four ticks change the look (on, off, on, off), the fifth settles in the steady colours.
    const uint32_t arrFaces[] = {CUpdateButtonState::kBlinkOn, CUpdateButtonState::kBlinkOff,
                                 CUpdateButtonState::kBlinkOn, CUpdateButtonState::kBlinkOff};
    for (uint32_t cr : arrFaces) {
        EXPECT_TRUE(b.BlinkTick(true));
        EXPECT_EQ(b.Look().crFace, cr);
        EXPECT_EQ(b.Look().bFrame, cr == CUpdateButtonState::kBlinkOn);
    }
    EXPECT_FALSE(b.BlinkTick(true));
    EXPECT_FALSE(b.IsBlinking());
    EXPECT_EQ(b.Look().crFace, CUpdateButtonState::kSteadyDark);
    EXPECT_TRUE(b.Look().bFrame);
    // Later polls keep the steady look; light theme its own colour.
    EXPECT_FALSE(b.Update(true, false, false));
    EXPECT_EQ(b.Look().crFace, CUpdateButtonState::kSteadyLight);
    EXPECT_FALSE(b.Look().bFrame);
    // Mini mode hides it; shown again, it blinks again (light: first phase on).
    EXPECT_FALSE(b.Update(true, true, false));
    EXPECT_FALSE(b.Look().bVisible);
    EXPECT_TRUE(b.Update(true, false, false));
    EXPECT_EQ(b.Look().crFace, CUpdateButtonState::kBlinkOn);
    // A tick after the button went away stops the blink.
    b.Hide();
    EXPECT_FALSE(b.BlinkTick(false));
    EXPECT_FALSE(b.IsBlinking());
}

TEST(VersionColumn, ReadsOnceAndNoticesAReplacedFile)
{
    zu::test::TempHome home;
    const std::string sDll = home.Sub("bin/Lib.DLL");
    ASSERT_TRUE(zu::test::WriteFile(sDll, zu::test::BuildPe(2, 5, 0, 7).sBytes));
    CVersionCache cache;
    EXPECT_EQ(cache.GetProductVersion(sDll, "DLL"), "2.5.0.7");
    EXPECT_EQ(cache.GetProductVersion(sDll, ".dll"), "2.5.0.7");
    EXPECT_EQ(cache.ReadCount(), 1);
    // Replaced in place by a larger build: size and time differ, so it is read again.
    std::string sNew = zu::test::BuildPe(3, 0, 0, 1).sBytes + std::string(16, '\0');
    ASSERT_TRUE(zu::test::WriteFile(sDll, sNew));
    EXPECT_EQ(cache.GetProductVersion(sDll, "dll"), "3.0.0.1");
    EXPECT_EQ(cache.ReadCount(), 2);
    // Other extensions never get a version, even with PE bytes; a damaged file is not kept.
    const std::string sTxt = home.Sub("bin/readme.txt");
    ASSERT_TRUE(zu::test::WriteFile(sTxt, zu::test::BuildPe(1, 1, 1, 1).sBytes));
    EXPECT_EQ(cache.GetProductVersion(sTxt, "txt"), "");
    const std::string sBad = home.Sub("bin/bad.exe");
    ASSERT_TRUE(zu::test::WriteFile(sBad, "MZ not really"));
    EXPECT_EQ(cache.GetProductVersion(sBad, "exe"), "");
    EXPECT_EQ(cache.GetProductVersion(sBad, "exe"), "");
    EXPECT_EQ(cache.ReadCount(), 4);
    EXPECT_EQ(cache.CachedCount(), 1u);
}
