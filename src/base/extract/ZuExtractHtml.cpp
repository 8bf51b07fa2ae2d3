// HTML to readable text for the Text-HTML loader (101) and for HTML mail bodies: the text inside <body>
// (the whole document without <head> when there is no body), tags stripped, character references decoded,
// script, style and template contents dropped, block elements on lines of their own and white space
// collapsed as a browser collapses it (kept inside <pre>). Also the charset that markup declares.
#include "base/extract/ZuExtractDetail.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zu::extract_detail {

namespace {

// Only A to Z change (adding 32 gives the small letter), so the bytes of a multi-byte UTF-8
// character pass through untouched and the result does not depend on the locale.
char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Tests single bytes. In UTF-8 text no byte of a multi-byte character is below 0x80, so none is
// mistaken for white space; U+00A0 is not counted here.
bool IsAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Serves both tag names and charset names: the colon admits prefixed tags such as "o:p", and the
// digits and '-' admit names such as "windows-1252".
bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == ':' || c == '.';
}

// Position of sNeedle (lower-case ASCII) in s at or after nFrom, without regard to ASCII case; npos if none.
size_t FindNoCase(std::string_view s, std::string_view sNeedle, size_t nFrom)
{
    if (sNeedle.empty() || s.size() < sNeedle.size()) {
        return std::string_view::npos;
    }
    for (size_t i = nFrom; i + sNeedle.size() <= s.size(); ++i) {
        size_t k = 0;
        // Only the text is folded, not the needle, so a needle with a capital letter would never
        // match.
        while (k < sNeedle.size() && LowerAscii(s[i + k]) == sNeedle[k]) {
            ++k;
        }
        if (k == sNeedle.size()) {
            return i;
        }
    }
    return std::string_view::npos;
}

// Position of the start tag "<name" (followed by a blank, '>' or '/') at or after nFrom; npos if none.
size_t FindTag(std::string_view s, std::string_view sLowerName, size_t nFrom)
{
    std::string sNeedle = "<";
    sNeedle += sLowerName;
    // A longer name that merely begins the same way, such as "<bodyguard" for "body", is passed
    // over and the search resumes one byte further on.
    for (size_t i = FindNoCase(s, sNeedle, nFrom); i != std::string_view::npos; i = FindNoCase(s, sNeedle, i + 1)) {
        size_t k = i + sNeedle.size();
        if (k >= s.size() || IsAsciiSpace(s[k]) || s[k] == '>' || s[k] == '/') {
            return i;
        }
    }
    return std::string_view::npos;
}

// End of the tag that starts at i (the position after its '>'), quotes respected; s.size() if it never ends.
size_t TagEnd(std::string_view s, size_t i)
{
    // The quote character now open, or 0. In <a title="x>y"> the first '>' lies inside quotes and
    // is skipped, and an apostrophe within double quotes does not close them.
    char cQuote = 0;
    for (size_t k = i + 1; k < s.size(); ++k) {
        char c = s[k];
        if (cQuote) {
            if (c == cQuote) {
                cQuote = 0;
            }
        } else if (c == '"' || c == '\'') {
            cQuote = c;
        } else if (c == '>') {
            return k + 1;
        }
    }
    return s.size();
}

// The HTML 4 names of U+00A0 .. U+00FF, in code point order.
constexpr std::array<const char*, 96> kLatin1Names = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

// One named reference and its code point. Names are compared with case, since "dagger" and
// "Dagger" are different characters.
struct CEntity
{
    const char* pszName;
    char32_t c;
};

