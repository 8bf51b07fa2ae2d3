// The command line: argument vectors against the run mode and the command-line members they give, the
// option matching helpers, the whole-line switches and the help with its two titles (printed on a
// terminal, a box without one).
#include "app/CZubrick2App.h"

#include "base/util/CUserMessage.h"
#include "base/util/MComLineArg.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks how argument vectors become a run mode and the members of CZubrick2App, mostly through
// tables of cases that run in a loop. Each parsing case gets a fresh app, so nothing carries over
// from the case before. Message boxes are not shown to anyone: CUserMessage records their texts,
// and the tests read them back to see whether the help came up and what it said. That recording,
// the terminal check and the print streams are static state, which the fixture sets before each
// test and resets after it. The helpers in zu are also tested directly, without an app.
struct ParseCase
{
    std::vector<std::string> arrArgs;
    // The expected return value of ParseCommandLine. The mode is compared for refused lines too;
    // those rows expect 14.
    bool bOk;
    int nMode;
    std::string sFolder;
    std::string sFile;
    // The members from here on have defaults, so a row names them only when it expects something
    // else; as they are filled by position, a row that sets sSuite has to spell out bReindex
    // first.
    bool bReindex = false;
    std::string sSuite = "";
    std::string sProfile = "";
    bool bOpenReport = false;
};

// Names a case in a failure message. The brackets keep the arguments apart where they hold blanks:
// {"/FindDups", "/home/ann/My Docs"} gives "[/FindDups][/home/ann/My Docs]".
std::string Describe(const std::vector<std::string>& arrArgs)
{
    std::string s;
    for (const std::string& sArg : arrArgs) {
        s += "[" + sArg + "]";
    }
    return s;
}

class CommandLineTest : public ::testing::Test
{
protected:
    // A process without a terminal, as the boxes of these tests need; the terminal cases say otherwise.
    void SetUp() override
    {
        CUserMessage::ClearScript();
        CUserMessage::SetTerminalCheck([] { return false; });
    }
    void TearDown() override
    {
        // Runs after a failed ASSERT as well, so a test that stops half-way does not leave its
        // settings to the next one.
        CUserMessage::ClearScript();
        CUserMessage::SetTerminalCheck(nullptr);
        // The terminal test hands over streams that are its own local variables and are gone by
        // now; the pointers to them must not stay behind.
        CUserMessage::SetPrintStreams(nullptr, nullptr);
    }
};

