// The mount table reader: the escapes the kernel writes for blanks, tabs, newlines and backslashes in a
// mount point or a source, the fields of a mountinfo line (optional fields before the "-" included), the
// lines that are no mount, and this process's own table.
#include "platform/ZuMounts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

TEST(ZuMounts, OctalEscapesAreDecoded)
{
    const struct
    {
        const char* pszIn;
        const char* pszOut;
    } arrCases[] = {
        {"/media/My\\040Disk", "/media/My Disk"},
        {"/a\\011b", "/a\tb"},
        {"/a\\012b", "/a\nb"},
        {"/back\\134slash", "/back\\slash"},
        {"/two\\040\\040blanks", "/two  blanks"},
        {"/end\\040", "/end "},
        {"/short\\04", "/short\\04"}, // too short to be an escape: kept as it is
        {"/not\\999octal", "/not\\999octal"},
        {"/high\\400", "/high\\400"}, // above \377 is no byte
        {"", ""},
    };
    for (const auto& c : arrCases) {
        EXPECT_EQ(zu::DecodeMountEscapes(c.pszIn), c.pszOut) << c.pszIn;
    }
}

TEST(ZuMounts, MountInfoLinesGiveTheirMountPointTypeAndSource)
{
    const std::string sInfo = "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
                              "40 22 8:17 / /media/ann/My\\040Disk rw,nosuid shared:3 master:2 - vfat /dev/sdb1 rw\n"
                              "41 22 0:50 / /mnt/share rw - nfs4 server:/my\\040export rw\n"
                              "42 22 0:51 / /srv/tail/ rw - ext4 /dev/sdc1 rw\n"
                              "43 22 0:52 / /no/separator rw ext4 /dev/sdd1 rw\n"
                              "bad line\n"
                              "\n";
    const std::vector<zu::MountEntry> arr = zu::ParseMountInfo(sInfo);
    ASSERT_EQ(arr.size(), 4u); // the line without "-" and the bad and empty lines are no mounts
    EXPECT_EQ(arr[0].sMountPoint, "/");
    EXPECT_EQ(arr[0].sFsType, "ext4");
    EXPECT_EQ(arr[0].sSource, "/dev/nvme0n1p2");
    EXPECT_EQ(arr[1].sMountPoint, "/media/ann/My Disk"); // two optional fields before "-"
    EXPECT_EQ(arr[1].sFsType, "vfat");
    EXPECT_EQ(arr[1].sSource, "/dev/sdb1");
    EXPECT_EQ(arr[2].sSource, "server:/my export");
    EXPECT_EQ(arr[3].sMountPoint, "/srv/tail");
}

TEST(ZuMounts, ThisProcessHasARootMount)
{
    const std::vector<zu::MountEntry> arr = zu::ReadMounts();
    ASSERT_FALSE(arr.empty());
    EXPECT_TRUE(std::any_of(arr.begin(), arr.end(), [](const zu::MountEntry& m) { return m.sMountPoint == "/"; }));
    EXPECT_TRUE(std::any_of(arr.begin(), arr.end(), [](const zu::MountEntry& m) { return m.sFsType == "proc"; }));
}