// Searched in order after kLatin1Names. A name in neither table is no reference, and its text then
// stays in the output as written.
constexpr CEntity kOtherEntities[] = {
    {"amp", '&'},       {"lt", '<'},        {"gt", '>'},        {"quot", '"'},      {"apos", '\''},
    {"OElig", 0x152},   {"oelig", 0x153},   {"Scaron", 0x160},  {"scaron", 0x161},  {"Yuml", 0x178},
    {"fnof", 0x192},    {"circ", 0x2C6},    {"tilde", 0x2DC},   {"ensp", 0x2002},   {"emsp", 0x2003},
    {"thinsp", 0x2009}, {"zwnj", 0x200C},   {"zwj", 0x200D},    {"lrm", 0x200E},    {"rlm", 0x200F},
    {"ndash", 0x2013},  {"mdash", 0x2014},  {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"sbquo", 0x201A},
    {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"bdquo", 0x201E},  {"dagger", 0x2020}, {"Dagger", 0x2021},
    {"bull", 0x2022},   {"hellip", 0x2026}, {"permil", 0x2030}, {"prime", 0x2032},  {"Prime", 0x2033},
    {"lsaquo", 0x2039}, {"rsaquo", 0x203A}, {"oline", 0x203E},  {"frasl", 0x2044},  {"euro", 0x20AC},
    {"trade", 0x2122},  {"larr", 0x2190},   {"uarr", 0x2191},   {"rarr", 0x2192},   {"darr", 0x2193},
    {"harr", 0x2194},   {"minus", 0x2212},  {"le", 0x2264},     {"ge", 0x2265},     {"ne", 0x2260},
    {"infin", 0x221E},  {"asymp", 0x2248},  {"alpha", 0x3B1},   {"beta", 0x3B2},    {"gamma", 0x3B3},
    {"delta", 0x3B4},   {"pi", 0x3C0},      {"mu", 0x3BC},      {"sigma", 0x3C3},   {"omega", 0x3C9},
};

// Windows-1252 meanings of the references &#128; .. &#159;, which browsers read that way (0: none).
constexpr char32_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Decodes the character reference at s[i] == '&'. Returns its length and sets c; 0 when it is none.
size_t DecodeReference(std::string_view s, size_t i, char32_t& c)
{
    size_t k = i + 1;
    if (k < s.size() && s[k] == '#') {
        ++k;
        bool bHex = k < s.size() && (s[k] == 'x' || s[k] == 'X');
        // Steps over the 'x' of a hexadecimal reference; adds 0 for a decimal one.
        k += bHex;
        size_t nDigitsStart = k;
        uint32_t nValue = 0;
        // Eight digits at most keep nValue within 32 bits: the largest values are 0xFFFFFFFF in
        // hexadecimal and 99999999 in decimal.
        while (k < s.size() && k - nDigitsStart < 8) {
            char d = s[k];
            int nDigit = (d >= '0' && d <= '9')           ? d - '0'
                         : (bHex && d >= 'a' && d <= 'f') ? d - 'a' + 10
                         : (bHex && d >= 'A' && d <= 'F') ? d - 'A' + 10
                                                          : -1;
            if (nDigit < 0) {
                break;
            }
            nValue = nValue * (bHex ? 16 : 10) + static_cast<uint32_t>(nDigit);
            ++k;
        }
        // "&#" or "&#x" without a digit is no reference; the caller then writes the '&' as plain
        // text.
        if (k == nDigitsStart) {
            return 0;
        }
        // The semicolon is optional after a number, so "&#65 " still gives 'A', with a length of
        // 4.
        if (k < s.size() && s[k] == ';') {
            ++k;
        }
        // Example: &#150; is 0x96, entry 22 of the table, which gives U+2013, an en dash. Where
        // the entry is 0, as for 0x81, the value falls through and is kept as it is.
        if (nValue >= 0x80 && nValue < 0xA0 && kCp1252High[nValue - 0x80]) {
            c = kCp1252High[nValue - 0x80];
        } else if (nValue == 0 || nValue > 0x10FFFF || (nValue >= 0xD800 && nValue <= 0xDFFF)) {
            // Zero, surrogates and values past the end of Unicode become the replacement
            // character, so AppendUtf8 is not handed a code point that has no valid UTF-8 form.
            c = 0xFFFD;
        } else {
            c = nValue;
        }
        return k - i;
    }
    size_t nNameStart = k;
    // No name in the tables is longer than six characters, so the limit of ten loses none and
    // keeps the scan short when a '&' stands before a long word.
    while (k < s.size() && k - nNameStart < 10 &&
           ((s[k] >= 'a' && s[k] <= 'z') || (s[k] >= 'A' && s[k] <= 'Z') || (s[k] >= '0' && s[k] <= '9'))) {
        ++k;
    }
    if (k >= s.size() || s[k] != ';' || k == nNameStart) {
        return 0;
    }
    std::string_view sName = s.substr(nNameStart, k - nNameStart);
    for (size_t n = 0; n < kLatin1Names.size(); ++n) {
        if (sName == kLatin1Names[n]) {
            // The index is the distance from U+00A0, so the order of the table must not change:
            // "eacute" is entry 73, and 0xA0 + 73 is 0xE9.
            c = static_cast<char32_t>(0xA0 + n);
            // Here k is at the ';', so the length covers '&' through ';': 4 for "&lt;".
            return k + 1 - i;
        }
    }
    for (const CEntity& e : kOtherEntities) {
        if (sName == e.pszName) {
            c = e.c;
            return k + 1 - i;
        }
    }
    return 0;
}

