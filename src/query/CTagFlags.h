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

    // The same tags typed as omitted words ("-#NoData"): the files that do not carry them.
    bool bNotNoData = false;
    bool bNotNoOpen = false;
    bool bNotTooBig = false;
    bool bNotHighAscii = false;
    bool bNotPathTooLong = false;
    bool bNotLogs = false;
    int nNotEncoding = 0;
    bool bNotAnyUnicode = false;

    bool AnyOmitted() const
    {
        return bNotNoData || bNotNoOpen || bNotTooBig || bNotHighAscii || bNotPathTooLong || bNotLogs ||
               nNotEncoding != 0 || bNotAnyUnicode;
    }
    bool Any() const
    {
        return bNoData || bNoOpen || bTooBig || bHighAscii || bPathTooLong || bLogs || nEncoding != 0 || bAnyUnicode ||
               AnyOmitted();
    }
    // Records the tags set in tTyped as omitted ones.
    void AddOmitted(const CTagFlags& tTyped)
    {
        bNotNoData |= tTyped.bNoData;
        bNotNoOpen |= tTyped.bNoOpen;
        bNotTooBig |= tTyped.bTooBig;
        bNotHighAscii |= tTyped.bHighAscii;
        bNotPathTooLong |= tTyped.bPathTooLong;
        bNotLogs |= tTyped.bLogs;
        if (tTyped.nEncoding != 0) {
            nNotEncoding = tTyped.nEncoding;
        }
        bNotAnyUnicode |= tTyped.bAnyUnicode;
    }
};
