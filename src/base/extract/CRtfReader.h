// A reader of RTF documents that keeps their text (loader 805, and the compressed RTF bodies of .msg
// files): control words dropped, destination groups that hold no document text skipped (\*, fonttbl,
// colortbl, stylesheet, info, pict, field instructions ...), \'hh bytes decoded in the document's code page
// (\ansicpg, or the code page of the current font's \fcharset) through ICU, \uN with its \ucN fallback
// skipped, \par, \line, \row, \page to line breaks and \tab, \cell to tabs. Embedded objects keep their
// \result text.
//
// Hostile input: the parser is iterative; nesting deeper than kMaxDepth shares the deepest group's state;
// \binN skips at most the bytes that remain; unbalanced braces are tolerated (noted in the message).
//
// Threading: an object serves one thread at a time; separate objects share nothing.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class CRtfReader
{
public:
    static constexpr int kMaxDepth = 256;

    // Converts sRtf to UTF-8 text (at most nMaxTextBytes bytes; bCut set when it stopped there) in sText.
    // Returns false, with sText empty and sMessage saying why, when sRtf does not begin with "{\rtf"
    // (leading white space allowed). Otherwise true; sMessage notes unbalanced braces and over-deep
    // nesting. Never throws.
    bool Read(std::string_view sRtf, size_t nMaxTextBytes, std::string& sText, std::string& sMessage, bool& bCut);

private:
    struct CGroup
    {
        bool bSkip = false;      // the group's text is not document text
        bool bFontTable = false; // inside \fonttbl: \fN and \fcharsetN define fonts
        int nUc = 1;             // bytes of fallback that follow each \uN
        int nFont = -1;          // current font (-1: the default font)
    };

    void ControlWord(std::string_view sWord, bool bHasParam, int nParam);
    void ControlSymbol(char c);
    void TextByte(unsigned char b);
    void Unicode(int nParam);
    void AppendChar(char32_t c);
    void FlushBytes();
    int CurrentCodePage() const;
    bool Full() const { return m_sText.size() >= m_nMax; }

    std::string_view m_sIn;
    size_t m_nPos = 0;
    size_t m_nMax = 0;
    std::string m_sText;
    std::vector<CGroup> m_arrStack;
    int m_nOverDepth = 0; // groups opened beyond kMaxDepth and not yet closed
    bool m_bOverDepthSeen = false;
    int m_nExtraClose = 0;   // '}' with no open group
    int m_nSkipFallback = 0; // fallback bytes still to skip after \uN
    char32_t m_cHighSurrogate = 0;
    int m_nDocCodePage = 1252;
    int m_nDefaultFont = -1;
    int m_nDefFontPending = -1; // the font that \fN defines inside the font table
    std::map<int, int> m_mapFontCodePage;
    std::string m_sBytes; // text bytes not yet decoded, in m_nBytesCodePage
    int m_nBytesCodePage = 1252;
};
