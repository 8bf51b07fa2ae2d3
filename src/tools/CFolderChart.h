// The folder-size chart's slices: the subfolders of one folder, each a slice of its size, the small ones
// (below 1/1500 of the folder) and those past the first 1001 gathered into one slice "Others..", each
// slice's colour spread over the chart by its rank.
//
// Threading: pure.
#pragma once

#include "tools/MFolderEnum_Mgr.h"

#include <cstdint>
#include <string>
#include <vector>

struct CChartSlice
{
    std::string sPath;  // the child folder's path with its '/', or "Others.."
    std::string sLabel; // its last component, or "Others.."
    uint64_t nBytes = 0;
    uint32_t nArgb = 0;
};

class CFolderChart
{
public:
    static constexpr int kMaxChildren = 1001;
    static constexpr const char* kOthers = "Others..";

    // The slices of folder sFolder (with its '/') over arrChildren (its subfolders' names, in the order
    // the chart takes them) and the sizes of the map.
    static std::vector<CChartSlice> BuildSlices(const CFolderSizeMap& map, const std::string& sFolder,
                                                const std::vector<std::string>& arrChildren);
    // The colour of slice i of n: k = (i + 1) x (255 div n); red (3k) mod 255, green (5k) mod 255, blue
    // 255 - (k mod 255), and alpha (37k) mod 255 lifted to at least 128, so that no slice is invisible.
    static uint32_t SliceColor(int i, int n);
};
