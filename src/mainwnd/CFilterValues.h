// The values of the filter panel as one plain record: what the search run reads from the panel's
// controls, and what a saved search puts back. The window fills it from its widgets; the request
// builder (CSearchRequestBuilder) and the history item conversion work on it without a widget.
//
// Operators and units are the combo indexes of the panel: size and duration operator 0 Over, 1 Is,
// 2 Under; size unit 0 Bytes, 1 KB, 2 MB, 3 GB, 4 TB; duration unit 0 MS, 1 Seconds; count operator
// 0 "Or More Times", 1 "Times", 2 "Or Fewer Times"; date mode 0 none, 1 Past Hour .. 7 Past Decade,
// 8 Custom Range.
//
// Threading: a plain value.
#pragma once

#include <ctime>
#include <string>
#include <vector>

class CSearchHistoryItem;

struct CFilterValues
{
    int nMode = 2;          // window mode: 0 Explore, 1 Simple, 2 Advanced, 3 Home
    std::string sText;      // search text
    std::string sCountText; // count number as typed
    int nCountOp = 0;
    int nDomainID = 0;                     // SrchPgDomSel of the chosen domain; above 0 filters by domain
    std::string sDomainName;               // the domain field's text
    std::vector<unsigned> arrDomainExtIds; // ExtIDs of the chosen domain
    std::string sFileName;
    std::string sPath;
    std::string sSizeText;
    int nSizeOp = 0;
    int nSizeUnit = 2;
    std::string sDurText;
    int nDurOp = 0;
    int nDurUnit = 0;
    int nDateMode = 0;
    bool bAfterOn = false;
    bool bBeforeOn = false;
    std::time_t tAfter = 0;  // the After picker (local time)
    std::time_t tBefore = 0; // the Before picker
    int nRankMode = 0;       // 0 Relevance, 1 Count
    int nEngine = 1;         // 0 v1, 1 v2
    std::string sFavFolder;  // Simple mode: the folder chosen in the favourites header

    // Copies the criteria into a saved search (Simple and Home mode: only the search text), with the
    // normalisation of the panel (no count without text, default unit without size, no date texts
    // outside Custom Range, Custom Range without a ticked box is no date).
    void FillHistoryItem(CSearchHistoryItem& item) const;
    // Takes the criteria of a saved search (out-of-range values fall back to the defaults); the date
    // texts are parsed back into tAfter / tBefore when they read as dates.
    void ApplyHistoryItem(const CSearchHistoryItem& item);
};

namespace zu {

// "%#m/%#d/%Y %I:%M" of a local time, with "am" or "pm" ("5/1/2024 02:03pm").
std::string FormatPickerTime(std::time_t t);
// Parses a picker text back (with or without am/pm, also a 24-hour "5/1/2024 14:03"). False when it
// does not read as a date and time.
bool ParsePickerTime(const std::string& sText, std::time_t& tOut);
// The number of a numeric field: digits and '.' kept (',' dropped), "" when none.
std::string NumericText(const std::string& sText);

} // namespace zu
