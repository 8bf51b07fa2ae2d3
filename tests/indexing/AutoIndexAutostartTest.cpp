// The AutoIndexer's log-on start entry: written with an Exec line that starts exactly the given program
// (whatever its path holds), removed again, and kept inside ZUFINDER_HOME.
#include "indexing/CAutoIndexAutostart.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

TEST(AutoIndexAutostartTest, ExecLineQuotesThePathAsTheDesktopEntryFormatAsks)
{
    struct Case
    {
        const char* pszExe;
        const char* pszExec;
    };
    const Case arrCases[] = {
        {"/usr/bin/zu-finder", R"(Exec="/usr/bin/zu-finder" /AutoIndex)"},
        {"/opt/Zu Finder/zu-finder", R"(Exec="/opt/Zu Finder/zu-finder" /AutoIndex)"},
        // '"', '`', '$' and '\' get a backslash, which the value escapes once more; '%' is doubled
        {"/opt/a\"b/zu", R"(Exec="/opt/a\\"b/zu" /AutoIndex)"},
        {"/opt/$HOME`x`/zu", R"(Exec="/opt/\\$HOME\\`x\\`/zu" /AutoIndex)"},
        {"/opt/back\\slash/zu", R"(Exec="/opt/back\\\\slash/zu" /AutoIndex)"},
        {"/opt/100%/zu", R"(Exec="/opt/100%%/zu" /AutoIndex)"},
    };
    for (const Case& c : arrCases) {
        const std::string sText = zu::AutoIndexAutostartText(c.pszExe);
        EXPECT_NE(sText.find(std::string(c.pszExec) + "\n"), std::string::npos) << c.pszExe << "\n" << sText;
        EXPECT_EQ(sText.rfind("[Desktop Entry]\n", 0), 0u);
    }
}

TEST(AutoIndexAutostartTest, OnWritesTheEntryOffRemovesItBothInsideTheHome)
{
    const std::string sHome = std::string(std::getenv("ZUFINDER_HOME")) + "/";
    const std::string sPath = zu::AutoIndexAutostartPath();
    EXPECT_EQ(sPath.rfind(sHome, 0), 0u) << sPath;
    std::string sError;
    ASSERT_TRUE(zu::SetAutoIndexAutostart(true, "/usr/bin/zu-finder", sError)) << sError;
    EXPECT_EQ(zu::test::ReadFile(sPath), zu::AutoIndexAutostartText("/usr/bin/zu-finder"));
    ASSERT_TRUE(zu::SetAutoIndexAutostart(true, "/usr/local/bin/zu-finder", sError)); // rewritten in place
    EXPECT_EQ(zu::test::ReadFile(sPath), zu::AutoIndexAutostartText("/usr/local/bin/zu-finder"));
    ASSERT_TRUE(zu::SetAutoIndexAutostart(false, "", sError)) << sError;
    EXPECT_FALSE(std::filesystem::exists(sPath));
    EXPECT_TRUE(zu::SetAutoIndexAutostart(false, "", sError)); // already gone
}

} // namespace
