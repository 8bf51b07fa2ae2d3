// An ordered list of SQL conditions that becomes a WHERE clause. Empty conditions are not added.
//
// Threading: a plain value, used by one thread.
#pragma once

#include "base/util/ZuContainers.h"

#include <string>

class CClauseList
{
public:
    // Appends sClause unless it is empty.
    void Add(const std::string& sClause);

    // "" for an empty list; otherwise "WHERE " and the conditions in the order added, joined by " AND ",
    // each unchanged (its own blanks included).
    std::string ToWhere() const;

    int Count() const { return static_cast<int>(saClauses.size()); }
    const CStringArray& Clauses() const { return saClauses; }

private:
    CStringArray saClauses;
};
