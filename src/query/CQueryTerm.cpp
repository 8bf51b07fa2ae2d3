// A term of the parsed search: defaults and the reading of a plan's id text.
#include "query/CQueryTerm.h"

#include <charconv>
#include <set>
#include <string_view>

namespace {

// Parses a whole decimal text (optional '-') into nOut. False for anything else.
bool ParseInt(std::string_view s, int& nOut)
{
    if (s.empty()) {
        return false;
    }
    const char* pEnd = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), pEnd, nOut);
    return ec == std::errc() && p == pEnd;
}

} // namespace

CQueryTerm::CQueryTerm()
    : bOmit(false), nWeight(-1), nWordID(-1), nTypeID(-1), bInPhrase(false), nPartition(0), nWildcard(kNoWildcard),
      nPlanComplexity(-1), nPlanID(-1), nTablePartition(-1), nPlanChecksum(0)
{
}

void CQueryTerm::ApplyPlan(int nPlanIDIn, int nComplexity, const std::string& sPlanIds)
{
    nPlanID = nPlanIDIn;
    nPlanComplexity = nComplexity;
    mapPartitionIds.clear();
    // Items end with ';' and alternate: a partition number, then that partition's id list.
    std::string_view s(sPlanIds);
    while (!s.empty()) {
        const std::size_t nSemi1 = s.find(';');
        if (nSemi1 == std::string_view::npos) {
            break;
        }
        const std::string_view sPart = s.substr(0, nSemi1);
        s.remove_prefix(nSemi1 + 1);
        const std::size_t nSemi2 = s.find(';');
        const std::string_view sIds = s.substr(0, nSemi2);
        s.remove_prefix(nSemi2 == std::string_view::npos ? s.size() : nSemi2 + 1);
        int nPart = -1;
        if (ParseInt(sPart, nPart)) {
            mapPartitionIds[nPart] = std::string(sIds);
        }
    }
}

void CQueryTerm::AppendPartitionIds(CUIntArray& arr) const
{
    std::set<unsigned> setSeen(arr.begin(), arr.end());
    for (const auto& [nPart, sIds] : mapPartitionIds) {
        std::string_view s(sIds);
        while (!s.empty()) {
            const std::size_t nComma = s.find(',');
            const std::string_view sId = s.substr(0, nComma);
            s.remove_prefix(nComma == std::string_view::npos ? s.size() : nComma + 1);
            int nId = -1;
            if (ParseInt(sId, nId) && nId >= 0 && setSeen.insert(static_cast<unsigned>(nId)).second) {
                arr.push_back(static_cast<unsigned>(nId));
            }
        }
    }
}
