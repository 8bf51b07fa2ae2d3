// The readable text of a manual page written in roff (man or mdoc macros): the words a reader sees, without
// the requests, macro names, font changes and other escapes. Not a formatter: lines stay as written, a
// heading macro's arguments become the heading's line, and the definitions (.de, .ig) are dropped.
#include "base/extract/ZuExtractDetail.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zu::extract_detail {

namespace {

// The named characters that appear in manual pages, as text; any other is dropped.
struct CNamedChar
{
    const char* pszName;
    const char* pszText;
};
constexpr CNamedChar kNamedChars[] = {
    {"em", "\u2014"}, {"en", "\u2013"}, {"hy", "-"},      {"mi", "-"},      {"bu", "\u2022"}, {"aq", "'"},
    {"dq", "\""},     {"lq", "\u201C"}, {"rq", "\u201D"}, {"oq", "\u2018"}, {"cq", "\u2019"}, {"co", "\u00A9"},
    {"rg", "\u00AE"}, {"tm", "\u2122"}, {"de", "\u00B0"}, {"ga", "`"},      {"aa", "\u00B4"}, {"ti", "~"},
    {"ha", "^"},      {"rs", "\\"},     {"sl", "/"},      {"ba", "|"},      {"or", "|"},      {"pl", "+"},
    {"eq", "="},      {"lt", "<"},      {"gt", ">"},      {"<=", "\u2264"}, {">=", "\u2265"}, {"->", "\u2192"},
    {"<-", "\u2190"}, {"mu", "\u00D7"}, {"di", "\u00F7"}, {"+-", "\u00B1"}, {"fm", "\u2032"}, {"sq", "\u25A1"},
    {"ss", "\u00DF"}, {"ae", "\u00E6"}, {"o/", "\u00F8"}, {":a", "\u00E4"}, {":o", "\u00F6"}, {":u", "\u00FC"},
    {":A", "\u00C4"}, {":O", "\u00D6"}, {":U", "\u00DC"}, {"'e", "\u00E9"}, {"`e", "\u00E8"}, {"'a", "\u00E1"},
};

// The predefined strings of the man and mdoc macros that stand for text.
constexpr CNamedChar kStrings[] = {{"R", "\u00AE"}, {"Tm", "\u2122"}, {"lq", "\u201C"}, {"rq", "\u201D"},
                                   {"aq", "'"},     {"dq", "\""},     {"Lq", "\u201C"}, {"Rq", "\u201D"}};

const char* Lookup(std::string_view sName, const CNamedChar* pTable, size_t nCount)
{
    for (size_t i = 0; i < nCount; ++i) {
        if (sName == pTable[i].pszName) {
            return pTable[i].pszText;
        }
    }
    return nullptr;
}

// A name after an escape: "(xx", "[name]" or one character. Advances i past it.
std::string_view EscapeName(std::string_view s, size_t& i)
{
    if (i >= s.size()) {
        return {};
    }
    if (s[i] == '(') {
        std::string_view sName = s.substr(i + 1, 2);
        i = std::min(s.size(), i + 3);
        return sName;
    }
    if (s[i] == '[') {
        size_t nEnd = s.find(']', i + 1);
        if (nEnd == std::string_view::npos) {
            nEnd = s.size();
        }
        std::string_view sName = s.substr(i + 1, nEnd - i - 1);
        i = std::min(s.size(), nEnd + 1);
        return sName;
    }
    return s.substr(i++, 1);
}

// Skips a delimited argument ('...' or any delimiter character) after an escape such as \w or \h.
void SkipDelimited(std::string_view s, size_t& i)
{
    if (i >= s.size()) {
        return;
    }
    const char cDelim = s[i];
    size_t nEnd = s.find(cDelim, i + 1);
    i = nEnd == std::string_view::npos ? s.size() : nEnd + 1;
}

// Appends one line of text with its escapes resolved to sOut.
void AppendUnescaped(std::string_view s, std::string& sOut)
{
    for (size_t i = 0; i < s.size();) {
        const size_t nEscape = s.find('\\', i);
        if (nEscape != i) {
            // The characters up to the next escape stand for themselves.
            sOut.append(s.substr(i, nEscape == std::string_view::npos ? std::string_view::npos : nEscape - i));
            if (nEscape == std::string_view::npos) {
                break;
            }
            i = nEscape;
        }
        if (++i >= s.size()) {
            break;
        }
        const char e = s[i++];
        switch (e) {
        case '"':
        case '#':
            return; // a comment to the end of the line
        case 'e':
        case '\\':
            sOut.push_back('\\');
            break;
        case '-':
            sOut.push_back('-');
            break;
        case ' ':
        case '0':
        case '~':
            sOut.push_back(' ');
            break;
        case '(':
        case '[': {
            --i;
            std::string_view sName = EscapeName(s, i);
            if (sName.size() > 1 && sName.size() <= 7 && sName[0] == 'u' &&
                sName.find_first_not_of("0123456789ABCDEFabcdef", 1) == std::string_view::npos) {
                // \[u00E9]: a character by its code point; one that is none is dropped.
                const unsigned long cp = std::strtoul(std::string(sName.substr(1)).c_str(), nullptr, 16);
                if (cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) {
                    AppendUtf8(sOut, static_cast<char32_t>(cp));
                }
            } else if (const char* psz = Lookup(sName, kNamedChars, std::size(kNamedChars))) {
                sOut += psz;
            }
            break;
        }
        case '*': {
            std::string_view sName = EscapeName(s, i);
            if (const char* psz = Lookup(sName, kStrings, std::size(kStrings))) {
                sOut += psz;
            }
            break;
        }
        case 'f': // font
        case 'F': // font family
        case 'n': // number register
        case 'g': // register format
        case 'k': // mark
        case 'm': // colour
        case 'M': // fill colour
        case 'V': // environment
        case 'Y':
            if (i < s.size() && s[i] == '+' && e == 'n') {
                ++i;
            }
            EscapeName(s, i);
            break;
        case 's': // size: \sN, \s+N, \s(NN, \s[N]
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
                ++i;
            }
            if (i < s.size() && (s[i] == '(' || s[i] == '[')) {
                EscapeName(s, i);
            } else {
                while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
                    ++i;
                }
            }
            break;
        case 'w': // width of a text: the text is not shown
        case 'h': // horizontal move
        case 'v': // vertical move
        case 'o': // overstrike
        case 'b': // bracket
        case 'l': // line
        case 'L':
        case 'D': // drawing
        case 'X': // device control
        case 'x':
        case 'Z':
        case 'R':
        case 'S':
        case 'A':
        case 'B':
        case 'N':
            SkipDelimited(s, i);
            break;
        case 'c':
            return; // continued on the next line; the line break stands as a word break
        default:
            // \& \| \^ \% \: \) \/ \, \t \a \{ \} and the like stand for nothing that a reader sees; an
            // escaped character otherwise stands for itself.
            if (std::strchr("&|^%:)/,tadpru{}!?", e) == nullptr) {
                sOut.push_back(e);
            }
            break;
        }
    }
}

