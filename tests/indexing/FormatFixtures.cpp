// The format fixtures: zip-based documents and archives through libarchive, the rest as bytes built here
// (PDF objects with a cross-reference table; the message through the tests' compound-file writer).
#include "indexing/FormatFixtures.h"

#include "support/CfbWriter.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace zu::test {
namespace {

// Turns one plain text into the bytes of a chosen format: the builders split the text with Lines,
// escape each line where the syntax needs it and wrap it in a minimal document. WriteFormatFile
// picks the builder by extension and hands the result to WriteBytes, or to WriteArchive for zip
// and 7z containers. The builders share no state, so they can be called in any order.
std::vector<std::string> Lines(const std::string& sText)
{
    std::vector<std::string> arr;
    std::istringstream in(sText);
    std::string sLine;
    // A final newline adds no empty line, while one in the middle does: "a\nb\n" gives two lines,
    // "a\n\nb" gives three, and an empty text gives none.
    while (std::getline(in, sLine)) {
        arr.push_back(sLine);
    }
    return arr;
}

// Works in one pass over the input, so the ampersand of an entity just written is not escaped
// again. Quotes stay as they are, which suits element text but not attribute values.
std::string XmlEscape(const std::string& s)
{
    std::string sOut;
    for (char c : s) {
        switch (c) {
        case '<':
            sOut += "&lt;";
            break;
        case '>':
            sOut += "&gt;";
            break;
        case '&':
            sOut += "&amp;";
            break;
        default:
            sOut += c;
        }
    }
    return sOut;
}

bool WriteBytes(const std::string& sPath, const std::string& sBytes)
{
    std::ofstream out(sPath, std::ios::binary | std::ios::trunc);
    out.write(sBytes.data(), static_cast<std::streamsize>(sBytes.size()));
    // A stream that failed to open ignores the write and keeps its error state, so one test covers
    // both steps.
    return static_cast<bool>(out);
}

std::string OdtContent(const std::string& sText)
{
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
                    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>";
    for (const auto& sLine : Lines(sText)) {
        s += "<text:p>" + XmlEscape(sLine) + "</text:p>";
    }
    return s + "</office:text></office:body></office:document-content>";
}

std::string PagesIndex(const std::string& sText)
{
    std::string s = "<?xml version=\"1.0\"?><sl:document xmlns:sl=\"sl\" xmlns:sf=\"sf\"><sf:text-storage>";
    for (const auto& sLine : Lines(sText)) {
        s += "<sf:p>" + XmlEscape(sLine) + "</sf:p>";
    }
    return s + "</sf:text-storage></sl:document>";
}

std::string RtfBytes(const std::string& sText)
{
    std::string s = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}{\\info{\\title fixture}}\\f0\\fs24 ";
    for (const auto& sLine : Lines(sText)) {
        for (char c : sLine) {
            // Backslash and braces are RTF syntax; unescaped, a brace in the text would open or
            // close a group and unbalance the document.
            if (c == '\\' || c == '{' || c == '}') {
                s += '\\';
            }
            s += c;
        }
        // The newline ends the control word, so the first letters of the next line are not read as
        // part of it.
        s += "\\par\n";
    }
    return s + "}";
}

// An ELF-like header, binary filler, the text as NUL-separated string runs, more filler.
std::string ExeBytes(const std::string& sText)
{
    // The literal is split because a hex escape takes all hex digits that follow, and the E of ELF
    // is one. The length 7 is 4 signature bytes and 3 more.
    std::string s("\x7F"
                  "ELF\x02\x01\x01",
                  7);
    s.resize(64, '\0');
    for (int i = 0; i < 256; ++i) {
        // The remainder keeps the bytes in 0 to 31: i = 0 gives 11, i = 1 gives 48 % 32 = 16.
        s.push_back(static_cast<char>((i * 37 + 11) % 32)); // control bytes: no string runs
    }
    for (const auto& sLine : Lines(sText)) {
        s += sLine;
        // The NUL ends the run, so neighbouring lines do not join into one string.
        s.push_back('\0');
        s.push_back('\x01');
    }
    s.append(128, '\0');
    return s;
}

