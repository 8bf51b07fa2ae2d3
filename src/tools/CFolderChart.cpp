/*
 * Turns a folder's child sizes into coloured chart slices. BuildSlices looks up the parent and
 * then its children in the size map, drops those too small, puts the rest of the parent into one
 * last slice, and colours the slices once their number is known.
 */
#include "tools/CFolderChart.h"

#include <algorithm>

std::vector<CChartSlice> CFolderChart::BuildSlices(const CFolderSizeMap& map, const std::string& sFolder,
                                                   const std::vector<std::string>& arrChildren)
{
    std::vector<CChartSlice> arrSlices;
    uint64_t nParent = 0;
    map.SafeGetEx(sFolder, nParent);
    // A folder of 3,000,000 bytes drops children below 2000. Under 1500 bytes the limit is 0, so
    // the separate test for a size above 0 leaves out empty ones.
    const uint64_t nMin = nParent / 1500;
    uint64_t nSum = 0;
    for (size_t i = 0; i < arrChildren.size() && i < static_cast<size_t>(kMaxChildren); ++i) {
        CChartSlice s;
        s.sPath = sFolder + arrChildren[i] + "/";
        s.sLabel = arrChildren[i];
        map.SafeGetEx(s.sPath, s.nBytes);
        if (s.nBytes >= nMin && s.nBytes > 0) {
            nSum += s.nBytes;
            arrSlices.push_back(std::move(s));
        }
    }
    // The folder's own files and every child without a slice.
    if (nParent > nSum && (arrChildren.size() > arrSlices.size() || !arrSlices.empty())) {
        // nParent being above nSum keeps the unsigned difference from wrapping; 3000 less slices
        // of 2900 leaves 100.
        CChartSlice s;
        s.sPath = kOthers;
        s.sLabel = kOthers;
        s.nBytes = nParent - nSum;
        arrSlices.push_back(std::move(s));
    }
    const int n = static_cast<int>(arrSlices.size());
    for (int i = 0; i < n; ++i) {
        arrSlices[static_cast<size_t>(i)].nArgb = SliceColor(i, n);
    }
    return arrSlices;
}

uint32_t CFolderChart::SliceColor(int i, int n)
{
    // For slice 0 of 3, k is 85: alpha 85 is lifted to 128, red is 0, green 170 and blue 170.
    const uint32_t k = static_cast<uint32_t>(i + 1) * static_cast<uint32_t>(n > 0 ? 255 / n : 0);
    const uint32_t a = std::max<uint32_t>((37 * k) % 255, 128);
    const uint32_t r = (3 * k) % 255;
    const uint32_t g = (5 * k) % 255;
    const uint32_t b = 255 - (k % 255);
    return (a << 24) | (r << 16) | (g << 8) | b;
}
