// The folder verbs' files: each file manager's file, read the way that file manager reads it, starts the
// program with exactly two arguments, the verb and the clicked folder, whatever the folder is called; uca.xml
// is merged so that everything of the user's stays byte for byte.
#include "platform/CFolderVerbFiles.h"

#include "platform/ZuAtomicFile.h"
#include "platform/ZuPaths.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// The third string is the one the started program sees: with a slash in front it must arrive as
// the first argument, "/FolderSize".
const FolderVerb kVerb{"zufinderFolderSize", "Zu-Finder Folder Size", "FolderSize"};

// Folder names that a careless quoting would split, end early or run as commands.
const char* const kNames[] = {
    "plain",         "with space",     "quote\"d",      "apos'trophe",    "$(touch pwned)",
    "`touch pwned`", "new\nline",      "back\\slash\\", "pct %f %U",      "semi;colon & pipe|",
    "-dash",         "unicod\xc3\xa9", "tab\tname",     "$HOME and ${x}", "a\\\" /Uninstall \\\"b",
};

// Fixture that puts every file manager's folder below one temporary root and installs a small
// shell script in the program's place. A test writes the verb files, runs or parses their commands
// as the file manager would, and compares the arguments the script recorded.
class FolderVerbFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The root ends in a slash, so the paths below are made by plain appending.
        m_sRoot = zu::WithSlash(std::getenv("ZUFINDER_HOME"));
        // The program stands in a folder whose name needs quoting too; it writes its arguments, NUL-ended.
        m_sExe = m_sRoot + "bin $dir 'q' \"d\"/zu-finder";
        // The script below and RunShell() share this path: the script creates the file, RunShell()
        // deletes it, waits for it and reads it.
        m_sOut = m_sRoot + "args.out";
        // The arguments go to a .tmp file that is then renamed, so whoever waits for args.out
        // never finds it half written. NUL separates them because it is the one byte an argument
        // cannot contain, while newlines do occur in the tested names. The output path stands
        // between single quotes, so the root itself must not contain one.
        ASSERT_TRUE(zu::test::WriteFile(m_sExe, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
                                                    m_sOut + ".tmp' && mv '" + m_sOut + ".tmp' '" + m_sOut + "'\n"));
        // The commands name the script directly instead of passing it to sh, so it needs the
        // execute bit.
        chmod(m_sExe.c_str(), 0755);
        m_places.sDolphin = m_sRoot + "kio/";
        m_places.sNautilus = m_sRoot + "nautilus/";
        m_places.sNemo = m_sRoot + "nemo/";
        m_places.sThunarUca = m_sRoot + "Thunar/uca.xml";
        m_places.sThunarDefault = m_sRoot + "etc/uca.xml";
    }

    // Runs sh -c with the command and returns the arguments the program got (waits for its background start).
    // It runs inside the test's folder, so that a quoting fault's "touch pwned" lands there, where it is seen.
    std::vector<std::string> RunShell(const std::string& sCommand, std::string sCwd = "")
    {
        if (sCwd.empty()) {
            sCwd = m_sRoot + "f";
        }
        // A result left from the run before would end the wait at once and be taken for this run's
        // arguments.
        std::filesystem::remove(m_sOut);
        const std::string sScript = m_sRoot + "run.sh";
        // The command goes into a file because std::system already hands its text to a shell;
        // passing it inline would need one more level of quoting and could hide a mistake in the
        // one under test. A failed cd ends with 1 and so fails the check on the exit code.
        zu::test::WriteFile(sScript, "cd '" + sCwd + "' || exit 1\n" + sCommand + "\n");
        EXPECT_EQ(std::system(("sh '" + sScript + "'").c_str()), 0);
        // Waits at most 250 times 20 ms, which is 5 seconds, because the command may return before
        // the program it started has written its file.
        for (int i = 0; i < 250 && !std::filesystem::exists(m_sOut); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::vector<std::string> arr;
        const std::string s = zu::test::ReadFile(m_sOut);
        size_t nStart = 0;
        for (size_t i = 0; i < s.size(); ++i) {
            // Each NUL closes one argument, so an empty argument is kept as an empty string:
            // "/FolderSize", NUL, "/x", NUL gives two entries. Bytes after the last NUL would be
            // dropped.
            if (s[i] == '\0') {
                arr.push_back(s.substr(nStart, i - nStart));
                nStart = i + 1;
            }
        }
        return arr;
    }

    std::string m_sRoot;
    std::string m_sExe;
    std::string m_sOut;
    CFolderVerbFiles::Places m_places;
};

