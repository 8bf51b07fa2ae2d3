// The argument reader's prefix rule and the option names it knows.
#include "base/util/MComLineArg.h"

#include <algorithm>
#include <cctype>

namespace {

// Every option name of the program's command line, including the test and self-test switches and the
// help request "?".
constexpr const char* kOptionNames[] = {
    "ExitNow",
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
    "RebuildIndex",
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
    "?",
};

// Walks both texts in step and accepts only when both end together, so that neither may be a mere
// prefix of the other: "Search" against "SearchFile" stops at i = 6, where b still holds 'F', and
// gives false.
bool EqualsNoCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        // The casts matter: tolower is undefined for a negative char, which a UTF-8 byte becomes
        // where char is signed.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return i == a.size() && !b[i];
}

} // namespace

MComLineArg::MComLineArg(int argc, const char* const* argv)
{
    // Starts at 1 to leave out the executable. A null entry is kept as "", so that the arguments
    // after it keep their index.
    for (int i = 1; i < argc; ++i)
        m_arrArgs.emplace_back(argv[i] ? argv[i] : "");
}

MComLineArg::MComLineArg(std::vector<std::string> arrArgs) : m_arrArgs(std::move(arrArgs)) {}

bool MComLineArg::IsOptionName(const std::string& sName)
{
    return std::any_of(std::begin(kOptionNames), std::end(kOptionNames),
                       [&](const char* psz) { return EqualsNoCase(sName, psz); });
}

std::string MComLineArg::Normalise(const std::string& sArg)
{
    // The quotes go first, so that a prefix inside them is seen. A lone '"' is too short for a
    // pair and stays.
    std::string s = sArg;
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
    // Blanks around an option are not part of it (the option parser trims them too).
    const size_t nFirst = s.find_first_not_of(" \t");
    if (nFirst == std::string::npos)
        return s;
    const std::string sTrimmed = s.substr(nFirst, s.find_last_not_of(" \t") - nFirst + 1);
    // "--" is tested before "-": with one character removed, "--Search" would leave "-Search",
    // which is not in the table.
    size_t nPrefix = 0;
    if (sTrimmed.compare(0, 2, "--") == 0)
        nPrefix = 2;
    else if (sTrimmed[0] == '/' || sTrimmed[0] == '\\' || sTrimmed[0] == '-')
        nPrefix = 1;
    if (nPrefix == 0)
        return s;
    // The name is looked up without its value, but the value is returned with it: "/Search:abc"
    // gives sRest "Search:abc" and sName "Search". Without ':' or '=' the whole rest is the name.
    const std::string sRest = sTrimmed.substr(nPrefix);
    const std::string sName = sRest.substr(0, sRest.find_first_of(":="));
    // An argument that is no option comes back as s, without its quotes but with its outer blanks,
    // which may belong to a path.
    return IsOptionName(sName) ? sRest : s;
}

bool MComLineArg::Get(int i, std::string& sOut) const
{
    if (i < 0 || i >= Count()) {
        sOut.clear();
        return false;
    }
    sOut = Normalise(m_arrArgs[size_t(i)]);
    return true;
}

std::string MComLineArg::GetOrigComLine() const
{
    if (m_arrArgs.empty())
        return {};
    std::string s = "/";
    for (size_t i = 0; i < m_arrArgs.size(); ++i) {
        if (i)
            s += ' ';
        const std::string& sArg = m_arrArgs[i];
        // An argument that already stands in quotes gets no second pair.
        const bool bQuote = sArg.find_first_of(" \t") != std::string::npos &&
                            !(sArg.size() >= 2 && sArg.front() == '"' && sArg.back() == '"');
        s += bQuote ? "\"" + sArg + "\"" : sArg;
    }
    return s;
}