// A request line without its comment (from an unescaped \" or \# on).
std::string_view WithoutComment(std::string_view s)
{
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] == '\\') {
            if (s[i + 1] == '"' || s[i + 1] == '#') {
                return s.substr(0, i);
            }
            ++i; // an escaped character, a backslash among them
        }
    }
    return s;
}

// The arguments of a macro line, quoted arguments kept together, without the quotes.
void SplitArgs(std::string_view s, std::vector<std::string_view>& arr)
{
    arr.clear();
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) {
            ++i;
        }
        if (i >= s.size()) {
            break;
        }
        if (s[i] == '"') {
            size_t nEnd = s.find('"', i + 1);
            if (nEnd == std::string_view::npos) {
                nEnd = s.size();
            }
            arr.push_back(s.substr(i + 1, nEnd - i - 1));
            i = nEnd + 1;
        } else {
            size_t nEnd = i;
            while (nEnd < s.size() && s[nEnd] != ' ' && s[nEnd] != '\t') {
                ++nEnd;
            }
            arr.push_back(s.substr(i, nEnd - i));
            i = nEnd;
        }
    }
}

// True for an mdoc macro name inside a macro line ("Fl", "Ar", "Oo" ...): it is markup, not a word.
bool IsMdocCallable(std::string_view s)
{
    return s.size() == 2 && s[0] >= 'A' && s[0] <= 'Z' && s[1] >= 'a' && s[1] <= 'z';
}

