// The logic of the two history screens without a widget: the rows of the Home list for a list mode and
// a typed text, their right-hand texts, the Home layout's rectangles for a window width, and the line
// and filter of the Recent Searches dialog. The widgets (CHistoryHome, CDlgSearchHistory) only place
// and show what these return.
//
// Threading: the main window's UI thread (the store has no lock).
#pragma once

#include <ctime>
#include <string>
#include <vector>

class CSearchHistory;
class CSearchHistoryItem;

namespace zu::history {

// List modes of the Home list.
inline constexpr int kModeAdaptive = 0, kModeRecent = 1, kModeOftenUsed = 2;
inline constexpr int kHomeRows = 10;
inline constexpr const char* kWelcome = "Welcome to ZuFinder :-)";
inline constexpr const char* kNoMatch = "No matching searches. Press Enter to search.";

struct CHomeRow
{
    int nID = 0;
    std::string sText;  // CSearchHistoryItem::Describe
    std::string sRight; // the right-hand text of the mode ("" in Adaptive)
};

struct CHomeList
{
    std::vector<CHomeRow> arrRows; // at most kHomeRows
    std::string sWelcome;          // shown when arrRows is empty ("" otherwise)
    bool bHeading = false;         // "Search History" shows (the store holds at least one search)
};

// The Home list for a mode (the effective mode: Adaptive unless the diagnostics are on) and the typed text.
// tNow: seconds since the epoch. Without a store: no rows and the welcome text.
CHomeList BuildHomeList(const CSearchHistory* pStore, int nMode, const std::string& sTyped, std::time_t tNow);

// "(LastUse: 5 minutes ago)" and so on, from the record's last (else first) use; "(LastUse: unknown)"
// for a stamp that cannot be read.
std::string LastUseText(const CSearchHistoryItem& item, std::time_t tNow);
// The local time 30 days before tNow, "%Y-%m-%d %H:%M".
std::string UseCutoffStamp(std::time_t tNow);
// Whether a saved search holds any criterion (the Recent and Often Used lists leave the others out).
bool HasCriterion(const CSearchHistoryItem& item);

// The Home layout for a client width W and height nClientH (pixels): where the pill, the heading, the
// list-mode buttons, the welcome text and the ten rows go.
struct CRect
{
    int x = 0, y = 0, w = 0, h = 0;
};
struct CHomeLayout
{
    int nContentLeft = 0, nContentWidth = 0;
    CRect rcPill, rcTitle, rcHeading, rcWelcome;
    CRect arrModeButtons[3]; // Recent, Adaptive, Often Used (w 0 when hidden)
    bool bButtonsStacked = false;
    CRect arrRows[kHomeRows];
};
// nItemH: the search combo's item height (18 when below 1); nComboH its height (nItemH + 4 when below 1);
// nTitleW/H: the title's own text size; bDiag: the list-mode buttons show.
CHomeLayout LayoutHome(int W, int nClientH, int nItemH, int nComboH, bool bDiag, int nTitleW, int nTitleH);

// The Recent Searches dialog: the text a filter looks in, lower-cased, and whether a record passes the
// filter's tokens (every token, lower-cased, occurs in that text).
std::string RecentSearchLine(const CSearchHistoryItem& item);
bool MatchesHistoryFilter(const CSearchHistoryItem& item, const std::vector<std::string>& arrTokens);
// The filter text split at blanks and tabs.
std::vector<std::string> FilterTokens(const std::string& sFilter);

} // namespace zu::history
