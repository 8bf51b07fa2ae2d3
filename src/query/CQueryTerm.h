// One term of a parsed search: a word, an omitted word, a wildcard pattern or a "#" tag, with the word id
// it resolved to in the index and, for a wildcard, the stored plan that expands it. The compiler
// (CQueryEngine::CompileQuery) makes the terms; the SQL builders and the phrase check read them.
//
// Threading: owned by its CQuery and used on the thread that uses the query.
#pragma once

#include "base/util/ZuContainers.h"

#include <map>
#include <string>

class CQueryTerm
{
public:
    // Wildcard kinds (nWildcard).
    static constexpr int kNoWildcard = 0;
    static constexpr int kWildcard = 1;        // holds '*' or '?'
    static constexpr int kLeadingWildcard = 2; // begins with '*' or '?'

    // A fresh term: ids, plan and partitions -1, weight -1 (the compiler sets 1), flags clear.
    CQueryTerm();

    // Copies a stored wildcard plan into the term: nPlanID, nPlanComplexity, and mapPartitionIds (replaced) from the
    // plan's id text, a sequence of "<partition>;<id>,<id>,...,;" pairs ("12;5,6,7,;40;81,;"). A pair whose
    // partition is not a number is skipped.
    void ApplyPlan(int nPlanIDIn, int nComplexity, const std::string& sPlanIds);

    // The ids of mapPartitionIds, partition by partition, appended to arr (no duplicates are added twice).
    void AppendPartitionIds(CUIntArray& arr) const;

    bool IsUsable() const { return nWordID >= 0 || nPlanComplexity >= 1; }

    std::string sLongText;   // for a word of more than 30 characters its whole lower-cased text, else empty
    std::string sText;       // the lower-cased token; a long word's index key (29 characters and '#')
    std::string sTyped;      // the token as typed, without omit marks and weight, case kept
    bool bOmit;              // files must not contain it
    int nWeight;             // multiplies the term's use count in the score; 1 by default
    int nWordID;             // word id in the index; -1 when not in the index or not looked up
    int nTypeID;             // indexer id (FtsAppID) of a "#" file-type tag; else -1
    bool bInPhrase;          // the token came from a quoted phrase
    int nPartition;          // word partition used for the word-id look-up; 0 for wildcard terms
    int nWildcard;           // kNoWildcard, kWildcard or kLeadingWildcard
    int nPlanComplexity;     // number of words the wildcard plan matched; -1: none yet, or too many
    int nPlanID;             // PlanID of the wildcard plan (names table zPlan_<id>); -1 none
    int nTablePartition;     // partition of sText for naming the fwc table; -1 until a builder computes it
    int nPlanChecksum;       // CompileChecksum of the plan (the index id state it was compiled at)
    std::string sPlanTables; // PlanTables text of the plan ("12;40;", "-")
    CUIntArray aWordIds;     // word ids the wildcard expands to
    std::map<int, std::string> mapPartitionIds; // partition -> its word ids, each followed by ','
};
