// The container names the program's code uses, as aliases of the standard containers. The program's
// maps and arrays need nothing beyond what std::unordered_map, std::map, std::set and std::vector give;
// a bucket count that a caller passes along with a map is a sizing hint (reserve), nothing more.
#pragma once

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

using CStringArray = std::vector<std::string>;
using CUIntArray = std::vector<unsigned>;
using CIntArray = std::vector<int>;
using CIntSet = std::set<int>;

using CMapIntToInt = std::unordered_map<int, int>;
using CMapStrToInt = std::unordered_map<std::string, int>;
using CMapIntToStr = std::unordered_map<int, std::string>;
using CMapIntToStringArray = std::unordered_map<int, CStringArray>;
