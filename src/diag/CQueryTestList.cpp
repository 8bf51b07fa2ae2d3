// The built-in query tests.
#include "diag/CQueryTestList.h"

#include "diag/ZuQueryTestProfile.h"

#include <strings.h>

namespace {

using R = CQueryTestConfig;
// S and O are both true and N is false, so the compiler cannot tell them apart. What counts is the
// column: the first mark of an entry fills bSmoke, the second bOptimize. An entry marked N, O is
// in the optimisation selection but not in the smoke one.
constexpr bool S = true;  // smoke
constexpr bool O = true;  // optimise
constexpr bool N = false; // not in the selection

// The order of the rows is the run order, and nNumber repeats it, so a new row needs both its
// place and its number. Names must stay unique without regard to case, since Find stops at the
// first match. They are also keys elsewhere: GetTestCategory and GetTestIntent read their
// prefixes, and PlanGuardTable names ten of them in full, so renaming a row can change its
// category, its intent or its expected plan. Entry 61, for example, searches "error" in "*.txt"
// under the kDriveC folder, up to 5000 rows, and belongs to both selections.
const std::vector<CQueryTestEntry> s_arrEntries = {
    {1, "Med-1word-common", "return", "", R::kNone, 1000, S, O, false},
    {2, "Med-1word-medium", "cstring", "", R::kNone, 1000, N, N, false},
    {3, "Med-2word", "cstring format", "", R::kNone, 1000, S, O, false},
    {4, "Med-3word", "cstring format int", "", R::kNone, 1000, N, O, false},
    {5, "Med-omit", "cstring -void", "", R::kNone, 1000, S, O, false},
    {6, "Med-omit-NOT", "cstring NOT void", "", R::kNone, 1000, S, O, false},
    {7, "Med-weighted", "cstring^5 int", "", R::kNone, 1000, N, O, false},
    {8, "Op-cstring", "cstring", "", R::kNone, 5000, S, O, false},
    {9, "Op-cstrin-star", "cstrin*", "", R::kNone, 5000, S, O, false},
    {10, "Op-cstrin-q", "cstrin?", "", R::kNone, 5000, S, O, false},
    {11, "Op-cstring-caret", "cstring^5", "", R::kNone, 5000, S, O, false},
    {12, "Op-cstring-omit", "cstring -void", "", R::kNone, 5000, S, O, false},
    {13, "Op-double", "double", "", R::kNone, 5000, S, O, false},
    {14, "Op-doubl-star", "doubl*", "", R::kNone, 5000, S, O, false},
    {15, "Op-float", "float", "", R::kNone, 5000, S, O, false},
    {16, "Op-floa-star", "floa*", "", R::kNone, 5000, S, O, false},
    {17, "Op-return", "return", "", R::kNone, 5000, S, O, false},
    {18, "Op-retur-star", "retur*", "", R::kNone, 5000, S, O, false},
    {19, "Op-retur-q", "retur?", "", R::kNone, 5000, S, O, false},
    {20, "Op-fantastic", "fantastic", "", R::kNone, 5000, S, O, false},
    {21, "Op-fantast-star", "fantast*", "", R::kNone, 5000, S, O, false},
    {22, "Op-fan-star", "fan*", "", R::kNone, 5000, S, O, false},
    {23, "Lrg-1word-common", "return", "", R::kNone, 5000, N, N, false},
    {24, "Lrg-1word-medium", "cstring", "", R::kNone, 5000, N, N, false},
    {25, "Lrg-2word", "cstring format", "", R::kNone, 5000, N, N, false},
    {26, "Ext-cpp", "", "*.cpp", R::kNone, 5000, S, O, false},
    {27, "Ext-h", "", "*.h", R::kNone, 5000, N, N, false},
    {28, "Ext-txt", "", "*.txt", R::kNone, 5000, N, O, false},
    {29, "Ext-log", "", "*.log", R::kNone, 5000, N, N, false},
    {30, "Ext-xml", "", "*.xml", R::kNone, 5000, N, N, false},
    {31, "Ext-json", "", "*.json", R::kNone, 5000, N, N, false},
    {32, "Ext-cs", "", "*.cs", R::kNone, 5000, N, N, false},
    {33, "Ext-py", "", "*.py", R::kNone, 5000, N, O, false},
    {34, "Glob-e.txt", "", "*e.txt", R::kNone, 5000, N, N, false},
    {35, "Glob-s.cpp", "", "*s.cpp", R::kNone, 5000, N, N, false},
    {36, "Glob-config", "", "*config*", R::kNone, 5000, N, N, false},
    {37, "Glob-test", "", "*test*", R::kNone, 5000, N, N, false},
    {38, "Glob-.ini", "", "*.ini", R::kNone, 5000, N, N, false},
    {39, "Glob-er.h", "", "*er.h", R::kNone, 5000, N, N, false},
    {40, "Glob-main.cpp", "", "*main.cpp", R::kNone, 5000, N, N, false},
    {41, "Glob-log.txt", "", "*log.txt", R::kNone, 5000, S, O, false},
    {42, "ExtList+Glob-er.h", "", "*er.h", R::kNone, 5000, N, O, true},
    {43, "ExtList+Glob-s.cpp", "", "*s.cpp", R::kNone, 5000, N, N, true},
    {44, "W+Ext-cpp", "cstring", "*.cpp", R::kNone, 5000, S, O, false},
    {45, "W+Ext-h", "assert", "*.h", R::kNone, 5000, N, N, false},
    {46, "W+Ext-txt", "error", "*.txt", R::kNone, 5000, N, O, false},
    {47, "W+Ext-log", "error", "*.log", R::kNone, 5000, N, O, false},
    {48, "W+Glob-e.txt", "error", "*e.txt", R::kNone, 5000, N, O, false},
    {49, "W+Glob-config", "path", "*config*", R::kNone, 5000, S, O, false},
    {50, "Path-C", "", "", R::kDriveC, 5000, N, N, false},
    {51, "Path-D", "", "", R::kDriveD, 5000, N, N, false},
    {52, "Path-src", "", "", R::kSourceTreePath, 5000, N, N, false},
    {53, "Path-Users", "", "", R::kUsersC, 5000, N, N, false},
    {54, "W+Path-C", "return", "", R::kDriveC, 5000, N, O, false},
    {55, "W+Path-D", "return", "", R::kDriveD, 5000, N, O, false},
    {56, "W+Path-src", "cstring", "", R::kSourceTreePath, 5000, S, O, false},
    {57, "W+Path-Users", "error", "", R::kUsersC, 5000, N, O, false},
    {58, "W+Path-2word", "cstring format", "", R::kSourceTreePath, 5000, N, N, false},
    {59, "W+P+Ext-cpp", "cstring", "*.cpp", R::kSourceTreePath, 5000, S, O, false},
    {60, "W+P+Ext-h", "assert", "*.h", R::kSourceTreePath, 5000, N, N, false},
    {61, "W+P+Ext-txt", "error", "*.txt", R::kDriveC, 5000, S, O, false},
    {62, "W+P+Ext-json-Z", "gui", "*.json", R::kDriveZ, 5000, N, N, false},
    {63, "XL-1word-common", "return", "", R::kNone, 10000, N, N, false},
    {64, "XL-1word-medium", "cstring", "", R::kNone, 10000, N, N, false},
    {65, "XL-2word", "cstring format", "", R::kNone, 10000, N, N, false},
    {66, "XL-ext-cpp", "", "*.cpp", R::kNone, 10000, N, N, false},
    {67, "XL-ext-txt", "", "*.txt", R::kNone, 10000, N, N, false},
    {68, "XL-glob-e.txt", "", "*e.txt", R::kNone, 10000, N, N, false},
    {69, "RW-4word-cpp-src", "cstring int float return", "*.cpp", R::kSourceTreePath, 5000, N, N, false},
    {70, "RW-sql-Z-Staging", "select insert return", "*.sql", R::kStagingPathZ, 5000, N, O, false},
    {71, "RW-2word-Z-Share", "error exception", "", R::kShareFolderZ, 5000, N, N, false},
    {72, "RW-rhtml-Y-Staging", "user", "*r.html", R::kStagingPathY, 5000, N, N, false},
    {73, "RW-mehtml-Y", "", "*me.html", R::kDriveY, 5000, N, N, false},
    {74, "RW-read-star", "", "read*", R::kNone, 5000, N, N, false},
    {75, "P3-rareW+ext-h", "mutex", "*.h", R::kNone, 5000, N, O, false},
    {76, "P3-rareW+ext-cpp", "singleton", "*.cpp", R::kNone, 5000, N, O, false},
    {77, "P3-commW+rareExt", "error", "*.cmake", R::kNone, 5000, N, O, false},
    {78, "P3-commW+rareExt2", "error", "*.wsdl", R::kNone, 5000, N, N, false},
    {79, "P3-2w+ext", "error exception", "*.log", R::kNone, 5000, N, O, false},
    {80, "P4-err+config", "error", "*config*", R::kNone, 5000, S, O, false},
    {81, "P4-ret+test", "return", "*test*", R::kNone, 5000, S, O, false},
    {82, "P2-deepPath", "error", "", R::kMakerDataPath, 5000, N, O, false},
    {83, "P2-3w+path", "error exception format", "", R::kDriveD, 5000, N, O, false},
    {84, "P3-omit+ext", "cstring -void", "*.cpp", R::kNone, 5000, S, O, false},
    {85, "P3-omit+ext-NOT", "cstring NOT void", "*.cpp", R::kNone, 5000, S, O, false},
    {86, "Triple-W+P+E", "error", "*.log", R::kUsersC, 5000, N, O, false},
    {87, "Tag-NoData", "#NoData", "", R::kNone, 5000, S, O, false},
    {88, "Tag-TooBig", "#TooBig", "", R::kNone, 5000, N, O, false},
    {89, "Tag-word+tag", "cstring #NoData", "", R::kNone, 5000, N, O, false},
    {90, "BUG006-quote-path", "error", "", R::kApostropheUserPath, 100, S, O, false},
    {91, "BUG006-quote-file", "", "it's*", R::kNone, 100, S, O, false},
};

} // namespace