// What HtmlToText does at a tag: nothing (Inline), start a new line unless at one (Block), put a
// tab before the cell (Cell), add a newline each time (Break), drop the element with its contents
// (Skip), or break the line and switch white space keeping on or off (Pre).
enum class ETagKind
{
    Inline,
    Block,
    Cell,
    Break,
    Skip,
    Pre
};

// Compares whole names, so "header" is a block although "head" is skipped. An unknown tag counts
// as Inline: it vanishes without parting the text on either side of it.
ETagKind KindOfTag(std::string_view sLowerName)
{
    static constexpr const char* kSkip[] = {"script", "style", "template", "head", "title", "noembed", "object"};
    static constexpr const char* kBlock[] = {
        "p",       "div",     "ul",     "ol",      "li",         "table", "tr",     "h1",         "h2",    "h3",
        "h4",      "h5",      "h6",     "hr",      "blockquote", "dl",    "dt",     "dd",         "form",  "fieldset",
        "section", "article", "header", "footer",  "nav",        "aside", "figure", "figcaption", "main",  "address",
        "details", "summary", "option", "caption", "thead",      "tbody", "tfoot",  "center",     "legend"};
    for (const char* psz : kSkip) {
        if (sLowerName == psz) {
            return ETagKind::Skip;
        }
    }
    if (sLowerName == "br") {
        return ETagKind::Break;
    }
    if (sLowerName == "td" || sLowerName == "th") {
        return ETagKind::Cell;
    }
    if (sLowerName == "pre" || sLowerName == "textarea" || sLowerName == "listing" || sLowerName == "xmp") {
        return ETagKind::Pre;
    }
    for (const char* psz : kBlock) {
        if (sLowerName == psz) {
            return ETagKind::Block;
        }
    }
    return ETagKind::Inline;
}

// Builds the text: collapses white space outside <pre>, keeps at most one empty line between blocks.
class CHtmlText
{
public:
    // Takes one decoded character reference. A referenced blank such as &#32; collapses just like
    // a typed one.
    void Char(char32_t c)
    {
        if (m_nPre == 0 && (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f')) {
            m_bPendingSpace = true;
            return;
        }
        // A no-break space becomes a plain blank but is written at once, not held back, so two
        // &nbsp; in a row give two blanks. TrimBlanks still removes them before a line break.
        if (c == 0xA0 && m_nPre == 0) {
            c = ' ';
        }
        // A run of white space is written as one blank, and only when a character follows it, so a
        // line neither starts nor ends with collapsed space.
        if (m_bPendingSpace && !AtLineStart()) {
            m_s.push_back(' ');
        }
        m_bPendingSpace = false;
        AppendUtf8(m_s, c);
    }
    // Takes a run of text without references, byte by byte; other bytes are copied as they are,
    // which keeps UTF-8 intact. The pending blank carries over between calls, so "a <b> b</b>"
    // gives "a b".
    void Raw(std::string_view s)
    {
        for (char ch : s) {
            if (m_nPre == 0 && IsAsciiSpace(ch)) {
                m_bPendingSpace = true;
                continue;
            }
            if (m_bPendingSpace && !AtLineStart()) {
                m_s.push_back(' ');
            }
            m_bPendingSpace = false;
            m_s.push_back(ch);
        }
    }
    // Adds a newline each time, so two <br> in a row leave an empty line, which BlockBreak does
    // not do.
    void LineBreak()
    {
        m_bPendingSpace = false;
        TrimBlanks();
        m_s.push_back('\n');
    }
    void BlockBreak()
    {
        m_bPendingSpace = false;
        TrimBlanks();
        // Blocks that open before there is any text leave no empty line at the top.
        if (m_s.empty()) {
            return;
        }
        size_t nNewlines = 0;
        for (size_t k = m_s.size(); k > 0 && m_s[k - 1] == '\n'; --k) {
            ++nNewlines;
        }
        // Adds a newline only when the text does not already end in one, so a run such as
        // "</p></div><p>" makes a single break.
        if (nNewlines == 0) {
            m_s.push_back('\n');
        }
    }
    void Tab()
    {
        m_bPendingSpace = false;
        TrimBlanks();
        // The first cell of a row gets no tab, because its <tr> has just started a line:
        // "<tr><td>a<td>b" gives "a", a tab and "b". A tab counts as a line start too, so an empty
        // cell adds no second one.
        if (!AtLineStart()) {
            m_s.push_back('\t');
        }
    }
    void EnterPre() { ++m_nPre; }
    // A stray closing tag must not take the depth below zero, or a later <pre> would not bring it
    // back above zero and would lose its white space.
    void LeavePre() { m_nPre = m_nPre > 0 ? m_nPre - 1 : 0; }
    // Moves the text out, so it is for one call at the end.
    std::string Take() { return std::move(m_s); }

private:
    bool AtLineStart() const { return m_s.empty() || m_s.back() == '\n' || m_s.back() == '\t'; }
    // Removes blanks only; tabs and newlines at the end stay.
    void TrimBlanks()
    {
        while (!m_s.empty() && m_s.back() == ' ') {
            m_s.pop_back();
        }
    }
    std::string m_s;
    // White space was seen but not written; the next character decides whether it becomes a blank,
    // and a break or a tab drops it.
    bool m_bPendingSpace = false;
    int m_nPre = 0; // depth of open <pre>-like elements
};

} // namespace