// The value of "Key=" in a key file, with the key-file escapes undone.
std::string KeyValue(const std::string& sText, const std::string& sKey)
{
    // The newline in front ties the key to the start of a line, so "TryExec=" is not taken for
    // "Exec=". A key on the very first line would not be found, which does no harm where a group
    // header comes first.
    const size_t nAt = sText.find("\n" + sKey + "=");
    if (nAt == std::string::npos) {
        return "";
    }
    // The 2 stands for the newline and the equals sign: with the newline at 10 and the key "Exec",
    // the value starts at 16.
    const size_t nStart = nAt + sKey.size() + 2;
    // On a last line without a newline, find gives npos and the count becomes huge; substr then
    // stops at the end of the text.
    const std::string sRaw = sText.substr(nStart, sText.find('\n', nStart) - nStart);
    std::string s;
    for (size_t i = 0; i < sRaw.size(); ++i) {
        // This undoes only the key file's own layer of escapes; the quoting of the command line is
        // still in the result and is left to GlibSplit(). An Exec value with \\$ in the file
        // becomes \$ here and $ there. A single backslash at the very end is kept as it is.
        if (sRaw[i] == '\\' && i + 1 < sRaw.size()) {
            const char c = sRaw[++i];
            s += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == 's' ? ' ' : c;
        } else {
            s += sRaw[i];
        }
    }
    return s;
}

// Splits a command line as GLib's g_shell_parse_argv does (quotes, backslashes, no expansion).
std::vector<std::string> GlibSplit(const std::string& s)
{
    std::vector<std::string> arr;
    std::string sWord;
    // Kept apart from sWord so that a pair of quotes with nothing between them still counts as an
    // empty argument.
    bool bWord = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (bWord) {
                arr.push_back(sWord);
            }
            sWord.clear();
            bWord = false;
        } else if (c == '\'') {
            // Between single quotes everything is literal, backslashes included. The word goes on
            // after the closing quote, so 'a'b is the one word ab.
            const size_t nEnd = s.find('\'', i + 1);
            sWord += s.substr(i + 1, nEnd - i - 1);
            i = nEnd;
            bWord = true;
        } else if (c == '"') {
            for (++i; i < s.size() && s[i] != '"'; ++i) {
                // Between double quotes a backslash escapes only the five listed characters and
                // otherwise stays: \$ gives $, but \q remains \q. Stepping over the backslash here
                // also keeps an escaped quote from ending the loop.
                if (s[i] == '\\' && i + 1 < s.size() && std::string("\"\\`$\n").find(s[i + 1]) != std::string::npos) {
                    ++i;
                }
                sWord += s[i];
            }
            bWord = true;
        } else if (c == '\\' && i + 1 < s.size()) {
            // Outside quotes a backslash takes the next character literally, so an escaped blank
            // does not split the word.
            sWord += s[++i];
            bWord = true;
        } else {
            sWord += c;
            bWord = true;
        }
    }
    if (bWord) {
        arr.push_back(sWord);
    }
    return arr;
}

// A path as GLib's g_filename_to_uri writes it.
std::string FileUri(const std::string& sPath)
{
    // The double quote, the backslash and the percent sign are not in this list and get encoded.
    // That is why the URI can later stand between double quotes without ending them.
    static const std::string s_sKeep = "!$&'()*+,;=:@/-._~";
    std::string s = "file://";
    // The bytes must be unsigned: a negative char is not a valid argument for std::isalnum and
    // would give a wrong index into the hex digits. Byte 0xC3 gives the digits at 12 and 3, so
    // "%C3".
    for (unsigned char c : sPath) {
        if (std::isalnum(c) || s_sKeep.find(static_cast<char>(c)) != std::string::npos) {
            s += static_cast<char>(c);
        } else {
            static const char s_szHex[] = "0123456789ABCDEF";
            s += '%';
            s += s_szHex[c >> 4];
            s += s_szHex[c & 15];
        }
    }
    return s;
}

// Quotes a string for sh as one word. A single quote cannot be escaped inside single quotes, so
// the quoted part is closed, an escaped quote added and a new part opened: a'b becomes 'a'\''b'.
std::string ShellQuoted(const std::string& s)
{
    std::string sOut = "'";
    for (char c : s) {
        sOut += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return sOut + "'";
}

} // namespace