std::string HtmlBytes(const std::string& sText)
{
    std::string s = "<!DOCTYPE html><html><head><title>fixture page</title><style>p{x:1}</style></head><body>";
    for (const auto& sLine : Lines(sText)) {
        s += "<p>" + XmlEscape(sLine) + "</p>\n";
    }
    return s + "</body></html>\n";
}

std::string XmlBytes(const std::string& sText)
{
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<notes>\n";
    for (const auto& sLine : Lines(sText)) {
        s += "  <note kind=\"line\">" + XmlEscape(sLine) + "</note>\n";
    }
    return s + "</notes>\n";
}

std::vector<CArchiveMember> NameMembers(const std::string& sText)
{
    std::vector<CArchiveMember> arr;
    for (const auto& sLine : Lines(sText)) {
        // The text goes into the member names alone; the data is the same for each member, so a
        // word found from such an archive came from a name.
        arr.push_back({sLine + ".txt", "member data\n"});
    }
    return arr;
}

// ---- PDF ------------------------------------------------------------------------------------------

std::string PdfStream(const std::string& sData)
{
    // Length counts the data only, not the newline before endstream: "abc" gives 3.
    return "<< /Length " + std::to_string(sData.size()) + " >>\nstream\n" + sData + "\nendstream";
}

std::string PdfLiteral(const std::string& s)
{
    std::string sOut;
    for (char c : s) {
        // Parentheses delimit a PDF string and the backslash escapes, so "f(x)" is written as
        // "f\(x\)".
        if (c == '(' || c == ')' || c == '\\') {
            sOut += '\\';
        }
        sOut += c;
    }
    return sOut;
}

} // namespace

// The table is built once and returned by reference, so callers may keep it. Its extensions match
// the branches of WriteFormatFile; a new format needs an entry in both.
const std::vector<CFormatSpec>& FormatSpecs()
{
    static const std::vector<CFormatSpec> s_arr = {
        {".docx", 800}, {".odt", 802}, {".pages", 803}, {".rtf", 805}, {".pdf", 1000}, {".msg", 1010},
        {".zip", 801},  {".7z", 804},  {".exe", 400},   {".txt", 100}, {".html", 101}, {".xml", 1021},
    };
    return s_arr;
}