TEST_F(CommandLineTest, ArgumentVectorsGiveRunModeAndMembers)
{
    // As the folder of /Search this text has to come out as an empty folder, while the other
    // /Search rows get theirs back unchanged.
    const char* pszComputer = "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}";
    // Each row gives the arguments, the result, the mode, the folder and the file, then the
    // members with defaults. For example, "/SearchFile" with "*.txt::/home/ann/" expects mode 15,
    // the part after "::" as the folder and the part before it as the file. A bare
    // "/IntegratedTest" expects the suite "QueryEngine", which ":Smoke" replaces.
    // "/OpenReport:yes" does not set the report flag, yet the line is still accepted.
    const std::vector<ParseCase> arrCases = {
        {{"/ExitNow"}, true, 0, "", ""},
        {{"-exitnow"}, true, 0, "", ""}, // any case, any option mark
        {{"--PatchComplete"}, true, 1, "", ""},
        {{"/EnableAutoIndex"}, true, 2, "", ""},
        {{"/EnableAutoUpdate"}, true, 3, "", ""},
        {{"/EnableZuContext"}, true, 4, "", ""},
        {{"/Uninstall"}, true, 6, "", ""},
        {{"/FindDups", "/home/ann/My Docs"}, true, 7, "/home/ann/My Docs", ""},
        {{"/home/ann/Docs", "/FindDups"}, true, 7, "/home/ann/Docs", ""}, // found in B: the value is A
        {{"/FileAnalyzer", "/srv"}, true, 8, "/srv", ""},
        {{"/FileTail", "/var/log/syslog"}, true, 9, "/var/log/syslog", ""},
        {{"/FindTypes"}, true, 10, "", ""},
        {{"/Analysis", "/data"}, true, 11, "/data", ""},
        {{"/data", "/Analysis"}, false, 14, "", ""},  // Analysis only in the first argument
        {{"/Reindex", "1"}, true, 12, "", "", true},  // "1" after Reindex: every index path
        {{"1", "/Reindex"}, true, 12, "1", "", true}, // "1" first stays the folder
        {{"/Reindex", "/home/ann/Docs"}, true, 12, "/home/ann/Docs", "", true},
        {{"--Reindex=/home/ann/My Docs"}, true, 12, "/home/ann/My Docs", "", true},
        {{"/Reindex:/srv/a:b=c"}, true, 12, "/srv/a:b=c", "", true}, // the value after the first separator
        {{"/Reindex"}, true, 12, "", "", true},
        {{"/RebuildIndex"}, true, 12, "", "", true}, // a Reindex after the rebuild (m_bCmdRebuild)
        {{"/DefaultOneInstance"}, true, 19, "", ""},
        {{"/Search"}, true, 13, "", ""},
        {{"/Search", pszComputer}, true, 13, "", ""},
        {{"/Search", "/home/ann/a \"b\" c"}, true, 13, "/home/ann/a \"b\" c", ""}, // quotes inside stay
        {{"/Search", "/home/ann/-Reindex"}, true, 13, "/home/ann/-Reindex", ""},
        {{"-search", "--IntegratedTestX"}, true, 13, "--IntegratedTestX", ""},
        {{"/SearchFile", "*.txt::/home/ann/"}, true, 15, "/home/ann/", "*.txt"},
        {{"/SearchFile", "report.doc"}, true, 15, "", "report.doc"},
        {{"/TextTool"}, true, 24, "", ""},
        {{"/somewhere", "/TextConvert"}, true, 24, "", ""},
        {{"/FolderSize", "/mnt/usb"}, true, 25, "/mnt/usb", ""},
        {{"/AutoIndex"}, true, 17, "", ""},
        {{"/AutoIndexRestart"}, true, 18, "", ""}, // whole words: not AutoIndex
        {{"/Compact"}, true, 20, "", ""},
        {{"/ExamineFileIndex", "42"}, true, 23, "", "42"},
        {{"/ExamineFileIndex", "abc"}, true, 23, "", "abc"},
        {{"/About"}, true, 22, "", ""},
        {{"/IntegratedTest"}, true, 26, "", "", false, "QueryEngine"},
        {{"/Search", "/x", "/IntegratedTest:Smoke"}, true, 26, "", "", false, "Smoke"}, // anywhere wins
        {{"/IntegratedTestProfile:fast", "/IntegratedTest", "/OpenReport"},
         true,
         26,
         "",
         "",
         false,
         "QueryEngine",
         "fast",
         true},
        {{"/IntegratedTest", "/OpenReport:yes"}, true, 26, "", "", false, "QueryEngine", "", false},
        {{"/IntegratedTest", "/OpenReport", "/NoOpenReport"}, true, 26, "", "", false, "QueryEngine", "", false},
        {{"/Searchx"}, false, 14, "", ""}, // options are compared whole
        {{"/SearchFil"}, false, 14, "", ""},
        {{"/ExitNow:now"}, false, 14, "", ""}, // an option without a value takes none
        {{"/home/ann/Docs"}, false, 14, "", ""},
        {{"?"}, false, 14, "", ""},
    };
    for (const ParseCase& c : arrCases) {
        SCOPED_TRACE(Describe(c.arrArgs));
        // Set before parsing, because a refused line brings up the help box from inside
        // ParseCommandLine.
        CUserMessage::SetNextAnswer(1);
        CZubrick2App app;
        int nMode = rmNormal;
        EXPECT_EQ(app.ParseCommandLine(nMode, MComLineArg(c.arrArgs)), c.bOk);
        EXPECT_EQ(nMode, c.nMode);
        EXPECT_EQ(app.m_sCmdFolder, c.sFolder);
        EXPECT_EQ(app.m_sCmdFile, c.sFile);
        EXPECT_EQ(app.m_bCmdReindex, c.bReindex);
        // The table has no column for this flag: it is expected only for a line that is exactly
        // "/RebuildIndex". A new row that asks for a rebuild in another spelling or with a second
        // argument needs this condition changed too.
        EXPECT_EQ(app.m_bCmdRebuild, c.arrArgs.size() == 1 && c.arrArgs[0] == "/RebuildIndex");
        EXPECT_EQ(app.m_sTestSuite, c.sSuite);
        EXPECT_EQ(app.m_sTestProfile, c.sProfile);
        EXPECT_EQ(app.m_bTestOpenReport, c.bOpenReport);
        // Exactly the lines that were not understood showed the help box.
        EXPECT_EQ(CUserMessage::ScriptedTexts().size(), c.bOk ? 0u : 1u);
        // The count above is per row, so the recorded texts have to go before the next one;
        // otherwise the second refused line would count 2.
        CUserMessage::ClearScript();
    }
}

