// The list of SQL conditions of a WHERE clause.
#include "query/CClauseList.h"

void CClauseList::Add(const std::string& sClause)
{
    if (!sClause.empty()) {
        saClauses.push_back(sClause);
    }
}

std::string CClauseList::ToWhere() const
{
    if (saClauses.empty()) {
        return {};
    }
    std::string sOut = "WHERE ";
    for (std::size_t i = 0; i < saClauses.size(); ++i) {
        if (i) {
            sOut += " AND ";
        }
        sOut += saClauses[i];
    }
    return sOut;
}