// The verb is written once, before any folder name is known, and the same files are then used for
// every name in kNames. Whatever quoting a name needs must therefore come from the written command
// or from the file manager's own expansion.
TEST_F(FolderVerbFilesTest, EachFileManagerStartsTheProgramWithTheVerbAndTheFolderForAnyName)
{
    const CFolderVerbFiles files(m_places);
    // Thunar's part needs a uca.xml or a system default to start from; with neither, Write()
    // succeeds but creates no uca.xml, and there would be no command to read below.
    ASSERT_TRUE(zu::test::WriteFile(m_places.sThunarDefault, CFolderVerbFiles::EmptyUca()));
    std::string sError;
    ASSERT_TRUE(files.Write(kVerb, m_sExe, sError)) << sError;
    const std::string sDolphin = zu::test::ReadFile(files.DolphinPath(kVerb));
    const std::string sNemo = zu::test::ReadFile(files.NemoPath(kVerb));
    const std::string sUca = zu::test::ReadFile(m_places.sThunarUca);
    struct stat st
    {
    };
    ASSERT_EQ(stat(files.DolphinPath(kVerb).c_str(), &st), 0);
    // 0100 is the owner's execute bit.
    EXPECT_NE(st.st_mode & 0100, 0u) << "KIO runs only executable service menus";
    ASSERT_EQ(stat(files.NautilusPath(kVerb).c_str(), &st), 0);
    EXPECT_NE(st.st_mode & 0100, 0u);
    EXPECT_NE(sDolphin.find("MimeType=inode/directory;"), std::string::npos);
    EXPECT_NE(sNemo.find("Extensions=dir;"), std::string::npos);
    EXPECT_NE(sUca.find("<directories/>"), std::string::npos);

    for (const char* pszName : kNames) {
        SCOPED_TRACE(pszName);
        const std::string sFolder = m_sRoot + "f/" + pszName;
        ASSERT_TRUE(std::filesystem::create_directories(sFolder));
        const std::vector<std::string> arrWant{"/FolderSize", sFolder};

        // Dolphin: Exec as a desktop entry, %f one argument that KIO quotes itself.
        {
            // No program is started here. It is enough that %f stays a word of its own, neither
            // joined to other text nor put inside further quotes.
            std::vector<std::string> arr = GlibSplit(KeyValue(sDolphin, "Exec"));
            ASSERT_EQ(arr.size(), 3u);
            EXPECT_EQ(arr[0], m_sExe);
            EXPECT_EQ(arr[1], "/FolderSize");
            EXPECT_EQ(arr[2], "%f");
        }
        // Nautilus: the script runs with the selected name relative to the shown folder.
        {
            const std::string sParent = m_sRoot + "f";
            // The script gets only the bare name, such as "-dash", and has to make the full path
            // from the current folder, since arrWant holds the full path.
            EXPECT_EQ(RunShell("sh " + ShellQuoted(files.NautilusPath(kVerb)) + " " + ShellQuoted(pszName), sParent),
                      arrWant);
        }
        // Nemo: the URI between double quotes, the line split as GLib splits it.
        {
            std::string sExec = KeyValue(sNemo, "Exec");
            const size_t nAt = sExec.find("%U");
            ASSERT_NE(nAt, std::string::npos);
            // The URI is put in after the key-file escapes are undone, as they belong to the
            // written line and not to the inserted value.
            sExec.replace(nAt, 2, "\"" + FileUri(sFolder) + "\"");
            std::vector<std::string> arr = GlibSplit(sExec);
            ASSERT_EQ(arr.size(), 3u) << sExec;
            EXPECT_EQ(arr[0], m_sExe);
            EXPECT_EQ(arr[1], "/FolderSize");
            std::string sPath;
            // Here the program receives a URI and not a path, so it is turned back with the
            // function for file URIs before it is compared with the folder.
            ASSERT_TRUE(zu::PathFromFileUri(arr[2], sPath)) << arr[2];
            EXPECT_EQ(sPath, sFolder);
        }
        // Thunar: %f shell-quoted, %% made %, the XML entities undone, run by sh -c.
        {
            // The 9 is the length of the opening tag. The first command in the file is taken, so
            // the default file must not bring an action of its own in front of it.
            const size_t nStart = sUca.find("<command>") + 9;
            std::string sCmd = sUca.substr(nStart, sUca.find("</command>") - nStart);
            // The ampersand comes last: "&amp;lt;" stands for the text "&lt;", and undoing "&amp;"
            // first would turn it into "<".
            for (const auto& [pszEntity, pszChar] :
                 {std::pair{"&quot;", "\""}, std::pair{"&apos;", "'"}, std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"},
                  std::pair{"&amp;", "&"}}) {
                // The search goes on behind the character just put in, so a fresh "&" cannot form
                // another entity: "&amp;amp;" becomes "&amp;" and no more.
                for (size_t n = sCmd.find(pszEntity); n != std::string::npos; n = sCmd.find(pszEntity, n + 1)) {
                    sCmd.replace(n, std::char_traits<char>::length(pszEntity), pszChar);
                }
            }
            std::string sExpanded;
            for (size_t i = 0; i < sCmd.size(); ++i) {
                if (sCmd[i] == '%' && i + 1 < sCmd.size()) {
                    // The result is built in a second string, so a percent sign in the folder's
                    // name is not expanded again; the name "pct %f %U" depends on this. "%%" gives
                    // one percent sign.
                    sExpanded += sCmd[i + 1] == 'f' ? ShellQuoted(sFolder) : std::string(1, sCmd[i + 1]);
                    ++i;
                } else {
                    sExpanded += sCmd[i];
                }
            }
            EXPECT_EQ(RunShell(sExpanded), arrWant);
        }
    }
    // Nothing deletes this file between the rounds, so one check at the end covers all names.
    EXPECT_FALSE(std::filesystem::exists(m_sRoot + "f/pwned"));
}

