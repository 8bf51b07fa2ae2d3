// A wildcard plan as the engine keeps it in memory: the words a pattern ("rob*") matched, grouped by word
// partition, as the row of table FtsQueryPlan stores them. The engine's plan cache (CQueryEngine::mapPlans)
// holds one per pattern for its life.
#pragma once

#include <string>

struct CQueryPlan
{
    int nPlanID = -1;         // FtsQueryPlan.PlanID (names table zPlan_<id>); -1 until known
    int nCompileChecksum = 0; // MAX(FileID) of Uri when the plan was last compiled
    std::string sWildcard;    // the pattern, the plan's key
    std::string sPlanTables;  // partitions holding matching words, "12;40;", or "-" for none
    std::string sPlanIds;     // "<partition>;<id>,<id>,...,;" per partition (PlanIds and PlanIds2 joined)
    int nPlanComplexity = -1; // number of words; -1: too many matches (or not known)
};
