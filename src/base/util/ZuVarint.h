// Unsigned LEB128 varints: seven bits a byte, low bits first, the top bit set on every byte but the last.
// The posting blocks, the files' word lists and the sound keys' word lists are written in them.
//
// Threading: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zu {

inline void PutVarint(std::string& s, uint64_t n)
{
    while (n >= 0x80) {
        s += static_cast<char>((n & 0x7F) | 0x80);
        n >>= 7;
    }
    s += static_cast<char>(n);
}

inline std::size_t VarintSize(uint64_t n)
{
    std::size_t nBytes = 1;
    while (n >= 0x80) {
        n >>= 7;
        ++nBytes;
    }
    return nBytes;
}

// Reads the varint at s[i] into n and moves i past it. False for a varint that runs past the end or does not
// fit 64 bits.
inline bool GetVarint(std::string_view s, std::size_t& i, uint64_t& n)
{
    n = 0;
    for (int nShift = 0; i < s.size(); nShift += 7) {
        const auto c = static_cast<unsigned char>(s[i++]);
        if (nShift == 63 && (c & 0x7E) != 0) {
            return false; // the tenth byte may hold only the top bit
        }
        n |= uint64_t(c & 0x7F) << nShift;
        if ((c & 0x80) == 0) {
            return true;
        }
        if (nShift == 63) {
            return false;
        }
    }
    return false;
}

// Appends to arr the ids of a list of strictly ascending ids written as the varints of their distances, the
// first from nLast. False for a varint that runs past the end or does not fit 64 bits, a distance of 0 (an id
// twice) or an id past INT64_MAX: arr then holds the ids before the damage.
inline bool GetIdGaps(std::string_view s, uint64_t nLast, std::vector<int64_t>& arr)
{
    std::size_t i = 0;
    while (i < s.size()) {
        uint64_t nGap = 0;
        if (!GetVarint(s, i, nGap) || nGap == 0 || nGap > uint64_t(INT64_MAX) - nLast) {
            return false;
        }
        nLast += nGap;
        arr.push_back(static_cast<int64_t>(nLast));
    }
    return true;
}

} // namespace zu
