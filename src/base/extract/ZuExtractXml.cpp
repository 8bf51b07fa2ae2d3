// XML to text with pugixml: the "keys and tags" text of the XmlMinify loader (1021), and the document text of
// the XML parts of zip-based documents (Docx word/document.xml, OpenDocument content.xml, old Apple Pages
// index.xml). pugixml expands no external or custom entities, and the walks here are iterative, so deep or
// hostile documents cost no stack.
#include "base/extract/ZuExtractDetail.h"

#include <pugixml.hpp>

#include <cstring>
#include <string>

namespace zu::extract_detail {

namespace {

// Parse options: the defaults, plus white space that is an element's only content (a run "<w:t> </w:t>"
// is a real blank between words).
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

// Returns a pointer into pszName behind its last colon, or pszName itself when it has none, so the
// result lives only as long as the name does. "w:t" gives "t". The prefix is dropped unseen, so
// callers match an element whatever prefix its document binds to the namespace.
const char* LocalName(const char* pszName)
{
    const char* pColon = std::strrchr(pszName, ':');
    return pColon ? pColon + 1 : pszName;
}

bool NameIs(const pugi::xml_node& node, const char* pszLocal)
{
    return std::strcmp(LocalName(node.name()), pszLocal) == 0;
}

// Depth-first walk of every node under root. fnEnter(node) returns false to skip the node's children;
// fnLeave(node) runs after them. Iterative: no recursion on deep trees.
template <class FEnter, class FLeave> void Walk(const pugi::xml_node& root, FEnter fnEnter, FLeave fnLeave)
{
    // Root itself goes to neither callback, and a root without children ends the walk at once.
    pugi::xml_node node = root.first_child();
    while (node) {
        if (fnEnter(node) && node.first_child()) {
            node = node.first_child();
            continue;
        }
        // fnLeave also runs for a leaf and for a node whose children fnEnter refused. A callback
        // pair that counts depth must therefore count up for exactly the nodes it counts down for,
        // or the count drifts.
        fnLeave(node);
        // Climbs until a node with a next sibling turns up, leaving each parent on the way. With
        // a(b(c)) followed by d, the walk leaves c, then b, then a, and goes on at d. Reaching
        // root ends it.
        while (node != root && !node.next_sibling()) {
            node = node.parent();
            if (node == root || !node) {
                return;
            }
            fnLeave(node);
        }
        node = node.next_sibling();
    }
}

bool IsTextNode(const pugi::xml_node& node)
{
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// Stops at a line feed, so line ends already written stay and only the current line is trimmed.
void TrimRightBlanks(std::string& s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.pop_back();
    }
}

// Looks at the end of s rather than at the previous input character, so white space also collapses
// across calls: "a " followed by " b" gives "a b". At the start of s, or after a line feed or tab,
// it is dropped altogether. A no-break space is kept, being none of the four characters tested.
void AppendCollapsed(std::string& s, const char* psz)
{
    for (const char* p = psz; *p; ++p) {
        char c = *p;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!s.empty() && s.back() != ' ' && s.back() != '\n' && s.back() != '\t') {
                s.push_back(' ');
            }
        } else {
            s.push_back(c);
        }
    }
}

std::string ParseError(const pugi::xml_parse_result& result)
{
    return std::string("XML parse error at byte ") + std::to_string(result.offset) + ": " + result.description();
}

// ---- WordprocessingML ----

