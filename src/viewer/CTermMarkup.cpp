// The term markup engine.
#include "viewer/CTermMarkup.h"

#include "base/text/ZuText.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zu::viewer {

namespace {

// Eight bytes that are all ASCII and hold no '\r' (the only ASCII byte that the line-end form changes).
bool PlainAsciiWord(uint64_t w)
{
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHighs = 0x8080808080808080ULL;
    const uint64_t x = w ^ (kOnes * '\r'); // a zero byte where w has '\r'
    // Subtracting one from a zero byte of x borrows into its top bit, so a '\r' shows there: 0x00
    // gives 0xFF, while '\n' (0x07 after the xor) gives 0x06 and stays clear. The borrow can also
    // mark a byte above a real '\r', which does no harm because the whole word is refused anyway.
    // Byte order plays no part.
    return ((w | ((x - kOnes) & ~x)) & kHighs) == 0;
}

// The conversion of Utf8ToDisplay and Utf8ToDisplayLines in one pass: the text is large (a document of
// many megabytes), so the units are written in place into a buffer of the most they can take (one unit a
// byte: a four-byte character gives two) and runs of plain ASCII go eight bytes at a time.
template <bool bLines> std::u16string ConvertUtf8(std::string_view s)
{
    std::u16string out(s.size(), u'\0');
    char16_t* const pOut0 = out.data();
    char16_t* o = pOut0;
    const unsigned char* const p0 = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    // Each step writes at most as many units as it consumes bytes, so o never runs ahead of i.
    // That is why the writes below need no bounds check, the block of eight included.
    while (i < n) {
        if (i + 8 <= n) {
            uint64_t w = 0;
            std::memcpy(&w, p0 + i, sizeof w);
            // With line ends to change, a '\r' sends the word to the byte path below; without,
            // only a non-ASCII byte does.
            if (bLines ? PlainAsciiWord(w) : (w & 0x8080808080808080ULL) == 0) {
                for (int k = 0; k < 8; ++k) {
                    o[k] = static_cast<char16_t>(p0[i + static_cast<std::size_t>(k)]);
                }
                o += 8;
                i += 8;
                continue;
            }
        }
        const unsigned char c = p0[i];
        if (c < 0x80) {
            if (bLines && c == '\r') {
                if (i + 1 < n && p0[i + 1] == '\n') {
                    // Skipping just the '\r' lets the next pass write the '\n', so "a\r\nb" gives
                    // three units from four bytes. A '\r' followed by anything else, or by the
                    // end, is written as '\n' itself.
                    ++i; // the '\n' comes next
                    continue;
                }
                *o++ = u'\n';
            } else {
                *o++ = static_cast<char16_t>(c);
            }
            ++i;
            continue;
        }
        std::size_t nLen = 1;
        char32_t cp = zu::Utf8DecodeAt(s, i, nLen);
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD; // an ill-formed byte
        } else if (bLines && (cp == 0xFDD0 || cp == 0xFDD1)) {
            cp = 0xFFFD; // what the text document takes for frame marks
        }
        if (cp > 0xFFFF) {
            *o++ = static_cast<char16_t>(U16_LEAD(cp));
            *o++ = static_cast<char16_t>(U16_TRAIL(cp));
        } else {
            *o++ = static_cast<char16_t>(cp);
        }
        i += nLen;
    }
    // Cuts off the unused tail: multi-byte characters and dropped '\r' bytes leave fewer units
    // than bytes.
    out.resize(static_cast<std::size_t>(o - pOut0));
    return out;
}

} // namespace

std::u16string Utf8ToDisplay(std::string_view s)
{
    return ConvertUtf8<false>(s);
}

std::u16string Utf8ToDisplayLines(std::string_view s)
{
    return ConvertUtf8<true>(s);
}