bool WriteArchive(const std::string& sPath, const char* pszFormat, const char* pszFilter,
                  const std::vector<CArchiveMember>& arrMembers, const char* pszPassphrase)
{
    // From here bOk latches the first failure: later steps are skipped by short-circuit, but
    // control still reaches the close and the free at the end.
    archive* a = archive_write_new();
    bool bOk = archive_write_set_format_by_name(a, pszFormat) == ARCHIVE_OK;
    if (pszFilter) {
        bOk = bOk && archive_write_add_filter_by_name(a, pszFilter) == ARCHIVE_OK;
    }
    if (pszPassphrase) {
        // The encryption option is addressed to the zip writer, so the format has to be set before
        // it, and both settings must precede the open.
        bOk = bOk && archive_write_set_options(a, "zip:encryption=zipcrypt") == ARCHIVE_OK &&
              archive_write_set_passphrase(a, pszPassphrase) == ARCHIVE_OK;
    }
    bOk = bOk && archive_write_open_filename(a, sPath.c_str()) == ARCHIVE_OK;
    for (const CArchiveMember& m : arrMembers) {
        if (!bOk) {
            break;
        }
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, m.sName.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        // The size is declared before the data and must equal what is written below. For 10 bytes
        // of sData and a 5-byte sRepeat written 3 times it is 25.
        archive_entry_set_size(e, static_cast<la_int64_t>(m.sData.size() + m.sRepeat.size() * m.nRepeat));
        bOk = archive_write_header(a, e) == ARCHIVE_OK;
        archive_entry_free(e);
        auto write = [&](const std::string& s) {
            if (bOk && !s.empty()) {
                // A short write counts as a failure, since the member would then hold less than
                // its header declares.
                bOk = archive_write_data(a, s.data(), s.size()) == static_cast<la_ssize_t>(s.size());
            }
        };
        write(m.sData);
        if (m.nRepeat > 0 && !m.sRepeat.empty()) {
            // Repeats are gathered into blocks of about 1 MiB to save calls: a 5-byte unit gives
            // 209715 copies a block. A unit above 1 MiB would give 0, and the loop below would not
            // advance, hence the minimum of 1.
            const int64_t nPerBlock = std::max<int64_t>(1, (1 << 20) / static_cast<int64_t>(m.sRepeat.size()));
            std::string sBlock;
            for (int64_t k = 0; k < nPerBlock; ++k) {
                sBlock += m.sRepeat;
            }
            for (int64_t nLeft = m.nRepeat; nLeft > 0 && bOk; nLeft -= nPerBlock) {
                // The last block is cut to the copies left: 500000 copies of 5 bytes go out as two
                // full blocks and then 80570 copies, 402850 bytes.
                write(nLeft >= nPerBlock ? sBlock : sBlock.substr(0, static_cast<size_t>(nLeft) * m.sRepeat.size()));
            }
        }
    }
    // The close stands first in the condition so that it runs after a failure too. It finishes the
    // archive, so its own result counts.
    bOk = archive_write_close(a) == ARCHIVE_OK && bOk;
    archive_write_free(a);
    return bOk;
}

std::vector<CArchiveMember> DocxMembers(const std::string& sText)
{
    std::string sDoc = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document "
                       "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    for (const auto& sLine : Lines(sText)) {
        // The preserve attribute keeps blanks at the ends of a line, which XML word processors may
        // otherwise drop.
        sDoc += "<w:p><w:r><w:t xml:space=\"preserve\">" + XmlEscape(sLine) + "</w:t></w:r></w:p>";
    }
    sDoc += "</w:body></w:document>";
    return {{"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"}, {"word/document.xml", sDoc}};
}

std::string PdfBytes(const std::string& sText)
{
    // Fifty lines a page in a small font: text beyond the page's edges is not on the page.
    constexpr size_t kLinesPerPage = 50;
    const std::vector<std::string> arrLines = Lines(sText);
    std::vector<std::string> arrContents;
    // The second condition gives an empty text one blank page. With 120 lines, i takes 0, 50 and
    // 100, so there are three pages, the last with 20 lines.
    for (size_t i = 0; i < arrLines.size() || arrContents.empty(); i += kLinesPerPage) {
        // Lines start at height 740 and step down by 8, so the fiftieth stands at 740 - 49 * 8 =
        // 348, inside the 792-point page.
        std::string sContent = "BT /F1 6 Tf 8 TL 36 740 Td";
        for (size_t k = i; k < std::min(arrLines.size(), i + kLinesPerPage); ++k) {
            sContent += " (" + PdfLiteral(arrLines[k]) + ") Tj T*";
        }
        arrContents.push_back(sContent + " ET");
    }
    // Catalog, page tree, font, then a page and its content stream for each page.
    std::string sKids;
    for (size_t k = 0; k < arrContents.size(); ++k) {
        // Objects 1 to 3 are fixed, so page k is object 4 + 2k and its content 5 + 2k: three pages
        // are 4, 6 and 8. The loop below must append in that same order.
        sKids += std::to_string(4 + 2 * k) + " 0 R ";
    }
    std::vector<std::string> arrObjects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                           "<< /Type /Pages /Kids [" + sKids + "] /Count " +
                                               std::to_string(arrContents.size()) + " >>",
                                           "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    for (size_t k = 0; k < arrContents.size(); ++k) {
        arrObjects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
                             ">> >> /Contents " +
                             std::to_string(5 + 2 * k) + " 0 R >>");
        arrObjects.push_back(PdfStream(arrContents[k]));
    }
    std::string s = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> arrOffsets;
    for (size_t i = 0; i < arrObjects.size(); ++i) {
        // The offset is taken before the object is appended, because the cross-reference table
        // points at the object's first byte.
        arrOffsets.push_back(s.size());
        s += std::to_string(i + 1) + " 0 obj\n" + arrObjects[i] + "\nendobj\n";
    }
    const size_t nXref = s.size();
    // The count is one more than the objects, for the free entry 0 that heads the table.
    s += "xref\n0 " + std::to_string(arrObjects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t nOffset : arrOffsets) {
        char sz[32];
        // Each entry must be exactly 20 bytes, blank and newline included, because readers find an
        // entry by multiplying its number.
        std::snprintf(sz, sizeof(sz), "%010zu 00000 n \n", nOffset);
        s += sz;
    }
    s += "trailer\n<< /Size " + std::to_string(arrObjects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(nXref) + "\n%%EOF\n";
    return s;
}