std::string DocxText(const pugi::xml_document& doc)
{
    std::string s;
    // A count and not a flag, because a cell may hold a table of its own; closing the inner cell
    // must not end the outer one.
    int nCellDepth = 0;
    Walk(
        doc,
        [&](const pugi::xml_node& node) {
            if (IsTextNode(node)) {
                // Text outside a "t" element is dropped here; the "t" branch below reads its text
                // children itself.
                return false;
            }
            if (node.type() != pugi::node_element) {
                return false;
            }
            const char* pszLocal = LocalName(node.name());
            if (!std::strcmp(pszLocal, "t")) {
                // The text is added as it stands, without collapsing, since blanks at the edge of
                // a run separate words.
                for (pugi::xml_node child : node.children()) {
                    if (IsTextNode(child)) {
                        s += child.value();
                    }
                }
                return false;
            }
            // Properties (which hold w:tab stops), deleted text, field codes and the fallback copy of
            // alternate content hold no visible text of their own.
            static constexpr const char* kSkip[] = {"pPr",          "rPr",     "sectPr",  "tblPr",     "trPr",
                                                    "tcPr",         "tblGrid", "delText", "instrText", "Fallback",
                                                    "delInstrText", "numPr",   "tabs"};
            for (const char* psz : kSkip) {
                if (!std::strcmp(pszLocal, psz)) {
                    return false;
                }
            }
            if (!std::strcmp(pszLocal, "tab")) {
                s.push_back('\t');
            } else if (!std::strcmp(pszLocal, "br") || !std::strcmp(pszLocal, "cr")) {
                s.push_back('\n');
            } else if (!std::strcmp(pszLocal, "noBreakHyphen")) {
                s.push_back('-');
            } else if (!std::strcmp(pszLocal, "tc")) {
                ++nCellDepth;
            }
            return true;
        },
        [&](const pugi::xml_node& node) {
            if (node.type() != pugi::node_element) {
                return;
            }
            const char* pszLocal = LocalName(node.name());
            if (!std::strcmp(pszLocal, "p")) {
                // A paragraph in a cell ends with a blank, which keeps the row on one line. Cells
                // "A" and "B" grow as "A ", "A\t", "A\tB ", "A\tB\t", and the row's end trims the
                // last tab to give "A\tB\n". The trimming also takes the tab before an empty cell,
                // so "A", an empty cell and "C" give "A\tC".
                if (nCellDepth > 0) {
                    TrimRightBlanks(s);
                    s.push_back(' ');
                } else {
                    s.push_back('\n');
                }
            } else if (!std::strcmp(pszLocal, "tc")) {
                --nCellDepth;
                TrimRightBlanks(s);
                s.push_back('\t');
            } else if (!std::strcmp(pszLocal, "tr")) {
                TrimRightBlanks(s);
                s.push_back('\n');
            }
        });
    return s;
}

// ---- OpenDocument ----

std::string OdfText(const pugi::xml_document& doc)
{
    std::string s;
    int nCellDepth = 0;
    Walk(
        doc,
        [&](const pugi::xml_node& node) {
            if (IsTextNode(node)) {
                // Unlike the Docx walk, text counts under any element not skipped below, and its
                // white space is collapsed; wanted blanks come from the text:s elements.
                AppendCollapsed(s, node.value());
                return false;
            }
            if (node.type() != pugi::node_element) {
                return false;
            }
            const char* pszName = node.name();
            // These names are compared with their prefix, so they match only under the customary
            // OpenDocument prefixes; cells and rows are matched by local name.
            static constexpr const char* kSkip[] = {
                "office:automatic-styles", "office:font-face-decls", "office:scripts",
                "text:tracked-changes",    "office:forms",           "text:sequence-decls"};
            for (const char* psz : kSkip) {
                if (!std::strcmp(pszName, psz)) {
                    return false;
                }
            }
            const char* pszLocal = LocalName(pszName);
            if (!std::strcmp(pszName, "text:s")) {
                // A missing count means one blank. The bounds of 1 and 100 keep a negative number
                // from turning into a huge size_t and a large one from swelling the text.
                int nCount = node.attribute("text:c").as_int(1);
                nCount = nCount < 1 ? 1 : (nCount > 100 ? 100 : nCount);
                s.append(static_cast<size_t>(nCount), ' ');
            } else if (!std::strcmp(pszName, "text:tab")) {
                s.push_back('\t');
            } else if (!std::strcmp(pszName, "text:line-break")) {
                s.push_back('\n');
            } else if (!std::strcmp(pszLocal, "table-cell")) {
                ++nCellDepth;
            }
            return true;
        },
        [&](const pugi::xml_node& node) {
            if (node.type() != pugi::node_element) {
                return;
            }
            const char* pszName = node.name();
            if (!std::strcmp(pszName, "text:p") || !std::strcmp(pszName, "text:h")) {
                TrimRightBlanks(s);
                // The blank after a paragraph in a cell is trimmed again when the cell closes, so
                // it shows only between two paragraphs of the same cell.
                s.push_back(nCellDepth > 0 ? ' ' : '\n');
            } else if (!std::strcmp(LocalName(pszName), "table-cell")) {
                --nCellDepth;
                TrimRightBlanks(s);
                s.push_back('\t');
            } else if (!std::strcmp(LocalName(pszName), "table-row") || !std::strcmp(pszName, "draw:page")) {
                TrimRightBlanks(s);
                s.push_back('\n');
            }
        });
    return s;
}

// ---- Old Apple Pages (index.xml) ----