std::string DisplayToUtf8(std::u16string_view s)
{
    std::string out;
    // A lower bound only: a unit gives one to three bytes and a surrogate pair four, so non-ASCII
    // text may still grow the buffer.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (U16_IS_LEAD(cp) && i + 1 < s.size() && U16_IS_TRAIL(s[i + 1])) {
            cp = U16_GET_SUPPLEMENTARY(cp, s[i + 1]);
            ++i;
        } else if (U16_IS_SURROGATE(cp)) {
            // A surrogate without its partner has no UTF-8 form and becomes U+FFFD, so such text
            // does not survive a round trip.
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            // For example U+00E9: 0xC0 | 3 is 0xC3 and 0x80 | 0x29 is 0xA9. The longer forms below
            // cut off six bits a byte in the same way.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u16string LowerDisplay(std::u16string_view s)
{
    std::u16string out(s);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char16_t c = out[i];
        if (c < 0x80) {
            if (c >= 'A' && c <= 'Z') {
                out[i] = static_cast<char16_t>(c + 32);
            }
            continue;
        }
        if (U16_IS_LEAD(c) && i + 1 < out.size() && U16_IS_TRAIL(out[i + 1])) {
            const UChar32 cp = U16_GET_SUPPLEMENTARY(c, out[i + 1]);
            const UChar32 lower = u_tolower(cp);
            // Written back only when the result is a pair again, which keeps every later offset in
            // place: U+10400 (D801 DC00) becomes U+10428 (D801 DC28).
            if (lower != cp && U16_LENGTH(lower) == 2) {
                out[i] = static_cast<char16_t>(U16_LEAD(lower));
                out[i + 1] = static_cast<char16_t>(U16_TRAIL(lower));
            }
            // Steps over the trail unit, which would otherwise be looked at alone as a surrogate.
            ++i;
            continue;
        }
        if (U16_IS_SURROGATE(c)) {
            continue;
        }
        const UChar32 lower = u_tolower(c);
        if (lower != c && U16_LENGTH(lower) == 1) {
            out[i] = static_cast<char16_t>(lower);
        }
    }
    return out;
}

namespace {

// Needs nEnd >= 1; the callers test for the start of the text first.
char32_t CodePointBefore(std::u16string_view s, std::size_t nEnd)
{
    const char16_t c = s[nEnd - 1];
    if (U16_IS_TRAIL(c) && nEnd >= 2 && U16_IS_LEAD(s[nEnd - 2])) {
        return U16_GET_SUPPLEMENTARY(s[nEnd - 2], c);
    }
    return c;
}

// Needs nPos < s.size(); the callers check it.
char32_t CodePointAt(std::u16string_view s, std::size_t nPos)
{
    const char16_t c = s[nPos];
    if (U16_IS_LEAD(c) && nPos + 1 < s.size() && U16_IS_TRAIL(s[nPos + 1])) {
        return U16_GET_SUPPLEMENTARY(c, s[nPos + 1]);
    }
    return c;
}

bool IsWordUnit(char32_t c)
{
    // A lone surrogate counts as a word character, as an ill-formed byte does for the word rules.
    return (c >= 0xD800 && c <= 0xDFFF) || zu::IsWordChar(c);
}

} // namespace

bool IsWholeWord(std::u16string_view s, std::size_t nStart, std::size_t nEnd)
{
    // Whole code points are read on both sides, so a word character outside the BMP next to the
    // match counts as one and not as two halves. The start and the end of the text count as word
    // boundaries.
    if (nStart > 0 && IsWordUnit(CodePointBefore(s, nStart))) {
        return false;
    }
    if (nEnd < s.size() && IsWordUnit(CodePointAt(s, nEnd))) {
        return false;
    }
    return true;
}

bool IsWordStart(std::u16string_view s, std::size_t nStart)
{
    return nStart == 0 || !IsWordUnit(CodePointBefore(s, nStart));
}

std::size_t WordEnd(std::u16string_view s, std::size_t nPos)
{
    while (nPos < s.size() && IsWordUnit(CodePointAt(s, nPos))) {
        // Steps by whole code points, so the end returned never falls inside a surrogate pair.
        nPos += CodePointAt(s, nPos) > 0xFFFF ? 2 : 1;
    }
    return nPos;
}

} // namespace zu::viewer

// The matches hold offsets into the old text, so they go together with it. The colours stay, and
// matchCounts is left until FindOccurrences runs again.
void CTermMarkup::SetText(std::u16string sText)
{
    m_sText = std::move(sText);
    m_sLower.clear();
    m_sLower.shrink_to_fit();
    m_bLowerMade = false;
    matches.Clear();
}