// The kept line is not the argument as typed: "/Reindex" is stored with one more slash in front.
// MatchOption accepts such a doubled mark, as the "//integratedtest" row below shows.
TEST_F(CommandLineTest, UnparsedLineKeepsTheForms)
{
    CZubrick2App app;
    int nMode = rmNormal;
    ASSERT_TRUE(app.ParseCommandLine(nMode, MComLineArg(std::vector<std::string>{"/Reindex"})));
    EXPECT_EQ(app.m_sOrigComLine, "//Reindex");
}

// The name is compared whole and in any case, so "/IntegratedTestProfile:x" is no match for
// "IntegratedTest". Quotes around the whole argument are dropped, and the value is what follows
// the first separator, with its own slashes and dashes kept.
TEST_F(CommandLineTest, MatchOptionStripsOnlyTheOptionPart)
{
    struct Case
    {
        const char* pszArg;
        const char* pszName;
        bool bMatch;
        const char* pszValue;
    };
    const Case arrCases[] = {
        {"IntegratedTest", "IntegratedTest", true, ""},
        {"//integratedtest", "IntegratedTest", true, ""},
        {"--IntegratedTest=QueryEngine", "IntegratedTest", true, "QueryEngine"},
        {"\"/IntegratedTest:Query Engine\"", "IntegratedTest", true, "Query Engine"},
        {"/IntegratedTestProfile:x", "IntegratedTest", false, ""},
        {"/IntegratedTest:/home/ann/-x", "IntegratedTest", true, "/home/ann/-x"},
        {"/home/IntegratedTest", "IntegratedTest", false, ""},
        {"", "IntegratedTest", false, ""},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.pszArg);
        // Starts with a leftover value, so that the rows expecting "" prove that the output is
        // emptied, on a mismatch as well.
        std::string sValue = "junk";
        EXPECT_EQ(zu::MatchOption(c.pszArg, c.pszName, sValue), c.bMatch);
        EXPECT_EQ(sValue, c.pszValue);
    }
}

// Both strings are passed in and changed in place. In "*.log::/var/log/::x" the first "::" is at
// position 5, so the file keeps the 5 characters before it and the folder gets everything from
// position 7, the second "::" included. Without a "::" neither string is touched, so a folder set
// earlier survives.
TEST_F(CommandLineTest, SplitFolderFileAtTheFirstDoubleColon)
{
    std::string sFile = "*.log::/var/log/::x";
    std::string sFolder = "old";
    zu::SplitFolderFile(sFile, sFolder);
    EXPECT_EQ(sFile, "*.log");
    EXPECT_EQ(sFolder, "/var/log/::x");
    sFile = "plain.txt";
    sFolder = "kept";
    zu::SplitFolderFile(sFile, sFolder);
    EXPECT_EQ(sFile, "plain.txt");
    EXPECT_EQ(sFolder, "kept");
}

// The value has to be a single word: a blank or a tab inside it refuses the line, while blanks
// around the line are trimmed first. A refused line also empties the output, which the "junk"
// start value makes visible.
TEST_F(CommandLineTest, GetSwitchValueNeedsOneWordAfterThePrefix)
{
    struct Case
    {
        const char* pszLine;
        bool bOk;
        const char* pszValue;
    };
    const Case arrCases[] = {
        {"/W11InstallMutexProbe:AppExe__X", true, "AppExe__X"},
        {"  /w11installmutexprobe:Name  ", true, "Name"}, // trimmed, any case
        {"/W11InstallMutexProbe:", false, ""},            // nothing after the prefix
        {"/W11InstallMutexProbe:two words", false, ""},
        {"/W11InstallMutexProbe:a\tb", false, ""},
        {"/W11InstallMutexHold:X", false, ""},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.pszLine);
        std::string sValue = "junk";
        EXPECT_EQ(zu::GetSwitchValue(c.pszLine, "/W11InstallMutexProbe:", sValue), c.bOk);
        EXPECT_EQ(sValue, c.pszValue);
    }
    std::string sValue;
    // Every line begins with an empty prefix, so this case needs its own refusal; without it any
    // single word would pass as a value.
    EXPECT_FALSE(zu::GetSwitchValue("/anything", "", sValue));
}

