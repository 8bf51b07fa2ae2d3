// MComLineArg: which leading "/", "\", "-" or "--" is removed, quotes, and the unparsed command line.
#include "base/util/MComLineArg.h"

#include <gtest/gtest.h>

namespace {

// One table row: pszArg goes in as the sole argument, and pszGet is the exact text Get(0) must
// hand back for it.
struct ArgCase
{
    const char* pszArg;
    const char* pszGet;
};

} // namespace

// The name has to match as a whole, up to a ':' or '=' if there is one. "/SearchFiles" keeps its
// slash although "SearchFile" is a name, and "/About:x/y" loses it because "About" stands before
// the colon, while "/home:x" keeps it. Without this rule an absolute path would lose its leading
// slash.
TEST(MComLineArg, GetRemovesThePrefixOnlyFromOptionNames)
{
    const ArgCase aCases[] = {
        {"/Reindex", "Reindex"},
        {"\\AutoIndex", "AutoIndex"}, // the log-on start line writes a backslash
        {"-Search", "Search"},
        {"--SearchFile", "SearchFile"},
        {"/reindex", "reindex"}, // names compare without case; the text keeps its case
        {"/SEARCH", "SEARCH"},
        {"/IntegratedTest:QueryEngine", "IntegratedTest:QueryEngine"},
        {"/IntegratedTestProfile=fast", "IntegratedTestProfile=fast"},
        {"/Reindex:/home/ann/Docs", "Reindex:/home/ann/Docs"},
        {"/W11InstallMutexProbe:abc", "W11InstallMutexProbe:abc"},
        {"/?", "?"},
        {"\"/Search\"", "Search"}, // enclosing quotes first
        {"/Reindex ", "Reindex"},  // blanks around an option are not part of it
        // Not option names: the argument comes back whole.
        {"/home/ann/Docs", "/home/ann/Docs"},
        {"/tmp", "/tmp"},
        {"/Search2", "/Search2"},
        {"/SearchFiles", "/SearchFiles"},
        {"/About:x/y", "About:x/y"},
        {"/home:x", "/home:x"},
        {"-la", "-la"},
        {"//Reindex", "//Reindex"}, // one prefix only; the option matcher strips the rest
        {"---Reindex", "---Reindex"},
        {"/", "/"},
        {"-", "-"},
        {"--", "--"},
        {"", ""},
        {"\"/home/ann/My Docs\"", "/home/ann/My Docs"},
        {"\"", "\""}, // a lone quote is no pair
        {"*.txt::/home/ann/", "*.txt::/home/ann/"},
        {"1", "1"},
        {"\\\\server\\share", "\\\\server\\share"},
    };
    for (const ArgCase& c : aCases) {
        SCOPED_TRACE(c.pszArg);
        MComLineArg args(std::vector<std::string>{c.pszArg});
        // An empty argument still counts as one, so the "" row also gets past this check and
        // reaches Get.
        ASSERT_EQ(args.Count(), 1);
        // Filled beforehand so that a Get which returns true without writing its output fails,
        // even in the row that expects an empty text.
        std::string sOut = "junk";
        EXPECT_TRUE(args.Get(0, sOut));
        EXPECT_EQ(sOut, c.pszGet);
    }
}

// Each name is checked bare and then behind a "/". A name missing from the known ones would fail
// both checks, since Normalise would leave its slash on.
TEST(MComLineArg, EveryOptionNameIsKnown)
{
    for (const char* psz : {"ExitNow",
                            "PatchComplete",
                            "EnableAutoIndex",
                            "EnableAutoUpdate",
                            "EnableZuContext",
                            "Uninstall",
                            "FindDups",
                            "FolderSize",
                            "FileAnalyzer",
                            "TextTool",
                            "TextConvert",
                            "FileTail",
                            "FindTypes",
                            "Analysis",
                            "Reindex",
                            "DefaultOneInstance",
                            "Search",
                            "SearchFile",
                            "AutoIndex",
                            "AutoIndexRestart",
                            "Compact",
                            "ExamineFileIndex",
                            "About",
                            "IntegratedTest",
                            "IntegratedTestProfile",
                            "OpenReport",
                            "NoOpenReport",
                            "W11InstallMutexSelfTest",
                            "W11InstallMutexProbe",
                            "W11InstallMutexHold",
                            "?"}) {
        SCOPED_TRACE(psz);
        EXPECT_TRUE(MComLineArg::IsOptionName(psz));
        EXPECT_EQ(MComLineArg::Normalise(std::string("/") + psz), psz);
    }
    // "home" must stay unknown, or "/home:x" in the table above would lose its slash.
    EXPECT_FALSE(MComLineArg::IsOptionName("home"));
    EXPECT_FALSE(MComLineArg::IsOptionName(""));
}

TEST(MComLineArg, ArgcArgvCountGetAndOriginalLine)
{
    // The first entry is the program's path, which is not an argument: four entries give a Count
    // of 3, and index 0 is "/Search". The array has no closing null, so the count passed in is
    // what ends it.
    const char* argv[] = {"/usr/bin/zu-finder", "/Search", "/home/ann/My Docs", "-FindDups"};
    MComLineArg args(4, argv);
    ASSERT_EQ(args.Count(), 3);
    std::string s;
    EXPECT_TRUE(args.Get(0, s));
    EXPECT_EQ(s, "Search");
    EXPECT_TRUE(args.Get(1, s));
    EXPECT_EQ(s, "/home/ann/My Docs");
    EXPECT_TRUE(args.Get(2, s));
    EXPECT_EQ(s, "FindDups");
    // Index 3 is one past the end. s still holds "FindDups" from the call before, so the next
    // check proves that a failed Get empties its output.
    EXPECT_FALSE(args.Get(3, s));
    EXPECT_EQ(s, "");
    EXPECT_FALSE(args.Get(-1, s));
    // One extra "/" goes before the whole line, not before each argument, so "-FindDups" gains
    // none. The arguments keep their own prefixes, and the one with a blank is put in quotes.
    EXPECT_EQ(args.GetOrigComLine(), "//Search \"/home/ann/My Docs\" -FindDups");

    struct LineCase
    {
        std::vector<std::string> arrArgs;
        const char* pszLine;
    };
    // These lists carry no program path, so their first element is already an argument. With no
    // arguments the extra "/" is left out too, and an argument that brings its own quotes is not
    // quoted a second time.
    const LineCase aLines[] = {
        {{}, ""},
        {{"/Reindex"}, "//Reindex"}, // the forms the exit path compares with
        {{"/AutoIndex"}, "//AutoIndex"},
        {{"/Search"}, "//Search"},
        {{"/DefaultOneInstance"}, "//DefaultOneInstance"},
        {{"/Reindex", "1"}, "//Reindex 1"},
        {{"\"/a b\""}, "/\"/a b\""},
    };
    for (const LineCase& c : aLines) {
        SCOPED_TRACE(c.pszLine);
        EXPECT_EQ(MComLineArg(c.arrArgs).GetOrigComLine(), c.pszLine);
    }
    EXPECT_EQ(MComLineArg().Count(), 0);
}