// The reference is to the member itself, so its content lasts only until the next SetText.
const std::u16string& CTermMarkup::Lower()
{
    if (!m_bLowerMade) {
        m_sLower = zu::viewer::LowerDisplay(m_sText);
        m_bLowerMade = true;
    }
    return m_sLower;
}

std::string CTermMarkup::TermKey(const std::string& sTerm, bool bMatchCase)
{
    if (bMatchCase) {
        return sTerm;
    }
    // Goes through display units so that the term gets the same case mapping as the text copy it
    // is searched in. Ill-formed bytes come out as U+FFFD here, while the match-case key keeps the
    // term's bytes as they are.
    return zu::viewer::DisplayToUtf8(zu::viewer::LowerDisplay(zu::viewer::Utf8ToDisplay(sTerm)));
}

COLORREF CTermMarkup::GetSlotColor(unsigned nSlot)
{
    static constexpr COLORREF kPalette[12] = {
        RGB(255, 254, 72), RGB(18, 80, 255), RGB(0, 153, 38),   RGB(255, 151, 42), RGB(255, 0, 14),  RGB(159, 15, 153),
        RGB(4, 108, 26),   RGB(97, 205, 54), RGB(255, 202, 56), RGB(255, 99, 29),  RGB(212, 8, 153), RGB(112, 20, 157),
    };
    const auto it = colourCache.find(static_cast<int>(nSlot));
    if (it != colourCache.end()) {
        return it->second;
    }
    // Light mode skips the first entry: pale yellow does not read on a light background.
    const std::size_t n = colourCache.size() + (darkMode ? 0 : 1);
    COLORREF cr = 0;
    if (n < 12) {
        cr = kPalette[n];
    } else {
        const int s = static_cast<int>(nSlot);
        // For example slot 78 in light mode: r = 177, g = 16 * 5 + 50 = 130, b = 19 + 50 = 69. Two
        // of the three are above 128, so adjust darkens them to 66, 19 and 29.
        int r = 255 - s;
        int g = (s % 31) * 5 + 50;
        int b = (3 * s % 215) + 50;
        if (darkMode) {
            const bool bRedHigh = r >= 218;
            if (bRedHigh) {
                g += 32;
            } else {
                g += 22;
                r += 32;
            }
            if (bRedHigh && b < 228) {
                b += 22;
            } else if (!bRedHigh && b < 238) {
                b += 12;
            }
        }
        // Counted before any change, so that adjust judges all three channels by the same balance
        // of high and low.
        int nHigh = 0;
        int nLow = 0;
        for (int v : {r, g, b}) {
            (v > 128 ? nHigh : nLow)++;
        }
        auto adjust = [&](int& v) {
            if (darkMode && nLow > nHigh) {
                if (v >= 61 && v <= 127) {
                    v += 100;
                } else if (v >= 31 && v <= 59) {
                    v -= 20;
                }
            } else if (!darkMode && nLow <= nHigh) {
                if (v >= 129 && v <= 199) {
                    v -= 111;
                } else if (v >= 201 && v <= 229) {
                    v += 25;
                } else if (v >= 65 && v <= 127) {
                    v -= 40;
                }
            }
            // Brings the value into 0..255 even when it is negative: slot 300 starts with r = -45,
            // which becomes 211.
            v = ((v % 256) + 256) % 256;
        };
        adjust(r);
        adjust(g);
        adjust(b);
        cr = RGB(r, g, b);
    }
    // Storing the colour also moves the next new slot on to the next palette entry. A later change
    // of darkMode does not recolour a slot held here.
    colourCache[static_cast<int>(nSlot)] = cr;
    return cr;
}