std::string PagesXmlText(const pugi::xml_document& doc)
{
    std::string s;
    Walk(
        doc,
        [&](const pugi::xml_node& node) {
            if (IsTextNode(node)) {
                // Added without collapsing. Indentation between elements does not get here,
                // because the parse options keep white space only where it is an element's sole
                // content.
                s += node.value();
                return false;
            }
            if (node.type() != pugi::node_element) {
                return false;
            }
            const char* pszLocal = LocalName(node.name());
            if (!std::strcmp(pszLocal, "stylesheet") || !std::strcmp(pszLocal, "data") ||
                !std::strcmp(pszLocal, "metadata")) {
                return false;
            }
            if (!std::strcmp(pszLocal, "tab")) {
                s.push_back('\t');
            } else if (!std::strcmp(pszLocal, "br") || !std::strcmp(pszLocal, "lnbr") ||
                       !std::strcmp(pszLocal, "pgbr") || !std::strcmp(pszLocal, "sectbr") ||
                       !std::strcmp(pszLocal, "crbr")) {
                s.push_back('\n');
            }
            return true;
        },
        [&](const pugi::xml_node& node) {
            if (node.type() == pugi::node_element && NameIs(node, "p")) {
                s.push_back('\n');
            }
        });
    return s;
}

} // namespace

// On false sText is left untouched. With bAcceptPartial a broken document can still return true,
// with sError set beside the text read before the error, so a filled sError alone does not mean
// failure.
bool XmlKeysToText(std::string_view sXml, bool bAcceptPartial, std::string& sText, std::string& sError)
{
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_buffer(sXml.data(), sXml.size(), kParseOptions, pugi::encoding_utf8);
    if (!result) {
        sError = ParseError(result);
        if (!bAcceptPartial) {
            return false;
        }
    }
    constexpr int kMaxIndent = 16;
    std::string s;
    int nDepth = 0;
    // Two blanks a level, at most 32: depth 3 gives 6 and depth 20 gives 32. Without the bound,
    // deeply nested input would grow the output with the square of its depth.
    auto indent = [&]() { s.append(static_cast<size_t>(2 * (nDepth < kMaxIndent ? nDepth : kMaxIndent)), ' '); };
    Walk(
        doc,
        [&](const pugi::xml_node& node) {
            if (IsTextNode(node)) {
                std::string sValue;
                // Collapsing into an empty string drops leading white space, so a value of white
                // space alone comes out empty and writes no line.
                AppendCollapsed(sValue, node.value());
                size_t nFirst = sValue.find_first_not_of(' ');
                if (nFirst != std::string::npos) {
                    indent();
                    s.append(sValue, nFirst, std::string::npos);
                    TrimRightBlanks(s);
                    s.push_back('\n');
                }
                return false;
            }
            if (node.type() != pugi::node_element) {
                return false;
            }
            // The element's line is written before the depth rises, so its children stand one
            // level deeper: <a x="1"><b>hi</b></a> gives a x="1", then b after two blanks, then hi
            // after four. Attribute values appear as parsed, with quotes not escaped again, so the
            // output is not XML.
            indent();
            s += node.name();
            for (pugi::xml_attribute attr : node.attributes()) {
                s.push_back(' ');
                s += attr.name();
                s += "=\"";
                s += attr.value();
                s.push_back('"');
            }
            s.push_back('\n');
            ++nDepth;
            return true;
        },
        [&](const pugi::xml_node& node) {
            if (node.type() == pugi::node_element) {
                --nDepth;
            }
        });
    if (!result && IsBlank(s)) {
        return false; // nothing parsed before the error
    }
    sText = std::move(s);
    return true;
}

// Takes sXml by value because parsing in place overwrites the buffer. sError is written only on a
// parse error, and the text read up to there is still returned.
std::string DocumentXmlToText(std::string sXml, EXmlDialect eDialect, std::string& sError)
{
    pugi::xml_document doc;
    // On a parse error pugixml keeps the part of the tree read so far; a part cut at a bound still gives the
    // text before the cut. Parsed in place: the tree points into sXml, which lives as long as the tree.
    pugi::xml_parse_result result =
        doc.load_buffer_inplace(sXml.data(), sXml.size(), kParseOptions, pugi::encoding_utf8);
    if (!result) {
        sError = ParseError(result);
    }
    switch (eDialect) {
    case EXmlDialect::Docx:
        return DocxText(doc);
    case EXmlDialect::OpenDocument:
        return OdfText(doc);
    case EXmlDialect::PagesXml:
        return PagesXmlText(doc);
    }
    // Reached only by a dialect without a case above, which gives empty text.
    return {};
}

} // namespace zu::extract_detail