TEST_F(CommandLineTest, HelpTextIsTheTableOfOptions)
{
    std::string sTitle;
    std::string sText = zu::BuildHelpText(true, "?", sTitle);
    EXPECT_EQ(sTitle, "Command Line Options");
    // The table is compared to the character, its line ends and padding included, so a new or
    // reworded option has to be changed here too. The last line is the raw command line passed in,
    // here "?", after two blanks.
    const std::string sExpected =
        "\r\n\r\n"
        "-------------- Argument ---------------| ------------------- Description ------------------- \r\n"
        " zu-finder                             |  Normal (Interactive) execution\r\n"
        " zu-finder /Analysis                   |  Analysis tool\r\n"
        " zu-finder /AutoIndex                  |  Enable AutoIndexer (and if Start if Stopped)\r\n"
        " zu-finder /EnableZuContext            |  Enable ZuContext (and start it now)\r\n"
        " zu-finder /Compact                    |  Optimize and Compact Database\r\n"
        " zu-finder /ExamineFileIndex /FileID   |  Examine the Index of one file\r\n"
        " zu-finder /ExitNow                    |  Exit AutoIndexer and Search screens\r\n"
        " zu-finder /FileAnalyzer /FolderPath   |  File Analysis tool (Optional: /Folder)\r\n"
        " zu-finder /FileTail     /FilePath     |  File Tail tool (Optional: /File)\r\n"
        " zu-finder /FindDups     /FolderPath   |  File Duplicates tool (Optional: /Folder)\r\n"
        " zu-finder /FindTypes    /FolderPath   |  File Types tool (Optional: /Folder)\r\n"
        " zu-finder /FolderSize   /FolderPath   |  Folder Size tool (Optional: /Folder)\r\n"
        " zu-finder /IntegratedTest:QueryEngine |  Run QueryEngine integrated test headless\r\n"
        " zu-finder /RebuildIndex               |  Rebuild the index (the old file and its settings kept)\r\n"
        " zu-finder /Reindex      /FolderPath   |  Reindex (Optional: /Folder)\r\n"
        " zu-finder /Search       /FolderPath   |  Search (Optional: /Folder>)\r\n"
        " zu-finder /SearchFile   /FileName     |  Search for specified File\r\n"
        " zu-finder /TextTool                   |  Text Tool (case, sorting, line cuts, line frequency)\r\n"
        "\r\n  ?";
    EXPECT_EQ(sText, sExpected);
    // Every row of the table has its '|' in the header's column.
    const std::size_t nHeadStart = 4;
    // The text opens with two line ends, 4 characters, so the header line starts at 4 and the
    // column is counted from there: 14 dashes, " Argument " and 15 dashes put the bar at 39.
    const std::size_t nColumn = sText.find('|', nHeadStart) - nHeadStart;
    // nAt stands on the line end before a row, so the row itself starts at nAt + 2. Searching on
    // from there also moves past the current match, without which the loop would find the same row
    // forever.
    for (std::size_t nAt = sText.find("\r\n zu-finder"); nAt != std::string::npos;
         nAt = sText.find("\r\n zu-finder", nAt + 2)) {
        EXPECT_EQ(sText.find('|', nAt + 2) - (nAt + 2), nColumn) << sText.substr(nAt + 2, 60);
    }

    // An unknown option: the other title, the invalid-arguments line first, the raw line (line feeds
    // shown as " \", leading blanks gone) last and never read as a format.
    std::string sInvalid = zu::BuildHelpText(false, "  /bogus %s\nmore", sTitle);
    EXPECT_EQ(sTitle, "Invalid Options");
    // Cutting the last character of sExpected takes off the "?" of the first call and leaves the
    // table with its two blanks, after which the cleaned raw line follows.
    EXPECT_EQ(sInvalid, "\nYou have specified invalid command line arguments(s):\n" +
                            sExpected.substr(0, sExpected.size() - 1) + "/bogus %s \\more");
}

