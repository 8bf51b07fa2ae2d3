// The folder cover of an audio file: the largest JPEG (any letter case of its extension), never an empty
// one, a PNG only without a JPEG, no hidden files; and the viewer's "changed" bookkeeping.
#include "viewer/CAlbumArt.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

void Write(const std::string& sPath, std::size_t nBytes)
{
    std::ofstream(sPath, std::ios::binary) << std::string(nBytes, 'x');
}

} // namespace

TEST(AlbumArtTest, TheLargestJpegOfTheFolderIsTheCover)
{
    zu::test::TempHome home;
    struct Case
    {
        const char* pszName;
        std::vector<std::pair<const char*, std::size_t>> arrFiles;
        const char* pszCover;
    };
    const Case arrCases[] = {
        {"largest jpeg", {{"small.jpg", 10}, {"big.JPG", 300}, {"mid.jpeg", 100}, {"huge.png", 900}}, "big.JPG"},
        {"an empty jpeg is none", {{"empty.jpg", 0}}, ""},
        {"png without a jpeg", {{"empty.jpg", 0}, {"cover.png", 20}, {"a.png", 5}}, "cover.png"},
        {"hidden files and other types are not covers", {{".cover.jpg", 50}, {"notes.txt", 80}}, ""},
        {"no pictures", {}, ""},
    };
    int n = 0;
    for (const Case& c : arrCases) {
        const std::string sFolder = home.Path() + "/f" + std::to_string(n++) + "/";
        std::filesystem::create_directories(sFolder);
        for (const auto& [pszName, nBytes] : c.arrFiles) {
            Write(sFolder + pszName, nBytes);
        }
        std::filesystem::create_directories(sFolder + "dir.jpg"); // a folder is never a cover
        CAlbumArt art;
        EXPECT_EQ(art.CoverName(sFolder), c.pszCover) << c.pszName;
    }
}

TEST(AlbumArtTest, FindSaysWhenThePictureChanges)
{
    zu::test::TempHome home;
    const std::string sA = home.Path() + "/a/";
    const std::string sB = home.Path() + "/b/";
    const std::string sNone = home.Path() + "/none/";
    for (const std::string& s : {sA, sB, sNone}) {
        std::filesystem::create_directories(s);
    }
    Write(sA + "cover.jpg", 10);
    Write(sB + "front.jpg", 10);
    CAlbumArt art;
    bool bChanged = false;
    std::string sPath;
    EXPECT_TRUE(art.Find(sA, bChanged, sPath));
    EXPECT_TRUE(bChanged);
    EXPECT_EQ(sPath, sA + "cover.jpg");
    EXPECT_TRUE(art.Find(sA, bChanged, sPath)); // the next song of the album
    EXPECT_FALSE(bChanged);
    EXPECT_TRUE(art.Find(sB, bChanged, sPath));
    EXPECT_TRUE(bChanged);
    EXPECT_FALSE(art.Find(sNone, bChanged, sPath));
    EXPECT_TRUE(bChanged); // the picture is to be closed
    EXPECT_EQ(sPath, "");
    EXPECT_FALSE(art.Find(sNone, bChanged, sPath));
    EXPECT_FALSE(bChanged);
    // The folder is read once: a cover added later shows after Clear.
    Write(sNone + "late.jpg", 10);
    EXPECT_FALSE(art.Find(sNone, bChanged, sPath));
    art.Clear();
    EXPECT_TRUE(art.Find(sNone, bChanged, sPath));
}