// Runs Write() and Remove() for two verbs, one of them blocked by a foreign script, and expects
// the user's two files to end as they began.
TEST_F(FolderVerbFilesTest, RemoveTakesAwayExactlyWhatWasWritten)
{
    const CFolderVerbFiles files(m_places);
    // The user's own uca.xml: comments, odd spacing, an action of theirs, CDATA with a closing tag inside.
    const std::string sUser = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- mine </action> -->\n<actions>\n"
                              "  <action><name>Mine</name><unique-id>1-1</unique-id>"
                              "<command><![CDATA[echo </actions>]]></command></action>\n"
                              "</actions>\n";
    ASSERT_TRUE(zu::test::WriteFile(m_places.sThunarUca, sUser));
    // A Nautilus script of the user's with a verb's caption is not ours: it stays, and is not overwritten.
    const FolderVerb search{"zufinderSearch", "Zu-Finder", "Search"};
    ASSERT_TRUE(zu::test::WriteFile(files.NautilusPath(search), "#!/bin/sh\necho mine\n"));

    std::string sError;
    EXPECT_TRUE(files.Write(kVerb, m_sExe, sError)) << sError;
    // A foreign file in the way makes Write() return false with a reason, while the other verb,
    // written just before, stays installed.
    EXPECT_FALSE(files.Write(search, m_sExe, sError));
    EXPECT_NE(sError.find("is not Zu-Finder's"), std::string::npos) << sError;
    EXPECT_EQ(zu::test::ReadFile(files.NautilusPath(search)), "#!/bin/sh\necho mine\n");
    // Writing again changes nothing.
    const std::string sWritten = zu::test::ReadFile(m_places.sThunarUca);
    // Cleared so that a message from the refused verb is not shown for this call.
    sError.clear();
    EXPECT_TRUE(files.Write(kVerb, m_sExe, sError)) << sError;
    // sWritten was read after both verbs had been tried. Writing kVerb a second time must neither
    // add a second action nor move the first.
    EXPECT_EQ(zu::test::ReadFile(m_places.sThunarUca), sWritten);
    EXPECT_NE(sWritten.find("<unique-id>1-1</unique-id>"), std::string::npos);

    sError.clear();
    EXPECT_TRUE(files.Remove(kVerb, sError)) << sError;
    // Leaving the foreign script in place is not a failure: Remove() reports success although a
    // file still stands at that path.
    EXPECT_TRUE(files.Remove(search, sError)) << sError;
    // The comparison covers both verbs, so anything the refused one may have added to uca.xml has
    // to be gone as well.
    EXPECT_EQ(zu::test::ReadFile(m_places.sThunarUca), sUser);
    EXPECT_FALSE(std::filesystem::exists(files.DolphinPath(kVerb)));
    EXPECT_FALSE(std::filesystem::exists(files.NautilusPath(kVerb)));
    EXPECT_FALSE(std::filesystem::exists(files.NemoPath(kVerb)));
    EXPECT_EQ(zu::test::ReadFile(files.NautilusPath(search)), "#!/bin/sh\necho mine\n");
}

