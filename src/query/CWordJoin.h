// One joined include term of a v2 search statement: a word, which joins its partition's posting table
// fwc<N> (columns Fid, WordID, UseCt), or a wildcard, which joins the materialised file table of its plan
// zPlan_<PlanID> (columns FileID, UseCt). CQueryEngineV2::_BuildWordJoins makes one per include term,
// orders them by row estimate (smallest first, so that the statement starts from the rarest word) and
// turns them into the FROM-and-JOIN text, the omit conditions and the score expression.
//
// Threading: a plain value, local to one call.
#pragma once

#include <string>

struct CWordJoin
{
    int nAlias = 0;        // the term's position among the joins; the table alias is "C<nAlias>"
    int nPartition = -1;   // the word's partition, -1 for a wildcard
    int nWordID = -1;      // -1 for a wildcard
    bool bPlan = false;    // the term joins its plan table (or, without a stored plan, its word-id set)
    int nPlanID = -1;      // the term's nPlanID, -1 for a word
    int nRowEstimate = 0;  // the ordering key: rows of the table it starts from
    std::string sScore;    // "C<n>.UseCt" or "(C<n>.UseCt*<weight>)"
    std::string sTable;    // the joined table: "fwc<N>", "zPlan_<id>", or a derived table of word ids
    bool bDerived = false; // sTable is a derived table (a wildcard whose plan table was not stored)
};