// The macros whose arguments are text that the page shows (man and mdoc); every other request is dropped
// with its arguments. Every such name has one or two characters.
bool ShowsArguments(std::string_view sMacro)
{
    if (sMacro.size() == 1) {
        return sMacro[0] == 'B' || sMacro[0] == 'I';
    }
    if (sMacro.size() != 2) {
        return false;
    }
    auto fnIs = [&](const char* psz) { return sMacro[0] == psz[0] && sMacro[1] == psz[1]; };
    if (IsMdocCallable(sMacro)) {
        // mdoc's inline macros, not those that set up the page, lists and displays.
        for (const char* psz : {"Dd", "Dt", "Os", "Bl", "El", "Bd", "Ed", "Pp", "Lp"}) {
            if (fnIs(psz)) {
                return false;
            }
        }
        return true;
    }
    for (const char* psz :
         {"SH", "SS", "BI", "IB", "BR", "RB", "IR", "RI", "SM", "SB", "TP", "IP", "UR", "MT", "OP", "TH"}) {
        if (fnIs(psz)) {
            return true;
        }
    }
    return false;
}

// True when sText holds one of tbl's cell brackets "T{" or "T}" from nFrom on.
bool HasCellBracket(const std::string& sText, size_t nFrom)
{
    for (size_t nPos = sText.find('T', nFrom); nPos != std::string::npos && nPos + 1 < sText.size();
         nPos = sText.find('T', nPos + 1)) {
        if (sText[nPos + 1] == '{' || sText[nPos + 1] == '}') {
            return true;
        }
    }
    return false;
}

} // namespace

bool LooksLikeRoff(std::string_view sHead)
{
    // The first lines that are not blank: a comment or one of the requests that open a manual page.
    size_t i = 0;
    for (int nLine = 0; nLine < 8 && i < sHead.size(); ++nLine) {
        size_t nEnd = sHead.find('\n', i);
        std::string_view sLine = sHead.substr(i, nEnd == std::string_view::npos ? std::string_view::npos : nEnd - i);
        i = nEnd == std::string_view::npos ? sHead.size() : nEnd + 1;
        if (sLine.empty()) {
            continue;
        }
        for (const char* psz : {".\\\"", "'\\\"", ".TH ", ".Dd ", ".Dd\t", ".so ", ".de ", ".\\\\\"", ".ds ", ".nr ",
                                ".ig", ".if ", ".ie "}) {
            if (sLine.starts_with(psz)) {
                return sLine.starts_with(".TH ") || sLine.starts_with(".Dd") || sLine.starts_with(".so ") ||
                       sHead.find("\n.TH ") != std::string_view::npos ||
                       sHead.find("\n.Dd") != std::string_view::npos || sHead.find("\n.SH ") != std::string_view::npos;
            }
        }
        return false;
    }
    return false;
}