// Hands out the table itself, not a copy. The vector is const and is not resized after it is
// built, so references and pointers into it stay valid until the program's static objects are
// destroyed. It is filled during static initialisation, so static initialisers in other source
// files must not rely on it being ready.
const std::vector<CQueryTestEntry>& CQueryTestList::Entries()
{
    return s_arrEntries;
}

// A linear search, which is enough for a table of this size. The pointer returned belongs to the
// table and must not be deleted.
const CQueryTestEntry* CQueryTestList::Find(const std::string& sName)
{
    for (const CQueryTestEntry& e : s_arrEntries) {
        // strcasecmp gives 0 for equal texts, so "med-2WORD" finds entry 3. The whole name has to
        // match: "Med" alone finds nothing.
        if (strcasecmp(e.pszName, sName.c_str()) == 0) {
            return &e;
        }
    }
    return nullptr;
}

// The dots are part of the entries, so a caller comparing extensions must keep the leading dot.
const std::vector<std::string>& CQueryTestList::SourceExtensions()
{
    // Built on the first call and kept from then on. The language makes this first build happen
    // once even when several threads arrive together.
    static const std::vector<std::string> s_arr = {".asm", ".c",   ".cc",  ".cpp", ".cs",  ".cxx", ".h",  ".hh",
                                                   ".hpp", ".hxx", ".inc", ".inl", ".mak", ".mk",  ".nsi"};
    return s_arr;
}

