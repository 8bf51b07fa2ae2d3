// The favourites map: which favourite holds a folder (whole folder names, the innermost favourite, exact
// case), the index of a favourite given with or without its '/', and the buttons' short names.
#include "mainwnd/CFavoritesMap.h"

#include <gtest/gtest.h>

TEST(FavoritesMap, TheInnermostWholeFolderHoldsAPath)
{
    CFavoritesMap map;
    map.Build({"/home/an", "", "  /home/an/Docs/  ", "/srv/", "/"});
    ASSERT_EQ(map.Count(), 4); // the empty entry is left out
    EXPECT_EQ(map.Folder(0), "/home/an/");
    EXPECT_EQ(map.Folder(1), "/home/an/Docs/");
    EXPECT_EQ(map.Folder(4), "");
    struct Case
    {
        const char* pszFolder;
        int nHolder;
    };
    const Case arrCases[] = {
        {"/home/an/", 0},           {"/home/an", 0},       // without its '/'
        {"/home/an/x/y/", 0},       {"/home/an/Docs/", 1}, // the inner favourite wins
        {"/home/an/Docs/2024/", 1}, {"/home/an/docs/", 0}, // another folder: case counts
        {"/home/ann/", 3},                                 // not inside "/home/an/": only the root holds it
        {"/home/an2/a/", 3},        {"/srv/data/", 2},     {"/srvx/", 3}, {"", -1},
    };
    for (const Case& c : arrCases) {
        EXPECT_EQ(map.FavoriteOf(c.pszFolder), c.nHolder) << c.pszFolder;
    }
    CFavoritesMap noRoot;
    noRoot.Build({"/home/an/"});
    EXPECT_EQ(noRoot.FavoriteOf("/home/ann/"), -1);
    EXPECT_EQ(noRoot.FavoriteOf("/home/"), -1);

    EXPECT_EQ(map.IndexOf("/home/an/Docs"), 1);
    EXPECT_EQ(map.IndexOf("/home/an/Docs/"), 1);
    EXPECT_EQ(map.IndexOf("/home/an/Docs/2024/"), -1); // inside a favourite is not one
    EXPECT_EQ(map.IndexOf(""), -1);
}

TEST(FavoritesMap, ButtonNames)
{
    EXPECT_EQ(CFavoritesMap::Label("/home/an/Docs/"), "Docs");
    EXPECT_EQ(CFavoritesMap::Label("/home/an/My Files"), "My Files");
    EXPECT_EQ(CFavoritesMap::Label("/"), "/");
}