std::string DeclaredCharset(std::string_view sBytes, bool bHtml)
{
    // Looks only at the first 4096 bytes; shorter input is taken whole.
    std::string_view sHead = sBytes.substr(0, 4096);
    size_t i;
    if (bHtml) {
        // Finds both forms, <meta charset="utf-8"> and content="text/html; charset=iso-8859-1", as
        // it looks for the word and not for the tag. Only the first occurrence is tried.
        i = FindNoCase(sHead, "charset", 0);
        if (i == std::string_view::npos) {
            return "";
        }
        i += 7;
        while (i < sHead.size() && IsAsciiSpace(sHead[i])) {
            ++i;
        }
        if (i >= sHead.size() || sHead[i] != '=') {
            return "";
        }
        ++i;
    } else {
        // The declaration must start at the very first byte; a blank or a byte order mark before
        // it gives "".
        if (sHead.substr(0, 5) != "<?xml") {
            return "";
        }
        size_t nEnd = sHead.find("?>");
        // Stays within the declaration, so that the word "encoding" in the document itself is not
        // taken for it. Without a "?>" the rest of the head is searched.
        i = FindNoCase(sHead.substr(0, nEnd), "encoding", 0);
        if (i == std::string_view::npos) {
            return "";
        }
        i += 8;
        while (i < sHead.size() && (IsAsciiSpace(sHead[i]) || sHead[i] == '=')) {
            ++i;
        }
    }
    while (i < sHead.size() && (IsAsciiSpace(sHead[i]) || sHead[i] == '"' || sHead[i] == '\'')) {
        ++i;
    }
    std::string sName;
    // Stops at the closing quote, a ';' or any other byte that no name holds, and after 40
    // characters. The spelling is returned as written.
    while (i < sHead.size() && sName.size() < 40 && IsNameChar(sHead[i])) {
        sName.push_back(sHead[i++]);
    }
    return sName;
}

void DecodeMarkup(std::string_view sBytes, bool bHtml, bool bTruncated, CExtractResult& out)
{
    std::string sCharset = DeclaredCharset(sBytes, bHtml);
    std::string sLower = sCharset;
    std::transform(sLower.begin(), sLower.end(), sLower.begin(), LowerAscii);
    const char* pszLegacy = nullptr;
    // A declaration that could be read here as single bytes cannot stand in UTF-16 data, so a
    // UTF-16 label is ignored, with its "le" and "be" forms. It and UTF-8 leave pszLegacy null,
    // which means the default 8-bit charset.
    if (!sCharset.empty() && sLower != "utf-8" && sLower != "utf8" && sLower.rfind("utf-16", 0) != 0) {
        // Points into sCharset, which must therefore outlive the call below.
        pszLegacy = sCharset.c_str();
    }
    DecodeTextImpl(sBytes, bTruncated, pszLegacy, out);
}

