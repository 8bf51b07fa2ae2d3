// The RTF text reader: a single forward pass over the bytes with an explicit group stack.
#include "base/extract/CRtfReader.h"

#include "base/extract/ZuExtractDetail.h"

#include <algorithm>
#include <cstring>

using namespace zu::extract_detail;

namespace {

// Destinations whose text is not document text.
constexpr const char* kSkipDestinations[] = {"fonttbl",
                                             "colortbl",
                                             "stylesheet",
                                             "info",
                                             "pict",
                                             "themedata",
                                             "colorschememapping",
                                             "datastore",
                                             "latentstyles",
                                             "listtable",
                                             "listoverridetable",
                                             "rsidtbl",
                                             "generator",
                                             "xmlnstbl",
                                             "fldinst",
                                             "filetbl",
                                             "revtbl",
                                             "pgdsctbl",
                                             "userprops",
                                             "docvar",
                                             "objdata",
                                             "objclass",
                                             "objname",
                                             "nonshppict",
                                             "sp",
                                             "bkmkstart",
                                             "bkmkend",
                                             "mmathPr",
                                             "xe",
                                             "tc",
                                             "txe",
                                             "atnid",
                                             "atnauthor",
                                             "private",
                                             "wgrffmtfilter",
                                             "passwordhash",
                                             "ftnsep",
                                             "ftnsepc",
                                             "aftnsep",
                                             "aftnsepc",
                                             "template",
                                             "protusertbl",
                                             "blipuid",
                                             "picprop",
                                             "shpgrp",
                                             "do",
                                             "background",
                                             "listpicture",
                                             "fldtype"};

// The code page of an RTF \fcharset; 0 for "the document's code page".
int CodePageOfCharset(int nCharset)
{
    // Zero means that no code page is recorded for the font, so its text later falls back to the
    // document's code page. Charset 1, for example, has no case here and ends in the default.
    switch (nCharset) {
    case 0:
        return 1252;
    case 2:
        return 1252; // Symbol: its glyphs sit on the Windows-1252 positions
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    case 255:
        return 850;
    default:
        return 0;
    }
}

// In these code pages one character may take two bytes, so TextByte must not cut a run at an
// arbitrary length, and FlushBytes always sends such runs through the decoder.
bool IsDoubleByteCodePage(int nCodePage)
{
    return nCodePage == 932 || nCodePage == 936 || nCodePage == 949 || nCodePage == 950 || nCodePage == 1361;
}

// Returns 0 to 15, or -1 for a character that is no hex digit, so callers can use a sign test to
// detect a broken escape.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

// Scans the bytes once. Braces push and pop copies of the formatting state, control words change
// the top copy or emit characters, and plain bytes gather in m_sBytes until FlushBytes decodes
// them. Returns false only when the RTF signature is absent, with sText left empty; unbalanced or
// too deeply nested groups still return true and are described in sMessage.
bool CRtfReader::Read(std::string_view sRtf, size_t nMaxTextBytes, std::string& sText, std::string& sMessage,
                      bool& bCut)
{
    *this = CRtfReader();
    sText.clear();
    bCut = false;
    size_t nStart = 0;
    if (sRtf.substr(0, 3) == "\xEF\xBB\xBF") {
        nStart = 3;
    }
    while (nStart < sRtf.size() &&
           (sRtf[nStart] == ' ' || sRtf[nStart] == '\t' || sRtf[nStart] == '\r' || sRtf[nStart] == '\n')) {
        ++nStart;
    }
    if (sRtf.substr(nStart, 5) != "{\\rtf") {
        sMessage = "Not an RTF document";
        return false;
    }
    m_sIn = sRtf;
    m_nPos = nStart;
    m_nMax = nMaxTextBytes;
    // This base entry is never popped, so m_arrStack.back() stays valid even when the input has
    // more closing than opening braces.
    m_arrStack.push_back(CGroup()); // the state outside every group
    const size_t n = m_sIn.size();
    while (m_nPos < n && !Full()) {
        char c = m_sIn[m_nPos++];
        if (c == '{') {
            m_nSkipFallback = 0;
            // The base entry counts in size(), so exactly kMaxDepth groups fit. Deeper ones are
            // only counted, which keeps memory bounded while their closing braces are still
            // matched.
            if (static_cast<int>(m_arrStack.size()) > kMaxDepth) {
                ++m_nOverDepth;
                m_bOverDepthSeen = true;
            } else {
                CGroup group = m_arrStack.back();
                m_arrStack.push_back(group);
            }
        } else if (c == '}') {
            m_nSkipFallback = 0;
            // Groups that were never pushed are the innermost ones, so they must be closed first,
            // before anything is popped from the stack.
            if (m_nOverDepth > 0) {
                --m_nOverDepth;
            } else if (m_arrStack.size() > 1) {
                // Pending bytes are decoded before the group ends, so two bytes on either side of
                // a closing brace are never joined into one double-byte character.
                FlushBytes();
                m_arrStack.pop_back();
            } else {
                ++m_nExtraClose;
            }
        } else if (c == '\\') {
            if (m_nPos >= n) {
                break;
            }
            char d = m_sIn[m_nPos];
            if (IsAsciiLetter(d)) {
                size_t nWordStart = m_nPos;
                while (m_nPos < n && IsAsciiLetter(m_sIn[m_nPos]) && m_nPos - nWordStart < 32) {
                    ++m_nPos;
                }
                std::string_view sWord = m_sIn.substr(nWordStart, m_nPos - nWordStart);
                while (m_nPos < n && IsAsciiLetter(m_sIn[m_nPos])) {
                    ++m_nPos; // an over-long word: the rest of its letters are dropped
                }
                bool bNegative = false;
                // A minus belongs to the number only when a digit follows. In "\par-x" the hyphen
                // is left in the input and becomes text after the line break.
                if (m_nPos < n && m_sIn[m_nPos] == '-' && m_nPos + 1 < n && m_sIn[m_nPos + 1] >= '0' &&
                    m_sIn[m_nPos + 1] <= '9') {
                    bNegative = true;
                    ++m_nPos;
                }
                bool bHasParam = false;
                long long nValue = 0;
                while (m_nPos < n && m_sIn[m_nPos] >= '0' && m_sIn[m_nPos] <= '9') {
                    bHasParam = true;
                    // Digits past this bound are consumed but no longer added, so nValue stays
                    // below 10^12 and cannot overflow. The clamp below then makes both the value
                    // and its negation fit an int.
                    if (nValue < 100000000000LL) {
                        nValue = nValue * 10 + (m_sIn[m_nPos] - '0');
                    }
                    ++m_nPos;
                }
                nValue = std::min<long long>(nValue, 0x7FFFFFFF);
                // One space after a control word is its delimiter and not text; a second space is
                // kept as text.
                if (m_nPos < n && m_sIn[m_nPos] == ' ') {
                    ++m_nPos;
                }
                ControlWord(sWord, bHasParam, static_cast<int>(bNegative ? -nValue : nValue));
            } else {
                ++m_nPos;
                if (d == '\'') {
                    // An escape cut off by the end of the input yields -1 here and takes the same
                    // path as one with bad digits.
                    int nHigh = m_nPos < n ? HexValue(m_sIn[m_nPos]) : -1;
                    int nLow = m_nPos + 1 < n ? HexValue(m_sIn[m_nPos + 1]) : -1;
                    if (nHigh < 0 || nLow < 0) {
                        m_nPos += nHigh >= 0; // a broken escape is dropped, with the one hex digit it has
                    } else {
                        m_nPos += 2;
                        if (m_nSkipFallback > 0) {
                            --m_nSkipFallback;
                        } else {
                            TextByte(static_cast<unsigned char>(nHigh * 16 + nLow));
                        }
                    }
                } else {
                    ControlSymbol(d);
                }
            }
        } else if (c == '\r' || c == '\n') {
            // Line ends in the source are not text.
        } else if (m_nSkipFallback > 0) {
            --m_nSkipFallback;
        } else {
            TextByte(static_cast<unsigned char>(c));
        }
    }
    FlushBytes();
    // A high surrogate still waiting at the end has no partner left to come. FlushBytes has
    // already replaced and cleared it if any bytes followed it, so it is not written twice.
    if (m_cHighSurrogate) {
        AppendUtf8(m_sText, 0xFFFD);
    }
    if (m_sText.size() > m_nMax || (Full() && m_nPos < n)) {
        bCut = true;
        size_t nCut = std::min(m_sText.size(), m_nMax);
        // Steps back while the first dropped byte is a UTF-8 continuation byte, so no character is
        // split. For the bytes 61 C3 A9 with a limit of 2, byte 2 is A9, so the cut moves to 1 and
        // only "a" remains.
        while (nCut > 0 && nCut < m_sText.size() && (static_cast<unsigned char>(m_sText[nCut]) & 0xC0) == 0x80) {
            --nCut;
        }
        m_sText.resize(nCut);
    }
    std::string sNotes;
    auto note = [&](const std::string& s) {
        sNotes += sNotes.empty() ? "" : "; ";
        sNotes += s;
    };
    if (m_arrStack.size() > 1 || m_nOverDepth > 0) {
        // One is subtracted for the base entry, which is not a group of the document.
        note("Unbalanced braces: " + std::to_string(m_arrStack.size() - 1 + static_cast<size_t>(m_nOverDepth)) +
             " groups not closed");
    }
    if (m_nExtraClose > 0) {
        note("Unbalanced braces: " + std::to_string(m_nExtraClose) + " extra closing braces");
    }
    if (m_bOverDepthSeen) {
        note("Groups nested deeper than " + std::to_string(kMaxDepth) + " levels");
    }
    sMessage = sNotes;
    sText = std::move(m_sText);
    return true;
}

void CRtfReader::ControlWord(std::string_view sWord, bool bHasParam, int nParam)
{
    CGroup& group = m_arrStack.back();
    if (sWord == "bin") {
        // Binary data: its bytes are never markup, whatever they look like.
        size_t nSkip = bHasParam && nParam > 0 ? static_cast<size_t>(nParam) : 0;
        // The length is limited to the bytes that remain, so an exaggerated \bin count moves to
        // the end of the input and not past it.
        m_nPos += std::min(nSkip, m_sIn.size() - m_nPos);
        if (m_nSkipFallback > 0) {
            --m_nSkipFallback;
        }
        return;
    }
    if (sWord == "uc") {
        group.nUc = std::clamp(bHasParam ? nParam : 1, 0, 16);
        return;
    }
    if (sWord == "u" && bHasParam) {
        if (!group.bSkip) {
            Unicode(nParam);
        }
        m_nSkipFallback = group.nUc;
        return;
    }
    // A control word inside a fallback counts as one character, whatever its length, and has no
    // effect.
    if (m_nSkipFallback > 0) {
        --m_nSkipFallback;
        return;
    }
    if (sWord == "fonttbl") {
        // The table's text, such as font names, is dropped, while bFontTable keeps its control
        // words in use. Nested groups inherit both flags, so each font's own subgroup is read the
        // same way.
        group.bSkip = true;
        group.bFontTable = true;
        return;
    }
    // The skip flag stays set until the group closes, and groups opened inside it inherit it.
    for (const char* psz : kSkipDestinations) {
        if (sWord == psz) {
            group.bSkip = true;
            return;
        }
    }
    if (group.bFontTable) {
        // Inside the table \f names the font being defined, and the charset or code page that
        // follows is stored for it. "\f1\fcharset204" maps font 1 to 1251. If both \fcharset and
        // \cpg give a code page, the later one wins.
        if (sWord == "f") {
            m_nDefFontPending = nParam;
        } else if (sWord == "fcharset" && m_nDefFontPending >= 0) {
            int nCodePage = CodePageOfCharset(nParam);
            if (nCodePage) {
                m_mapFontCodePage[m_nDefFontPending] = nCodePage;
            }
        } else if (sWord == "cpg" && m_nDefFontPending >= 0 && nParam > 0) {
            m_mapFontCodePage[m_nDefFontPending] = nParam;
        }
        return;
    }
    // In the usual "\ansi\ansicpg1251" the first word sets 1252 and this one replaces it with
    // 1251.
    if (sWord == "ansicpg" && nParam > 0) {
        m_nDocCodePage = nParam;
        return;
    }
    if (sWord == "ansi") {
        m_nDocCodePage = 1252;
    } else if (sWord == "mac") {
        m_nDocCodePage = 10000;
    } else if (sWord == "pc") {
        m_nDocCodePage = 437;
    } else if (sWord == "pca") {
        m_nDocCodePage = 850;
    } else if (sWord == "deff") {
        m_nDefaultFont = nParam;
    } else if (sWord == "f") {
        group.nFont = nParam;
    } else if (sWord == "plain") {
        // A negative font makes CurrentCodePage use the document's default font.
        group.nFont = -1;
    }
    // Settings above take effect even in a skipped group; from here on words only produce text,
    // which a skipped group must not do.
    if (group.bSkip) {
        return;
    }
    if (sWord == "par" || sWord == "line" || sWord == "sect" || sWord == "page" || sWord == "row" || sWord == "lbr") {
        AppendChar('\n');
    } else if (sWord == "tab" || sWord == "cell" || sWord == "nestcell") {
        AppendChar('\t');
    } else if (sWord == "emdash") {
        AppendChar(0x2014);
    } else if (sWord == "endash") {
        AppendChar(0x2013);
    } else if (sWord == "bullet") {
        AppendChar(0x2022);
    } else if (sWord == "lquote") {
        AppendChar(0x2018);
    } else if (sWord == "rquote") {
        AppendChar(0x2019);
    } else if (sWord == "ldblquote") {
        AppendChar(0x201C);
    } else if (sWord == "rdblquote") {
        AppendChar(0x201D);
    } else if (sWord == "emspace" || sWord == "enspace" || sWord == "qmspace") {
        AppendChar(' ');
    }
}

void CRtfReader::ControlSymbol(char c)
{
    if (m_nSkipFallback > 0) {
        --m_nSkipFallback;
        return;
    }
    CGroup& group = m_arrStack.back();
    switch (c) {
    // Marks an optional destination. The whole group is skipped, whichever control word follows.
    case '*':
        group.bSkip = true;
        break;
    case '\\':
    case '{':
    case '}':
        // An escaped brace or backslash is ordinary text, so it joins the current byte run and
        // leaves the skip test to TextByte.
        TextByte(static_cast<unsigned char>(c));
        break;
    case '~':
        if (!group.bSkip) {
            AppendChar(0xA0);
        }
        break;
    case '_':
        if (!group.bSkip) {
            AppendChar('-');
        }
        break;
    // A backslash before a line end acts like \par. For a CR LF pair the CR gives the line break
    // and Read then ignores the bare LF, so only one break results.
    case '\n':
    case '\r':
        if (!group.bSkip) {
            AppendChar('\n');
        }
        break;
    case '\t':
        if (!group.bSkip) {
            AppendChar('\t');
        }
        break;
    default:
        break; // \- optional hyphen, \| \: and unknown symbols
    }
}

// Collects raw bytes rather than decoding each one, because the two halves of a double-byte
// character may arrive as separate \' escapes.
void CRtfReader::TextByte(unsigned char b)
{
    if (m_arrStack.back().bSkip) {
        return;
    }
    if (b < 0x20 && b != '\t') {
        return;
    }
    int nCodePage = CurrentCodePage();
    // A run holds bytes of one code page only. When the font changes it, the earlier bytes are
    // decoded with the old page before the new one is recorded.
    if (!m_sBytes.empty() && nCodePage != m_nBytesCodePage) {
        FlushBytes();
    }
    m_nBytesCodePage = nCodePage;
    m_sBytes.push_back(static_cast<char>(b));
    // Long runs are decoded as they come so that the text bound is seen; a double-byte code page waits for
    // the run's end, because a cut could split a character.
    if (m_sBytes.size() >= 64 * 1024 && !IsDoubleByteCodePage(nCodePage)) {
        FlushBytes();
    }
}

void CRtfReader::Unicode(int nParam)
{
    // RTF writes the 16-bit unit as a signed number, so values above 32767 come as negatives:
    // -3913 becomes 61623, which is U+F0B7.
    char32_t c = static_cast<char32_t>(nParam < 0 ? nParam + 65536 : nParam) & 0xFFFF;
    if (c >= 0xD800 && c <= 0xDBFF) {
        // Earlier bytes are written first, so that they stay ahead of the character whose first
        // half is now being held.
        FlushBytes();
        if (m_cHighSurrogate) {
            AppendUtf8(m_sText, 0xFFFD);
        }
        m_cHighSurrogate = c;
        return;
    }
    if (c >= 0xDC00 && c <= 0xDFFF && m_cHighSurrogate) {
        char32_t cHigh = m_cHighSurrogate;
        m_cHighSurrogate = 0;
        AppendChar(0x10000 + ((cHigh - 0xD800) << 10) + (c - 0xDC00));
        return;
    }
    AppendChar(c);
}

// Writes one character after everything before it: pending bytes first, then U+FFFD for a high
// surrogate that never got its partner.
void CRtfReader::AppendChar(char32_t c)
{
    FlushBytes();
    if (m_cHighSurrogate) {
        AppendUtf8(m_sText, 0xFFFD);
        m_cHighSurrogate = 0;
    }
    AppendUtf8(m_sText, c);
}

void CRtfReader::FlushBytes()
{
    if (m_sBytes.empty()) {
        return;
    }
    // The held surrogate came before these bytes, since Unicode flushes before storing it, so its
    // replacement character must be written ahead of them.
    if (m_cHighSurrogate) {
        AppendUtf8(m_sText, 0xFFFD);
        m_cHighSurrogate = 0;
    }
    bool bAscii = std::all_of(m_sBytes.begin(), m_sBytes.end(), [](char ch) { return (ch & 0x80) == 0; });
    // Pure ASCII runs are already valid UTF-8 and are copied without the decoder.
    if (bAscii && !IsDoubleByteCodePage(m_nBytesCodePage)) {
        m_sText += m_sBytes;
    } else if (!DecodeCharset(m_sBytes, CharsetOfCodePage(m_nBytesCodePage), m_sText)) {
        DecodeCharset(m_sBytes, "windows-1252", m_sText);
    }
    m_sBytes.clear();
}

// The group's font decides, or the default font if the group has none. A font without a recorded
// code page, including one the font table never defined, gets the document's.
int CRtfReader::CurrentCodePage() const
{
    int nFont = m_arrStack.back().nFont >= 0 ? m_arrStack.back().nFont : m_nDefaultFont;
    auto it = m_mapFontCodePage.find(nFont);
    return it != m_mapFontCodePage.end() ? it->second : m_nDocCodePage;
}