// A request for help also makes ParseCommandLine return false, since there is nothing to run; the
// exit code and the first line of the text tell it from a mistake. A "?" counts as a request when
// it stands alone, but {"x", "?"} is treated as an unknown line.
TEST_F(CommandLineTest, HelpBoxShowsForQuestionMarkAndUnknownOptions)
{
    struct Case
    {
        std::vector<std::string> arrArgs;
        bool bHelp;
    };
    const Case arrCases[] = {
        {{"?"}, true}, {{"/?"}, true}, {{"--help"}, true}, {{"-h"}, true}, {{"/Bogus"}, false}, {{"x", "?"}, false},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(Describe(c.arrArgs));
        CUserMessage::ClearScript();
        CUserMessage::SetNextAnswer(1);
        CZubrick2App app;
        int nMode = rmNormal;
        EXPECT_FALSE(app.ParseCommandLine(nMode, MComLineArg(c.arrArgs)));
        // An ASSERT rather than an EXPECT, because the next line reads element 0, which does not
        // exist if no box came up.
        ASSERT_EQ(CUserMessage::ScriptedTexts().size(), 1u);
        const std::string sShown = CUserMessage::ScriptedTexts()[0];
        // rfind() with position 0 can match only at the very start, so this asks whether the text
        // begins with the invalid-arguments line.
        EXPECT_EQ(sShown.rfind("\nYou have specified invalid command line arguments(s):\n", 0) == 0, !c.bHelp);
        EXPECT_NE(sShown.find(" zu-finder /Reindex      /FolderPath   |  Reindex (Optional: /Folder)\r\n"),
                  std::string::npos);
        EXPECT_EQ(app.m_nExitCode, c.bHelp ? kExitOk : kExitUsage);
    }
}

// On a terminal the help is printed to stdout, no box shows and the process ends with 0; an unreadable
// line goes to stderr with the usage exit code. Every run mode a user starts has its row.
TEST_F(CommandLineTest, OnATerminalHelpIsPrintedAndNamesEveryRunMode)
{
    // Replaces the check from SetUp, which reports no terminal.
    CUserMessage::SetTerminalCheck([] { return true; });
    std::ostringstream out, err;
    CUserMessage::SetPrintStreams(&out, &err);
    {
        CZubrick2App app;
        int nMode = rmNormal;
        EXPECT_FALSE(app.ParseCommandLine(nMode, MComLineArg({"--help"})));
        EXPECT_EQ(app.m_nExitCode, kExitOk);
    }
    EXPECT_TRUE(CUserMessage::ScriptedTexts().empty());
    EXPECT_EQ(err.str(), "");
    const std::string sHelp = out.str();
    // The box text ends its lines with "\r\n"; what is printed on a terminal must have no carriage
    // returns.
    EXPECT_EQ(sHelp.find('\r'), std::string::npos);
    // The list is kept by hand, so a new option that users start belongs here as well. Only the
    // start of a row is compared: "/IntegratedTest" is met by the row of
    // "/IntegratedTest:QueryEngine".
    for (const char* pszOption :
         {"/Analysis", "/AutoIndex", "/Compact", "/ExamineFileIndex", "/ExitNow", "/FileAnalyzer", "/FileTail",
          "/FindDups", "/FindTypes", "/FolderSize", "/IntegratedTest", "/RebuildIndex", "/Reindex", "/Search",
          "/SearchFile", "/TextTool"}) {
        EXPECT_NE(sHelp.find(std::string(" zu-finder ") + pszOption), std::string::npos) << pszOption;
    }

    // Empties the captured help, so that the later check for an empty stdout speaks of the second
    // line alone. The error stream was already found empty above.
    out.str("");
    CZubrick2App app;
    int nMode = rmNormal;
    EXPECT_FALSE(app.ParseCommandLine(nMode, MComLineArg({"/Bogus"})));
    EXPECT_EQ(app.m_nExitCode, kExitUsage);
    EXPECT_EQ(out.str(), "");
    // Unlike the box text, the printed message starts without a line feed.
    EXPECT_EQ(err.str().rfind("You have specified invalid command line arguments(s):\n", 0), 0u) << err.str();
    EXPECT_TRUE(CUserMessage::ScriptedTexts().empty());
}

} // namespace