std::string HtmlToText(std::string_view s)
{
    size_t nBegin = 0, nEnd = s.size();
    bool bHasBody = false;
    size_t nBody = FindTag(s, "body", 0);
    if (nBody != std::string_view::npos) {
        bHasBody = true;
        nBegin = TagEnd(s, nBody);
        // Text after the first closing body tag is dropped; without one the body runs to the end
        // of the input.
        size_t nClose = FindNoCase(s, "</body", nBegin);
        if (nClose != std::string_view::npos) {
            nEnd = nClose;
        }
    }
    std::string_view sPart = s.substr(nBegin, nEnd - nBegin);
    CHtmlText text;
    size_t i = 0;
    // One pass over the part. Each branch moves i forward by at least one byte, so the loop ends
    // on broken markup too.
    while (i < sPart.size()) {
        char c = sPart[i];
        if (c == '&') {
            char32_t cRef;
            size_t nLen = DecodeReference(sPart, i, cRef);
            if (nLen) {
                text.Char(cRef);
                i += nLen;
                continue;
            }
            // Not a reference, as in "AT&T": the '&' is text, and what follows it is read as
            // usual.
            text.Raw("&");
            ++i;
            continue;
        }
        if (c != '<') {
            size_t nNext = i + 1;
            while (nNext < sPart.size() && sPart[nNext] != '<' && sPart[nNext] != '&') {
                ++nNext;
            }
            text.Raw(sPart.substr(i, nNext - i));
            i = nNext;
            continue;
        }
        // Markup.
        if (sPart.substr(i, 4) == "<!--") {
            // Comments are handled before other "<!" markup because they may hold '>' and unpaired
            // quotes, which would mislead TagEnd.
            size_t nClose = sPart.find("-->", i + 4);
            i = nClose == std::string_view::npos ? sPart.size() : nClose + 3;
            continue;
        }
        if (i + 1 < sPart.size() && (sPart[i + 1] == '!' || sPart[i + 1] == '?')) {
            // A doctype or a processing instruction is dropped whole.
            i = TagEnd(sPart, i);
            continue;
        }
        size_t k = i + 1;
        bool bClosing = k < sPart.size() && sPart[k] == '/';
        k += bClosing;
        std::string sName;
        // The listed names are all shorter than 16 characters, so a longer name cut here cannot be
        // mistaken for one of them.
        while (k < sPart.size() && sName.size() < 16 && IsNameChar(sPart[k])) {
            sName.push_back(LowerAscii(sPart[k++]));
        }
        if (sName.empty() || !((sName[0] >= 'a' && sName[0] <= 'z'))) {
            text.Raw("<"); // a lone '<' in text
            ++i;
            continue;
        }
        size_t nAfter = TagEnd(sPart, i);
        // Looks at the character before the '>': for "<br/>" nAfter is 5 from the start of the
        // tag, and offset 3 holds the '/'.
        bool bSelfClosing = nAfter >= 2 && sPart[nAfter - 2] == '/';
        ETagKind eKind = KindOfTag(sName);
        // With a body, <head> and <title> are not skipped: the real head lies before the part, and
        // a title inside the body keeps its text while its tags vanish.
        if (eKind == ETagKind::Skip && (sName != "head" && sName != "title" ? true : !bHasBody)) {
            if (!bClosing && !bSelfClosing) {
                // The contents are jumped over, not parsed, so that a '<' or a quote in a script
                // is not read as markup. If the element is never closed, the rest of the part is
                // dropped.
                size_t nClose = FindNoCase(sPart, "</" + sName, nAfter);
                nAfter = nClose == std::string_view::npos ? sPart.size() : TagEnd(sPart, nClose);
            }
        } else if (eKind == ETagKind::Block) {
            // Both the opening and the closing tag break the line, so loose text after a block
            // does not run on from it.
            text.BlockBreak();
        } else if (eKind == ETagKind::Break) {
            text.LineBreak();
        } else if (eKind == ETagKind::Cell) {
            // The closing tag needs nothing, as the next cell's opening tag puts the tab.
            if (!bClosing) {
                text.Tab();
            }
        } else if (eKind == ETagKind::Pre) {
            text.BlockBreak();
            // A self-closing tag has no closing partner; counting it would leave white space
            // uncollapsed for the rest of the text.
            if (!bSelfClosing) {
                bClosing ? text.LeavePre() : text.EnterPre();
            }
        }
        i = nAfter;
    }
    return text.Take();
}

} // namespace zu::extract_detail
