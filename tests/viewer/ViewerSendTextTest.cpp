// The file actions' texts: what each send menu choice composes, which rows a menu grays, the export file,
// the e-mail's subject and arguments, and the "Show..." menu's properties block of a small file.
#include "viewer/CShowMenuText.h"
#include "viewer/CViewerSendText.h"
#include "viewer/ZuViewerTypes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace zu::viewer;

namespace {

std::string Home()
{
    return std::string(std::getenv("ZUFINDER_HOME")) + "/";
}

} // namespace

TEST(ViewerSendText, ComposeTextForEveryChoice)
{
    CViewerTab tab;
    tab.folder = "/home/ann/Docs/";
    tab.name = "notes.txt";
    CSendSource src{&tab, "all of it", "part", "Cannot find: [x], please reindex."};
    const std::string sSep = "\r\n+++++++++++++++++++++++++++\r\n\r\n";
    const struct
    {
        int nChoice;
        std::string sExpected;
    } arrCases[] = {
        {kSendNone, ""},
        {kSendAllText, "all of it"},
        {kSendSelected, "part"},
        {kSendName, "notes.txt"},
        {kSendPath, "/home/ann/Docs/notes.txt"},
        {kSendFolder, "/home/ann/Docs/"},
        {kSendAllTextPath, "/home/ann/Docs/notes.txt" + sSep + "all of it"},
        {kSendSelectedPath, "/home/ann/Docs/notes.txt" + sSep + "part"},
        {kSendMessage, "Cannot find: [x], please reindex."},
        {kSendAttachment, ""}, // the attachment is no text
        {42, ""},
    };
    for (const auto& c : arrCases) {
        EXPECT_EQ(ComposeText(c.nChoice, "\r\n", src), c.sExpected) << c.nChoice;
    }
    // A result tab's path is its file's.
    tab.isTextTab = true;
    tab.name = "notes.txt->MD5";
    EXPECT_EQ(ComposeText(kSendPath, "\n", src), "/home/ann/Docs/notes.txt");
    // Without a tab only the texts remain.
    src.pTab = nullptr;
    EXPECT_EQ(ComposeText(kSendName, "\n", src), "");
    EXPECT_EQ(ComposeText(kSendAllText, "\n", src), "all of it");
}

TEST(ViewerSendText, MenuRowsFollowTheLoaderSelectionAndMessage)
{
    auto enabled = [](const std::vector<CSendMenuItem>& arr) {
        std::string s;
        for (const auto& item : arr) {
            s += item.nId == 0 ? std::string("|") : std::to_string(item.nId) + (item.bEnabled ? "+" : "-");
        }
        return s;
    };
    // Text with a selection: every row; e-mail adds the attachment above a separator.
    EXPECT_EQ(enabled(SendMenuItems(true, kLoaderText, "word", "")), "9+|1+6+|2+7+|3+4+5+");
    EXPECT_EQ(enabled(SendMenuItems(false, kLoaderText, "word", "")), "1+6+|2+7+|3+4+5+");
    // A blank selection counts as none.
    EXPECT_EQ(enabled(SendMenuItems(false, kLoaderText, "  \r\n", "")), "1+6+|2-7-|3+4+5+");
    // A picture grays the four text rows, even with a selection left in the edit.
    EXPECT_EQ(enabled(SendMenuItems(false, kLoaderMedia, "word", "")), "1-6-|2-7-|3+4+5+");
    // Nothing loaded and a message on show: the menu opens and offers the message.
    EXPECT_TRUE(SendMenuOpens(kLoaderNone, "Cannot find: [x], please reindex."));
    EXPECT_FALSE(SendMenuOpens(kLoaderNone, ""));
    EXPECT_EQ(enabled(SendMenuItems(false, kLoaderNone, "", "oops")), "1-6-|2-7-|3+4+5+|8+");
}

TEST(ViewerSendText, ExportFileNameAndContent)
{
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 15;
    tm.tm_min = 7;
    tm.tm_sec = 9;
    EXPECT_EQ(ExportFileName(tm), "Exported_3.5.2026__03-07.09PM.txt");
    tm.tm_hour = 0; // midnight is 12 AM
    EXPECT_EQ(ExportFileName(tm), "Exported_3.5.2026__12-07.09AM.txt");
    EXPECT_EQ(ExportFileContent(tm, "a\r\nb\nc\r"),
              "Export By:     Zu-Finder 26.0.0\nExport On:     3/5/2026 at 12:07:09AM\nExport Source: a\nb\nc\r");
}

TEST(ViewerSendText, MailSubjectArgumentsAndAddress)
{
    EXPECT_EQ(MailSubject("a b.txt", true), "See Attached:  a b.txt");
    EXPECT_EQ(MailSubject("a b.txt", false), "a b.txt");
    // Each value is one argument, whatever it holds.
    EXPECT_EQ(MailArgs("s", "", "/tmp/it's --here.txt"),
              (std::vector<std::string>{"--utf8", "--subject", "s", "--attach", "/tmp/it's --here.txt"}));
    EXPECT_EQ(MailArgs("s", "\r\n\r\n\r\nbody", ""),
              (std::vector<std::string>{"--utf8", "--subject", "s", "--body", "\r\n\r\n\r\nbody"}));
    EXPECT_EQ(MailtoUrl("a&b c", "x=1\n"), "mailto:?subject=a%26b%20c&body=x%3D1%0A");
    EXPECT_EQ(FileUri("/home/ann/My Docs/#1.txt"), "file:///home/ann/My%20Docs/%231.txt");
}

TEST(ViewerShowText, PropertiesBlockOfASmallFile)
{
    std::ofstream(Home() + "five.txt", std::ios::binary) << "12345";
    const std::string s = BuildFileProperties(Home(), "five.txt", true, nullptr);
    const std::string sHead =
        "\r\n Filename:  five.txt\r\n Path:         " + Home() + "\r\n Size:         0.00 KB\r\n\r\n Created    ";
    EXPECT_EQ(s.substr(0, sHead.size()), sHead);
    EXPECT_NE(s.find("\r\n Modified   "), std::string::npos);
    EXPECT_NE(s.find("\r\n Accessed   "), std::string::npos);
    EXPECT_EQ(s.substr(s.size() - 4), "\r\n\r\n");
    // The checksum part: the result alone for a verify's overview or an empty result, else four lines
    // with the speed from at least 10 microseconds.
    CChecksumLines lines{"MD5 Checksum: abc\r\n", "Calculation Duration:  0.000 seconds", "Calculation Performed: now",
                         "Checksum information: https://example.org/md5", 0.0};
    EXPECT_EQ(BuildFileProperties(Home(), "five.txt", true, &lines).substr(0, 23), "\r\nMD5 Checksum: abc\r\n F");
    const std::string sFull = BuildFileProperties(Home(), "five.txt", false, &lines);
    EXPECT_EQ(sFull.substr(0, 169),
              "\r\n MD5 Checksum: abc\r\n\r\n Calculation Duration:  0.000 seconds (0MB per second)\r\n "
              "Calculation Performed: now\r\n Checksum information: https://example.org/md5\r\n\r\n Filename:");
    EXPECT_EQ(BuildFileProperties(Home(), "gone.txt", false, nullptr), "File is locked: " + Home() + "gone.txt");
}

TEST(ViewerShowText, SizeTextsAddWholeKilobytesOutsideKB)
{
    EXPECT_EQ(PropertiesSizeText(0), "0.00 KB");
    EXPECT_EQ(PropertiesSizeText(1536), "1.50 KB");
    EXPECT_EQ(PropertiesSizeText(3 * 1048576 + 524288), "3.50 MB(3584 KB)");
}
