// The fixed "#" tags found in a parsed search ("#NoData", "#TextUnicode8", "#Logs", ...), each a filter on
// the tag columns of table Uri. query/ZuSqlClauses.h reads them from a query and turns them into SQL.
#pragma once

struct CTagFlags
{
    bool bNoData = false;
    bool bNoOpen = false;
    bool bTooBig = false;
    bool bHighAscii = false;
    bool bPathTooLong = false;
    bool bLogs = false;       // files in the program's log folder only
    int nEncoding = 0;        // 0 none, else the value of Uri.TagEncoding asked for (1 ASCII .. 5 ASCII binary)
    bool bAnyUnicode = false; // Uri.TagEncoding > 1

    bool Any() const
    {
        return bNoData || bNoOpen || bTooBig || bHighAscii || bPathTooLong || bLogs || nEncoding != 0 || bAnyUnicode;
    }
};
