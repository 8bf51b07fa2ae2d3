// The text control's blocks.
#include "viewer/CDisplayBlocks.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char16_t kLineSeparator = 0x2028;

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsCutPunct(char16_t c)
{
    return c == u',' || c == u';' || c == u'.' || c == u':' || c == u')' || c == u']' || c == u'}' || c == u'>' ||
           c == u'|' || c == u'&' || c == u'/';
}

// Where a line piece from nStart to at most nLimit (both text offsets, nLimit < end of the line) is cut:
// after the last blank within the look-back, else after the last punctuation there, else at the limit;
// never between the two halves of a surrogate pair.
std::size_t CutPoint(std::u16string_view s, std::size_t nStart, std::size_t nLimit)
{
    const std::size_t nFloor =
        std::max(nStart + 1, nLimit - std::min<std::size_t>(nLimit, CDisplayBlocks::kCutLookBack));
    for (std::size_t p = nLimit; p > nFloor; --p) {
        if (s[p - 1] == u' ' || s[p - 1] == u'\t') {
            return p;
        }
    }
    for (std::size_t p = nLimit; p > nFloor; --p) {
        if (IsCutPunct(s[p - 1])) {
            return p;
        }
    }
    return IsHighSurrogate(s[nLimit - 1]) ? nLimit - 1 : nLimit;
}

} // namespace

std::size_t CDisplayBlocks::MaxDocUnits(std::size_t nText)
{
    // A cut lies more than kMaxBlockUnits - kCutLookBack units after the start of its block.
    return nText + nText / static_cast<std::size_t>(kMaxBlockUnits - kCutLookBack) + 1;
}

void CDisplayBlocks::Build(std::u16string_view sText, std::u16string& sDocOut)
{
    sDocOut.resize(MaxDocUnits(sText.size()));
    sDocOut.resize(Build(sText, sDocOut.data()));
}

std::size_t CDisplayBlocks::Build(std::u16string_view sText, char16_t* pDocOut)
{
    m_arrLineStarts.assign(1, 0);
    m_arrCuts.clear();
    for (std::size_t i = 0; i < sText.size(); ++i) {
        if (sText[i] == u'\n') {
            m_arrLineStarts.push_back(static_cast<int>(i + 1));
        }
    }
    const bool bGroup = static_cast<int>(m_arrLineStarts.size()) > kGroupLinesAbove;
    char16_t* o = pDocOut;
    const auto Append = [&o, sText](std::size_t nFrom, std::size_t nTo) {
        std::memcpy(o, sText.data() + nFrom, (nTo - nFrom) * sizeof(char16_t));
        o += nTo - nFrom;
    };
    std::size_t nBlockStart = 0; // text offset where the current block of the document starts
    int nLinesInBlock = 0;
    const std::size_t nLines = m_arrLineStarts.size();
    for (std::size_t k = 0; k < nLines; ++k) {
        const std::size_t nLine = static_cast<std::size_t>(m_arrLineStarts[k]);
        const std::size_t nEnd = k + 1 < nLines ? static_cast<std::size_t>(m_arrLineStarts[k + 1]) - 1 : sText.size();
        if (k > 0) {
            // The '\n' before this line: a join while the block stays small, else a block end.
            const bool bJoin = bGroup && nLinesInBlock < kLinesPerBlock &&
                               nEnd - nBlockStart <= static_cast<std::size_t>(kMaxBlockUnits);
            if (bJoin) {
                *o++ = kLineSeparator;
                ++nLinesInBlock;
            } else {
                *o++ = u'\n';
                nBlockStart = nLine;
                nLinesInBlock = 1;
            }
        } else {
            nLinesInBlock = 1;
        }
        // A line longer than a block is cut (only a line that starts its block can be too long).
        std::size_t p = nLine;
        while (nEnd - nBlockStart > static_cast<std::size_t>(kMaxBlockUnits)) {
            const std::size_t nCut =
                CutPoint(sText, nBlockStart, nBlockStart + static_cast<std::size_t>(kMaxBlockUnits));
            Append(p, nCut);
            *o++ = u'\n';
            m_arrCuts.push_back(static_cast<int>(nCut));
            p = nCut;
            nBlockStart = nCut;
        }
        Append(p, nEnd);
    }
    return static_cast<std::size_t>(o - pDocOut);
}

int CDisplayBlocks::DocPos(int nText) const
{
    // Breaks inserted before offsets up to nText lie before it in the document.
    const auto n = std::upper_bound(m_arrCuts.begin(), m_arrCuts.end(), nText) - m_arrCuts.begin();
    return nText + static_cast<int>(n);
}

int CDisplayBlocks::TextPos(int nDoc) const
{
    // The j-th break (from 0) sits at document position cut_j + j: count those before nDoc.
    int lo = 0;
    int hi = static_cast<int>(m_arrCuts.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (m_arrCuts[static_cast<std::size_t>(mid)] + mid < nDoc) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    // A break itself (nDoc == cut_lo + lo) maps to its cut offset, the offset after it.
    return nDoc - lo;
}
