// One saved search: every filter criterion of a search as the filter panel holds it, the result of its
// last run, and when and how often it was used. The search history store (CSearchHistory) owns the items
// and keeps them in "SearchHistory.dat", one line per item (ToLine / FromLine).
//
// Operators and units are the indexes of the filter panel's combo entries (size operator 0 Over, 1 Is,
// 2 Under; size unit 0 Bytes .. 4 TB; duration unit 0 MS, 1 Seconds), not the request codes of
// CSearchRequest. Time stamps are local time "%Y-%m-%d %H:%M", so that comparing two stamps as text
// orders them in time.
//
// Threading: a plain value, used on the main window's UI thread.
#pragma once

#include <string>
#include <vector>

class CSearchHistoryItem
{
public:
    int nID = 0;                          // unique number given by the store, 1 or more; 0 before it is recorded
    bool bFavorite = false;               // spared by CSearchHistory::Trim while other items can go
    std::string sText;                    // search text
    std::string sFileName;                // file-name pattern
    std::string sPath;                    // path filter
    int nDomainID = 0;                    // file-type domain id; above 0 means a domain filter
    std::string sDomainName;              // the domain field's text (display and matching only)
    std::string sCountText;               // how often each word must occur
    int nCountMode = 0;                   // 0 "Or More Times", 1 "Times", 2 "Or Fewer Times"
    std::string sSizeText;                // size number as typed
    int nSizeOp = 0;                      // 0 Over, 1 Is, 2 Under
    int nSizeUnit = 2;                    // 0 Bytes, 1 KB, 2 MB, 3 GB, 4 TB
    std::string sDurText;                 // indexing-duration number as typed
    int nDurOp = 0;                       // 0 Over, 1 Is, 2 Under
    int nDurUnit = 0;                     // 0 MS, 1 Seconds
    int nDateMode = 0;                    // 0 none, 1 Past Hour .. 7 Past Decade, 8 Custom Range
    bool bAfterOn = false;                // "After Date" ticked
    bool bBeforeOn = false;               // "Before Date" ticked
    std::string sAfterText;               // after date, "%#m/%#d/%Y %I:%M" (with am/pm)
    std::string sBeforeText;              // before date, same format
    int nRankMode = 0;                    // 0 Relevance, 1 Count
    int nEngine = 1;                      // 0 v1, 1 v2
    int nResultCount = 0;                 // rows found by the last run
    double dDuration = 0.0;               // seconds of the last run
    int nResultLimit = 5000;              // row limit of the last run
    std::string sFirstUsed;               // stamp of the first run
    std::string sLastUsed;                // stamp of the last run
    int nUseCount = 0;                    // number of runs
    std::vector<std::string> arrUseTimes; // one stamp per run, oldest first

    // Copies every field, the ID and the stamps included.
    void CopyFrom(const CSearchHistoryItem& item) { *this = item; }
    // Records one run at sStamp (trimmed; an empty stamp changes nothing).
    void RecordUse(const std::string& sStamp);
    // Runs at or after sCutoff; an empty cutoff counts every run.
    int CountUsesSince(const std::string& sCutoff) const;
    // The one-line summary shown in the history screens ("(empty search)" when nothing is set).
    std::string Describe() const;
    // The file line (29 fields separated by '|'), without a line end.
    std::string ToLine() const;
    // Parses a file line into the item (reset first). False, with the item as new, for fewer than 11
    // fields.
    bool FromLine(const std::string& sLine);
    // The item's searchable texts, normalised, for the adaptive ranking.
    void GetTokens(std::vector<std::string>& arrOut) const;
    // How well the typed tokens match the item, 0 .. 1; every token must match something.
    double MatchQuality(const std::vector<std::string>& arrQueryTokens) const;
    // 1 / (1 + days since the last use / 14); 0 for a stamp that cannot be read. nowSecs: the local
    // "now" in seconds since the epoch (0: the clock's).
    double RecencyScore(long long nNowSecs = 0) const;
    // The last used stamp, or the first used one when that is empty.
    const std::string& LastUseKey() const { return sLastUsed.empty() ? sFirstUsed : sLastUsed; }
    // No criterion at all (rank mode and engine do not count).
    bool IsEmpty() const;
    // Same criteria as item (texts compared without regard to case; names, marks and use data aside).
    bool SameCriteria(const CSearchHistoryItem& item) const;
};

namespace zu {

// Lower-cased, with the separator characters made blanks, trimmed.
std::string NormalizeHistoryText(const std::string& sText);
// The words of the normalised text, in order.
void TokenizeHistoryText(const std::string& sText, std::vector<std::string>& arrOut);
// How well query token q matches item text t: 1.0 equal, 0.95 a word equals q, 0.86 a word begins
// with q, 0.72 / 0.64 q inside t, 0.5 q's letters in order (q of at most 4), else 0.
double TokenMatchScore(const std::string& sQuery, const std::string& sText);

} // namespace zu