std::string RoffToText(std::string_view sRoff)
{
    std::string sOut;
    sOut.reserve(sRoff.size());
    std::vector<std::string_view> arrArgs;
    std::string sSkipUntil;    // inside a definition: the start of the line that ends it
    bool bTableFormat = false; // inside .TS before the format's last line (ending in '.')
    size_t i = 0;
    while (i < sRoff.size()) {
        size_t nEnd = sRoff.find('\n', i);
        std::string_view sLine = sRoff.substr(i, nEnd == std::string_view::npos ? std::string_view::npos : nEnd - i);
        i = nEnd == std::string_view::npos ? sRoff.size() : nEnd + 1;
        if (!sSkipUntil.empty()) {
            if (sLine.starts_with(sSkipUntil)) {
                sSkipUntil.clear();
            }
            continue;
        }
        if (bTableFormat) {
            bTableFormat = !(sLine.ends_with('.') || sLine.ends_with(".\r"));
            continue;
        }
        if (sLine.empty() || (sLine[0] != '.' && sLine[0] != '\'')) {
            // Text; tbl's cell brackets stand for nothing.
            if (sLine == "T{" || sLine == "T}") {
                continue;
            }
            const size_t nStart = sOut.size();
            AppendUnescaped(sLine, sOut);
            if (HasCellBracket(sOut, nStart)) {
                for (size_t nPos; (nPos = sOut.find("T{", nStart)) != std::string::npos ||
                                  (nPos = sOut.find("T}", nStart)) != std::string::npos;) {
                    sOut.erase(nPos, 2);
                }
            }
            sOut.push_back('\n');
            continue;
        }
        // A request or macro: its name, then its arguments.
        sLine = WithoutComment(sLine);
        size_t nName = 1;
        while (nName < sLine.size() && (sLine[nName] == ' ' || sLine[nName] == '\t')) {
            ++nName;
        }
        size_t nNameEnd = nName;
        while (nNameEnd < sLine.size() && sLine[nNameEnd] != ' ' && sLine[nNameEnd] != '\t') {
            ++nNameEnd;
        }
        const std::string_view sMacro = sLine.substr(nName, nNameEnd - nName);
        if (sMacro.starts_with("\\\"") || sMacro.empty()) {
            continue; // a comment, or an empty request
        }
        if (sMacro == "de" || sMacro == "de1" || sMacro == "am" || sMacro == "ig") {
            std::vector<std::string_view> arr;
            SplitArgs(sLine.substr(nNameEnd), arr);
            // ".de NAME END" ends at ".END"; without an end name at "..".
            const size_t nEndArg = sMacro == "ig" ? 0 : 1;
            sSkipUntil = "." + std::string(arr.size() > nEndArg ? arr[nEndArg] : ".");
            continue;
        }
        if (sMacro == "TS") {
            bTableFormat = true;
            continue;
        }
        if (sMacro == "so") {
            // A page that only points to another: the name of that page is its text.
            SplitArgs(sLine.substr(nNameEnd), arrArgs);
            if (!arrArgs.empty()) {
                sOut += std::string(arrArgs[0]);
                sOut.push_back('\n');
            }
            continue;
        }
        if (!ShowsArguments(sMacro)) {
            continue;
        }
        SplitArgs(sLine.substr(nNameEnd), arrArgs);
        std::string sText;
        const bool bMdoc = IsMdocCallable(sMacro);
        if (sMacro == "TH") {
            arrArgs.resize(std::min<size_t>(arrArgs.size(), 1)); // the title; the section and dates are not text
        } else if (sMacro == "IP" || sMacro == "TP") {
            arrArgs.resize(std::min<size_t>(arrArgs.size(), sMacro == "IP" ? 1 : 0)); // the tag; the indent is a number
        }
        bool bFlag = sMacro == "Fl"; // mdoc's flag macro: its argument is an option, "-" first
        for (size_t a = 0; a < arrArgs.size(); ++a) {
            if (bMdoc && IsMdocCallable(arrArgs[a])) {
                bFlag = arrArgs[a] == "Fl";
                continue;
            }
            if (!sText.empty()) {
                // The alternating-font macros join their arguments without a blank.
                const bool bJoin = sMacro.size() == 2 && std::strchr("BIR", sMacro[0]) && std::strchr("BIR", sMacro[1]);
                if (!bJoin) {
                    sText.push_back(' ');
                }
            }
            if (bFlag) {
                sText.push_back('-');
            }
            AppendUnescaped(arrArgs[a], sText);
            bFlag = false;
        }
        if (!sText.empty()) {
            sOut += sText;
            sOut.push_back('\n');
        }
    }
    return sOut;
}

} // namespace zu::extract_detail
