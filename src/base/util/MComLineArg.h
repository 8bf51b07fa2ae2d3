// The argument reader: the process's arguments as the program's option parser sees them.
//
// The program's own launch lines write options as "/Option" (or "/Option:value"); on Linux "-Option" and
// "--Option" serve as well. Linux paths begin with '/', so a leading "/", "\", "-" or "--" is removed
// only when the rest, up to a ':' or '=', is one of the program's option names (compared without regard
// to ASCII case); every other argument, such as "/home/ann/Docs", comes back whole. Enclosing double
// quotes are removed from every argument.
//
// Threading: immutable after construction; any thread may read it.
#pragma once

#include <string>
#include <vector>

class MComLineArg
{
public:
    MComLineArg() = default;
    // From main's argc/argv; argv[0], the executable, is not an argument.
    MComLineArg(int argc, const char* const* argv);
    // From the arguments alone.
    explicit MComLineArg(std::vector<std::string> arrArgs);

    int Count() const { return int(m_arrArgs.size()); }

    // Argument i (from 0) by the rule above into sOut. False (sOut emptied) when i is out of range.
    bool Get(int i, std::string& sOut) const;

    // The unparsed command line: "" without arguments, else "/" followed by the arguments as given,
    // joined by one blank (an argument holding a blank in double quotes). A process started with the
    // single option "/Reindex" gives "//Reindex".
    std::string GetOrigComLine() const;

    // True when sName (without prefix and value) is one of the program's option names.
    static bool IsOptionName(const std::string& sName);
    // One argument by the rule above.
    static std::string Normalise(const std::string& sArg);

private:
    std::vector<std::string> m_arrArgs; // as given, without argv[0]
};