std::string MsgBytes(const std::string& sSubject, const std::string& sBody)
{
    CCfbWriter w;
    // In the top-level property stream a 32-byte header comes before the 16-byte entries; here it
    // stays zero.
    std::string sProps(32, '\0');
    std::string sEntry(16, '\0');
    PutLe(sEntry, 0, 0x3FFD0003, 4); // the message code page: 1252
    PutLe(sEntry, 4, 6, 4);
    PutLe(sEntry, 8, 1252, 8);
    sProps += sEntry;
    w.AddStream(0, "__properties_version1.0", sProps);
    // The ending 001F marks a Unicode string property, so these values are stored as UTF-16.
    w.AddStream(0, "__substg1.0_0037001F", Utf16(sSubject));
    w.AddStream(0, "__substg1.0_0C1A001F", Utf16("Fixture Sender"));
    w.AddStream(0, "__substg1.0_1000001F", Utf16(sBody));
    return w.Build();
}

bool WriteFormatFile(const std::string& sExt, const std::string& sPath, const std::string& sText)
{
    if (sExt == ".docx") {
        return WriteArchive(sPath, "zip", nullptr, DocxMembers(sText));
    }
    if (sExt == ".odt") {
        // Members are written in list order, which puts mimetype first, where OpenDocument expects
        // it.
        return WriteArchive(
            sPath, "zip", nullptr,
            {{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", OdtContent(sText)}});
    }
    if (sExt == ".pages") {
        return WriteArchive(sPath, "zip", nullptr, {{"index.xml", PagesIndex(sText)}});
    }
    if (sExt == ".zip") {
        return WriteArchive(sPath, "zip", nullptr, NameMembers(sText));
    }
    if (sExt == ".7z") {
        return WriteArchive(sPath, "7zip", nullptr, NameMembers(sText));
    }
    if (sExt == ".rtf") {
        return WriteBytes(sPath, RtfBytes(sText));
    }
    if (sExt == ".pdf") {
        return WriteBytes(sPath, PdfBytes(sText));
    }
    if (sExt == ".msg") {
        // The fixed subject adds words that are not in sText, as the title of the HTML page does.
        return WriteBytes(sPath, MsgBytes("fixture message", sText));
    }
    if (sExt == ".exe") {
        return WriteBytes(sPath, ExeBytes(sText));
    }
    if (sExt == ".txt") {
        return WriteBytes(sPath, sText + "\n");
    }
    if (sExt == ".html") {
        return WriteBytes(sPath, HtmlBytes(sText));
    }
    if (sExt == ".xml") {
        return WriteBytes(sPath, XmlBytes(sText));
    }
    return false;
}

} // namespace zu::test