// Works by exclusion: just the smoke and optimisation profiles are restricted, and any other
// profile number selects everything.
bool CQueryTestList::IsInProfile(int nProfile, const std::string& sName)
{
    // This returns before the name is looked up, so for an unrestricted profile even a name that
    // is not in the table gives true. A new profile with a selection of its own has to be added to
    // this condition and to the choice at the end.
    if (nProfile != qtpSmokeCorrectness && nProfile != qtpOptimizeLoop) {
        return true;
    }
    const CQueryTestEntry* p = Find(sName);
    // In the two restricted profiles an unknown name is not selected.
    if (!p) {
        return false;
    }
    // Just two profile values can reach this line, so whatever is not smoke is the optimisation
    // profile.
    return nProfile == qtpSmokeCorrectness ? p->bSmoke : p->bOptimize;
}

// Collects the marked names by copying them, so the caller may change the result freely. Each
// smoke entry also carries the optimisation mark, which makes this list a subset of OptimizeNames.
std::vector<std::string> CQueryTestList::SmokeNames()
{
    std::vector<std::string> arr;
    for (const CQueryTestEntry& e : s_arrEntries) {
        if (e.bSmoke) {
            arr.push_back(e.pszName);
        }
    }
    return arr;
}

// Reads the bOptimize marks directly instead of asking IsInProfile, so the marks in the table are
// the one place to edit when the selection changes.
std::vector<std::string> CQueryTestList::OptimizeNames()
{
    std::vector<std::string> arr;
    for (const CQueryTestEntry& e : s_arrEntries) {
        if (e.bOptimize) {
            arr.push_back(e.pszName);
        }
    }
    return arr;
}

// Applies two conditions to each entry: the profile must select it, and an entry that needs the
// extension ids counts only when the caller has them. Entry 42 is in the optimisation selection
// and entry 43 is not, so that profile gives 54 with ids and 53 without. Smoke gives 33 either
// way, and an unrestricted profile gives 91 or 89.
int CQueryTestList::CountForProfile(int nProfile, bool bHaveExtIds)
{
    int n = 0;
    for (const CQueryTestEntry& e : s_arrEntries) {
        // The cheap flag test comes first, so IsInProfile, which searches the table again by name,
        // is skipped for entries already ruled out.
        if ((!e.bExtList || bHaveExtIds) && IsInProfile(nProfile, e.pszName)) {
            ++n;
        }
    }
    return n;
}