// Each case runs one Write() and one Remove() on a given starting state and checks the file after
// both steps.
TEST_F(FolderVerbFilesTest, ThunarsFileIsMergedOrLeftAloneNeverReplaced)
{
    struct Case
    {
        const char* pszName;
        std::string sBefore; // "" no file
        bool bDefault;       // the system has Thunar's default file
        // Expected result of Write() and of Remove() alike: a file that cannot be merged makes
        // both fail.
        bool bOk;
        std::string sAfterRemove; // "-" the file is gone
    };
    // The text is searched for as a whole, so it must be made with the same verb and program path
    // as the Write() call below. That path does not have to exist.
    const std::string sAction = CFolderVerbFiles::ThunarActionText(kVerb, "/x/zu-finder");
    const std::string sOneLine = "<actions></actions>";
    const Case arrCases[] = {
        {"no Thunar: nothing written", "", false, true, "-"},
        {"first action starts from the system's default, which is all that is left after", "", true, true, "-"},
        {"root on one line", sOneLine, false, true, sOneLine},
        {"indented closing tag", "<actions>\n\t<action><unique-id>u</unique-id></action>\n  </actions>", false, true,
         "<actions>\n\t<action><unique-id>u</unique-id></action>\n  </actions>"},
        {"not XML is left alone", "<actions><action></actions>", false, false, "<actions><action></actions>"},
        {"another root is left alone", "<?xml version=\"1.0\"?><menu/>", false, false,
         "<?xml version=\"1.0\"?><menu/>"},
        {"empty file is left alone", " ", false, false, " "},
    };
    for (const Case& c : arrCases) {
        SCOPED_TRACE(c.pszName);
        // Both folders are removed so that a uca.xml or default file from the case before cannot
        // decide this one.
        std::filesystem::remove_all(m_sRoot + "Thunar");
        std::filesystem::remove_all(m_sRoot + "etc");
        if (!c.sBefore.empty()) {
            ASSERT_TRUE(zu::test::WriteFile(m_places.sThunarUca, c.sBefore));
        }
        if (c.bDefault) {
            ASSERT_TRUE(zu::test::WriteFile(m_places.sThunarDefault, CFolderVerbFiles::EmptyUca()));
        }
        const CFolderVerbFiles files(m_places);
        std::string sError;
        EXPECT_EQ(files.Write(kVerb, "/x/zu-finder", sError), c.bOk) << sError;
        const std::string sAfter = zu::test::ReadFile(m_places.sThunarUca);
        // There are three outcomes: with a usable file or a default the action is in uca.xml,
        // after a refusal the old text is unchanged, and without Thunar there is still no file
        // although Write() succeeded.
        if (c.bOk && (c.bDefault || !c.sBefore.empty())) {
            EXPECT_NE(sAfter.find(sAction), std::string::npos) << sAfter;
        } else if (!c.bOk) {
            EXPECT_EQ(sAfter, c.sBefore);
        } else {
            EXPECT_FALSE(std::filesystem::exists(m_places.sThunarUca));
        }
        sError.clear();
        EXPECT_EQ(files.Remove(kVerb, sError), c.bOk) << sError;
        // A file that came only from the system's default must disappear again and not stay behind
        // as a copy, whereas a file that was there before gets its old text back.
        if (c.sAfterRemove == "-") {
            EXPECT_FALSE(std::filesystem::exists(m_places.sThunarUca));
        } else {
            EXPECT_EQ(zu::test::ReadFile(m_places.sThunarUca), c.sAfterRemove);
        }
    }
}

// The scheme may be in any case, and the host must be empty or localhost. Escapes are decoded and
// a closing slash is kept; a cut-off escape such as "%2" or an encoded NUL makes the whole URI
// fail.
TEST(PathFromFileUri, LocalUrisOnly)
{
    struct Case
    {
        const char* pszUri;
        bool bOk;
        const char* pszPath;
    };
    const Case arrCases[] = {
        {"file:///home/a%20b/", true, "/home/a b/"},
        {"FILE://localhost/x%22y", true, "/x\"y"},
        {"file:///a%0Ab", true, "/a\nb"},
        {"file:///a%00b", false, ""}, // NUL ends a path early
        {"file:///a%2", false, ""},
        {"file://host/x", false, ""},
        {"/home/ann", false, ""},
        {"http://x/", false, ""},
    };
    for (const Case& c : arrCases) {
        std::string sPath;
        EXPECT_EQ(zu::PathFromFileUri(c.pszUri, sPath), c.bOk) << c.pszUri;
        // The path is compared only after success; what a failed call leaves in it is not part of
        // the test.
        if (c.bOk) {
            EXPECT_EQ(sPath, c.pszPath);
        }
    }
}