COLORREF CTermMarkup::GetTermColor(const std::string& sTerm)
{
    // The term is the key as searched, so a term may hold one colour for its exact text and
    // another for its lower-case key.
    const auto it = termColours.find(sTerm);
    if (it != termColours.end()) {
        return it->second;
    }
    const std::size_t k = termColours.size();
    // k counts all terms coloured so far, also those that share a slot through their id. If the
    // first two terms share an id, both use slot 34 and the third takes colourSlots[2], which is
    // 68. Past the end of the sequence the slot is 0.
    unsigned nSlot = k < colourSlots.size() ? colourSlots[k] : 0;
    const auto itId = termIds.find(sTerm);
    if (itId != termIds.end()) {
        const auto itSlot = idSlots.find(itId->second);
        if (itSlot != idSlots.end()) {
            nSlot = static_cast<unsigned>(itSlot->second);
        } else {
            // The first term of an id fixes the slot for the others, which then find it in
            // idSlots.
            idSlots[itId->second] = static_cast<int>(nSlot);
        }
    }
    const COLORREF cr = GetSlotColor(nSlot);
    termColours[sTerm] = cr;
    return cr;
}

int CTermMarkup::FindOccurrences(bool bMatchCase)
{
    colourSlots.clear();
    matches.Clear();
    lastMatchCase = bMatchCase;
    if (termModes.empty()) {
        return -1;
    }
    const std::size_t nSlots = std::max(termModes.size(), termColours.size()) + 22;
    colourSlots.reserve(nSlots);
    for (std::size_t i = 0; i < nSlots; ++i) {
        // Gives 34, 51, 68 and so on up to 136, then 2 (153 % 151) at i = 7 and 27 (178 % 151) at
        // i = 8, where the extra 8 sets in.
        colourSlots.push_back(static_cast<unsigned>((17 * i + 34 + (i >= 8 ? 8 : 0)) % 151));
    }

    // Terms in case-insensitive order (ties by their exact text), so the colours do not depend on the
    // hash order of the table.
    std::vector<std::pair<std::string, std::string>> arrTerms; // (lower key, term)
    arrTerms.reserve(termModes.size());
    for (const auto& [sTerm, nMode] : termModes) {
        (void)nMode;
        arrTerms.emplace_back(TermKey(sTerm, false), sTerm);
    }
    std::sort(arrTerms.begin(), arrTerms.end());

    // Only the search uses the lower-case copy; the word tests below read m_sText at the same
    // offsets, which works because both have the same length.
    const std::u16string& sText = bMatchCase ? m_sText : Lower();
    const std::u16string_view svText(sText);
    int nResult = -1;
    for (const auto& [sLowerKey, sTerm] : arrTerms) {
        const int nMode = termModes[sTerm];
        if (sTerm.empty()) {
            continue;
        }
        const std::string sKey = bMatchCase ? sTerm : sLowerKey;
        const std::u16string sNeedle = zu::viewer::Utf8ToDisplay(sKey);
        matchCounts.erase(sKey);
        // Asked for before the search, so a term without a match takes a colour too and the
        // colours follow the term table, not the text.
        const COLORREF cr = GetTermColor(sKey);
        int nCount = 0;
        if (!sNeedle.empty()) {
            std::size_t p = svText.find(sNeedle, 0);
            while (p != std::u16string_view::npos) {
                std::size_t e = p + sNeedle.size();
                bool bAccept = true;
                if (nMode == zu::viewer::kModeWholeWord) {
                    bAccept = zu::viewer::IsWholeWord(m_sText, p, e);
                } else if (nMode == zu::viewer::kModeWordPrefix) {
                    bAccept = zu::viewer::IsWordStart(m_sText, p);
                    e = bAccept ? zu::viewer::WordEnd(m_sText, e) : e;
                } else if (nResult < 0) {
                    // This is the first hit of the first term in sort order that has one, not the
                    // lowest offset: terms "a" and "b" over "ba" give 1.
                    nResult = static_cast<int>(p);
                }
                if (bAccept) {
                    matches.Insert(CMatch{static_cast<int>(p), static_cast<int>(e), cr});
                    ++nCount;
                }
                // Going on from p + 1 finds overlapping matches: "aa" in "aaaa" counts three. An
                // accepted prefix match has taken the rest of its word, so its search goes on from
                // that word's end. Either way p grows, as the needle is not empty.
                p = svText.find(sNeedle, nMode == zu::viewer::kModeWordPrefix && bAccept ? e : p + 1);
            }
        }
        matchCounts[sKey] = nCount;
    }
    return nResult;
}
