// The Linux fixture tree of the query-engine test matrix.
#include "diag/MatrixFixture.h"

#include "base/text/ZuText.h"
#include "platform/ZuPaths.h"
#include "support/TempHome.h"

#include <fstream>

namespace zu::test {

namespace {

// A text of content words in HTML, which the indexer reads as text.
std::string Html(const std::string& sWords)
{
    return "<html><body><p>" + sWords + "</p></body></html>\n";
}

// An XML file larger than the 1024 KB that the indexer reads of an XML file: indexed by name only and
// tagged as too big.
std::string BigXml()
{
    std::string s = "<dump>\n";
    // 1100 * 1024 is 1,126,400 bytes, 76 KB over the limit. The size is tested before each row is
    // added, so the text ends less than one row past that mark, plus the closing tag.
    while (s.size() < 1100 * 1024) {
        s += "<row>filler filler filler filler filler filler filler filler</row>\n";
    }
    return s + "</dump>\n";
}

} // namespace

// The paths in Files() and Config() are appended to the root directly, so it has to end in a
// slash.
MatrixFixture::MatrixFixture(std::string sRoot) : m_sRoot(zu::WithSlash(sRoot)) {}

// The list is built on the first call and kept until the program ends, so the reference stays
// valid and the large XML text is made once. Paths are relative to the root, with one top-level
// folder standing for each drive. Words, file names and folders all bear on the expected counts,
// so a change here needs a matching look at the rows file.
const std::vector<MatrixFixture::File>& MatrixFixture::Files()
{
    // The numbers in the comments are the ones data/MatrixFixtureRows.conf uses to explain each count.
    static const std::vector<File> s_arr = {
        // D:\ with the source tree D:\Work\VelbroSource\.
        {"D/Work/VelbroSource/core/strings.cpp", "cstring format return int\n"},         // 1
        {"D/Work/VelbroSource/core/buffer.h", "cstring void assert mutex\n"},            // 2
        {"D/Work/VelbroSource/core/parser.h", "cstring double return\n"},                // 3
        {"D/Work/VelbroSource/core/main.cpp", "cstring format int float return void\n"}, // 4
        {"D/Work/VelbroSource/core/config.h", "path error int\n"},                       // 5
        {"D/Work/VelbroSource/core/registry.cpp", "singleton cstring return\n"},         // 6
        {"D/Work/VelbroSource/ui/widgets.cpp", "gui cstring int return doubles\n"},      // 7
        {"D/Work/VelbroSource/ui/test_main.cpp", "assert return cstrings\n"},            // 8
        {"D/Work/VelbroSource/ui/dialog.cs", "cstring float user\n"},                    // 9
        {"D/Work/VelbroSource/ui/view.hpp", "cstring format\n"},                         // 10
        {"D/Work/VelbroSource/tools/build.py", "error return path\n"},                   // 11
        {"D/Work/VelbroSource/tools/unittest.py", "assert error exception\n"},           // 12
        {"D/Work/VelbroSource/tools/appconfig.ini", "path format\n"},                    // 13
        {"D/Work/VelbroSource/tools/project.cmake", "error\n"},                          // 14
        {"D/Work/VelbroSource/notes.txt", "returns floating\n"},                         // 15
        {"D/Backup/archive.log", "error exception format\n"},                            // 16
        // C:\ with C:\Users\, the program's data folder five levels down, and a user with an apostrophe.
        {"C/Windows/setup.log", "error exception\n"},                                // 17
        {"C/Windows/release.txt", "error fantastic\n"},                              // 18
        {"C/Users/ann/Documents/changelog.txt", "error return fantastical\n"},       // 19
        {"C/Users/ann/Documents/readme.txt", "fancy fantastic\n"},                   // 20
        {"C/Users/ann/Documents/error-codes.wsdl", "not read: an unknown type\n"},   // 21 ("error" by name)
        {"C/Users/ann/Documents/empty_notes.txt", ""},                               // 22 (#NoData)
        {"C/Users/ann/AppData/Local/Velbrosoft/zu.log", "error exception format\n"}, // 23
        {"C/Users/ann/AppData/Local/Velbrosoft/settings.json", "gui path\n"},        // 24
        {"C/Users/o'brien/letter.txt", "error user\n"},                              // 25
        {"C/Users/o'brien/it's here.txt", "double\n"},                               // 26
        {"C/Data/big_dump.xml", BigXml()},                                           // 27 (#TooBig)
        {"C/Data/layout.xml", "<layout><item>widget</item></layout>\n"},             // 28
        // Z:\ with a staging folder of SQL scripts and a share; Y:\ with a staging folder of HTML files.
        {"Z/Staging/Sql/schema.sql", "select insert return\n"}, // 29
        {"Z/Staging/Sql/cleanup.sql", "select return\n"},       // 30
        {"Z/Share/report.txt", "error exception\n"},            // 31
        {"Z/Share/data.json", "gui user\n"},                    // 32
        {"Y/Staging/Html/header.html", Html("user gui")},       // 33
        {"Y/Staging/Html/footer.html", Html("user")},           // 34
        {"Y/Staging/Html/home.html", Html("user")},             // 35
        {"Y/readme.html", Html("fancy")},                       // 36
    };
    return s_arr;
}

// Writes the files in list order and stops at the first one that fails, leaving those already
// written in place.
bool MatrixFixture::Build() const
{
    for (const File& f : Files()) {
        if (!WriteFile(m_sRoot + f.sPath, f.sText)) {
            return false;
        }
    }
    return true;
}

// Points the folder settings at the tree that Build() writes. The paths repeat folder names from
// Files() and nothing compares the two, so a folder renamed there must be renamed here as well;
// otherwise its setting names a place without files.
CQueryTestConfig MatrixFixture::Config() const
{
    using R = CQueryTestConfig;
    CQueryTestConfig config;
    config.SetFolder(R::kDriveC, m_sRoot + "C/");
    config.SetFolder(R::kDriveD, m_sRoot + "D/");
    config.SetFolder(R::kUsersC, m_sRoot + "C/Users/");
    config.SetFolder(R::kDriveZ, m_sRoot + "Z/");
    config.SetFolder(R::kDriveY, m_sRoot + "Y/");
    config.SetFolder(R::kSourceTreePath, m_sRoot + "D/Work/VelbroSource/");
    config.SetFolder(R::kMakerDataPath, m_sRoot + "C/Users/ann/AppData/Local/Velbrosoft/");
    config.SetFolder(R::kApostropheUserPath, m_sRoot + "C/Users/o'brien/");
    config.SetFolder(R::kStagingPathZ, m_sRoot + "Z/Staging/Sql/");
    config.SetFolder(R::kShareFolderZ, m_sRoot + "Z/Share/");
    config.SetFolder(R::kStagingPathY, m_sRoot + "Y/Staging/Html/");
    return config;
}

// Combines the fixture's folders with the expected rows and saves them as one configuration. On a
// false return from the checks nothing has been written.
bool MatrixFixture::WriteConfig(const std::string& sConfPath, const std::string& sExpectedFile) const
{
    // The folders are set before Load() because the rows are read on top of them.
    CQueryTestConfig config = Config();
    std::string sWarnings;
    // A warning counts as a failure even if Load() succeeds, so a row that was read with a
    // complaint cannot slip into the written file.
    if (!config.Load(sExpectedFile, &sWarnings) || !sWarnings.empty()) {
        return false;
    }
    // The expected file holds only "rows." lines; the folders stay the fixture's.
    return WriteFile(sConfPath, config.ToText());
}

// Lists the words of the root path that would collide with the fixture's content words, separated
// by ", "; an empty result means the root can be used. Every fixture file lies below the root, so
// a clashing word there could add hits to all 36 files and upset the expected counts.
std::string MatrixFixture::RootWordClash() const
{
    // These clash as whole words: "format" in the root counts, "formats" does not.
    static const char* const s_arrWords[] = {"return", "cstring",   "format",    "int",    "void",      "double",
                                             "float",  "fantastic", "assert",    "error",  "exception", "path",
                                             "gui",    "mutex",     "singleton", "select", "insert",    "user"};
    // These clash with any word that begins with them: "returned" is caught by "retur", though it
    // equals no entry in the list above, and "fancy" is caught by "fan".
    static const char* const s_arrPrefixes[] = {"cstrin", "doubl", "floa", "retur", "fantast", "fan"};
    std::vector<zu::IndexWord> arrWords;
    // The comparisons below are exact and both lists are lower case, so the check relies on the
    // keys being lower case too.
    zu::BreakIndexWords(m_sRoot, arrWords);
    std::string sClash;
    for (const zu::IndexWord& w : arrWords) {
        bool bClash = false;
        for (const char* psz : s_arrWords) {
            bClash = bClash || w.sKey == psz;
        }
        for (const char* psz : s_arrPrefixes) {
            // Limiting rfind to position 0 makes this a starts-with test that does not search the
            // rest of the word.
            bClash = bClash || w.sKey.rfind(psz, 0) == 0;
        }
        if (bClash) {
            // The separator goes before every word but the first: "path" and "user" give "path,
            // user".
            sClash += (sClash.empty() ? "" : ", ") + w.sKey;
        }
    }
    return sClash;
}

} // namespace zu::test
