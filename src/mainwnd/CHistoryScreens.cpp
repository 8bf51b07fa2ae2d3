// The logic of the history screens.
#include "mainwnd/CHistoryScreens.h"

#include "base/text/ZuText.h"
#include "base/util/ZuStrings.h"
#include "mainwnd/CSearchHistory.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zu::history {

namespace {

// Turns stored searches into plain texts and rectangles that a widget can show as they are.
// BuildHomeList picks and orders the records by mode, cuts them to kHomeRows and words each row
// with LastUseText or a use count, while LayoutHome works out from the window size alone where
// those rows go. For the dialog, FilterTokens splits the filter and MatchesHistoryFilter looks for
// each token in RecentSearchLine's text. Nothing is kept between calls, and the current time is
// passed in, so the same input and store give the same result.
std::string Plural(int n)
{
    return n == 1 ? "" : "s";
}

int Digits(const std::string& s, std::size_t nPos, std::size_t nLen)
{
    return std::atoi(s.substr(nPos, nLen).c_str());
}

} // namespace

bool HasCriterion(const CSearchHistoryItem& item)
{
    // Texts are trimmed first, so a field of blanks is no criterion. The favorite mark and the
    // result figures do not count either.
    return !zu::Trim(item.sText).empty() || !zu::Trim(item.sFileName).empty() || !zu::Trim(item.sPath).empty() ||
           !zu::Trim(item.sCountText).empty() || !zu::Trim(item.sSizeText).empty() ||
           !zu::Trim(item.sDurText).empty() || item.nDomainID > 0 || item.nDateMode != 0 || item.bAfterOn ||
           item.bBeforeOn;
}

std::string UseCutoffStamp(std::time_t tNow)
{
    return CSearchHistory::WindowStartStamp(30, tNow);
}

std::string LastUseText(const CSearchHistoryItem& item, std::time_t tNow)
{
    const std::string s = zu::Trim(item.sLastUsed.empty() ? item.sFirstUsed : item.sLastUsed);
    if (s.size() < 10) {
        return "(LastUse: unknown)";
    }
    std::tm tm{};
    // Fields are read by position from "YYYY-MM-DD HH:MM", whatever the separators are. Text that
    // is not a number reads as 0, which the range check below rejects for year, month and day; a
    // stamp with a date only counts from midnight.
    tm.tm_year = Digits(s, 0, 4) - 1900;
    tm.tm_mon = Digits(s, 5, 2) - 1;
    tm.tm_mday = Digits(s, 8, 2);
    if (s.size() >= 16) {
        tm.tm_hour = Digits(s, 11, 2);
        tm.tm_min = Digits(s, 14, 2);
    }
    // -1 lets mktime find out whether daylight saving time applied at that local time.
    tm.tm_isdst = -1;
    const int nYear = tm.tm_year + 1900, nMonth = tm.tm_mon + 1, nDay = tm.tm_mday;
    if (nYear < 1900 || nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > 31 || tm.tm_hour > 23 || tm.tm_min > 59) {
        return "(LastUse: unknown)";
    }
    // mktime normalises its argument in place, so it works on a copy and tm keeps the values to
    // compare with.
    std::tm tmCheck = tm;
    const std::time_t tThen = std::mktime(&tmCheck);
    // mktime moves 31 April to 1 May: such a day is not a date.
    if (tThen == static_cast<std::time_t>(-1) || tmCheck.tm_mday != nDay || tmCheck.tm_mon != tm.tm_mon) {
        return "(LastUse: unknown)";
    }
    const double dMinutes = std::difftime(tNow, tThen) / 60.0;
    // The added half second keeps a rounding error from dropping a whole minute, yet never rounds
    // up a real second: 299 s gives 4.99 and stays 4. A use just now or in the future reads as 1
    // minute.
    const int nMinutes = std::max(1, static_cast<int>(dMinutes + 0.5 / 60.0));
    std::string sAgo;
    if (nMinutes < 60) {
        sAgo = fmt::sprintf("%d minute%s ago", nMinutes, Plural(nMinutes));
    } else if (nMinutes < 1440) {
        // Whole units, rounded down: 119 minutes are 1 hour, 1439 are 23 hours and 2879 are 1 day.
        const int n = std::max(1, nMinutes / 60);
        sAgo = fmt::sprintf("%d hour%s ago", n, Plural(n));
    } else {
        const int n = std::max(1, nMinutes / 1440);
        sAgo = fmt::sprintf("%d day%s ago", n, Plural(n));
    }
    return fmt::sprintf("(LastUse: %s)", sAgo);
}

CHomeList BuildHomeList(const CSearchHistory* pStore, int nMode, const std::string& sTypedIn, std::time_t tNow)
{
    CHomeList list;
    const std::string sTyped = zu::Trim(sTypedIn);
    std::vector<CSearchHistoryItem*> arrItems;
    if (pStore) {
        if (nMode == kModeAdaptive) {
            std::vector<CSearchHistoryRanker::Entry> arrRanked;
            CSearchHistoryRanker(30).GetAdaptive(pStore, sTyped, arrRanked);
            for (const auto& e : arrRanked) {
                arrItems.push_back(e.pItem);
            }
        } else {
            std::vector<CSearchHistoryItem*> arrAll;
            if (nMode == kModeRecent) {
                pStore->GetRecent(arrAll);
            } else {
                pStore->GetOftenUsed(arrAll);
            }
            std::vector<std::string> arrTokens;
            zu::TokenizeHistoryText(sTyped, arrTokens);
            for (CSearchHistoryItem* p : arrAll) {
                // Without tokens each record that has a criterion passes. The adaptive branch
                // takes the ranker's choice without this test.
                if (!HasCriterion(*p) || (!arrTokens.empty() && p->MatchQuality(arrTokens) <= 0)) {
                    continue;
                }
                arrItems.push_back(p);
            }
        }
    }
    // Cut only after filtering, so that records left out above do not use up rows.
    if (arrItems.size() > static_cast<std::size_t>(kHomeRows)) {
        arrItems.resize(kHomeRows);
    }
    const std::string sCutoff = UseCutoffStamp(tNow);
    for (const CSearchHistoryItem* p : arrItems) {
        CHomeRow row;
        row.nID = p->nID;
        row.sText = p->Describe();
        if (nMode == kModeRecent) {
            row.sRight = LastUseText(*p, tNow);
        } else if (nMode == kModeOftenUsed) {
            const int n = p->CountUsesSince(sCutoff);
            row.sRight = fmt::sprintf("(%d time%s, last %d days)", n, Plural(n), 30);
        }
        list.arrRows.push_back(std::move(row));
    }
    const bool bAny = pStore && !pStore->Items().empty();
    if (list.arrRows.empty()) {
        // The no-match text needs both a typed text and a store with searches; otherwise an empty
        // list shows the welcome.
        list.sWelcome = bAny && !sTyped.empty() ? kNoMatch : kWelcome;
    }
    list.bHeading = bAny;
    return list;
}

CHomeLayout LayoutHome(int W, int nClientH, int nItemH, int nComboH, bool bDiag, int nTitleW, int nTitleH)
{
    CHomeLayout lay;
    const int c = nItemH < 1 ? 18 : nItemH;
    const int H = nComboH < 1 ? c + 4 : nComboH;
    int d = 0, L = 0;
    // The side margin L is 24 from a width of 168 on and 3 below it, so that a narrow window keeps
    // its room for content.
    if (W - 48 >= 120) {
        d = W - 48;
        L = 24;
    } else {
        d = W - 6;
        L = 3;
    }
    const int e = std::clamp(d, 1, 480);
    const int x0 = std::max((W - e) / 2, L);
    lay.nContentLeft = x0;
    lay.nContentWidth = e;

    // The pill is up to 40 wider than the content and shares its centre: W 800 gives content 160
    // to 640 and a pill from 140 to 660. If it would cross the right margin it moves left, but not
    // past L.
    const int p = std::max(1, std::min(d, e + 40));
    int nPillLeft = std::max(x0 + e / 2 - p / 2, L);
    if (nPillLeft + p > W - L) {
        nPillLeft = std::max(W - p - L, L);
    }
    lay.rcPill = {nPillLeft, 76, p, std::max(H, c + 4)};
    lay.rcTitle = {nPillLeft + (p - nTitleW) / 2, std::max(76 - nTitleH - 18, 8), nTitleW, nTitleH};

    const int R = lay.rcPill.y + lay.rcPill.h + 24;
    const int nHeadingW = std::min(e, 136);
    lay.rcHeading = {x0, R + 2, nHeadingW, 24};

    int T0 = R + 24;
    if (bDiag) {
        const int A = W - 2 * L;
        const int b = A >= 310 ? 98 : std::clamp(A, 1, 140);
        const bool bSide = A >= 310;
        int nTop = 0, nLeft = 0;
        // 28 is the gap of 12 after the heading plus two gaps of 8 between buttons. With b 98 and
        // a heading of 136 the row needs 458, so it fits beside the heading in a content width of
        // 480; otherwise the buttons go below, centred.
        if (bSide && 3 * b + 28 + nHeadingW <= e) {
            nTop = R;
            nLeft = x0 + nHeadingW + 12;
        } else {
            nTop = R + 32;
            nLeft = std::max((W - (bSide ? 3 * b + 16 : b)) / 2, L);
        }
        for (int i = 0; i < 3; ++i) {
            lay.arrModeButtons[i] =
                bSide ? CRect{nLeft + i * (b + 8), nTop, b, 24} : CRect{nLeft, nTop + i * 32, b, 24};
        }
        lay.bButtonsStacked = !bSide;
        // 88 is the height of the stack: two steps of 32 and a last button of 24.
        T0 = nTop + (bSide ? 24 : 88);
    }
    T0 += 16;

    const int nSpare = nClientH - T0 - 16;
    int nRowH = 27, nGap = 7;
    // Ten rows of 27 with nine gaps of 7 need 333. With less room the gaps shrink to 4 (36 in all)
    // and the rows share the rest: 300 gives rows of 26, 296 in total. Rows stop at 20, so below
    // 236 the list runs past the space.
    if (nSpare > 0 && nSpare < 333) {
        nGap = 4;
        nRowH = std::max((nSpare - 36) / 10, 20);
    }
    lay.rcWelcome = {x0, T0 + 3, e, 32};
    for (int i = 0; i < kHomeRows; ++i) {
        lay.arrRows[i] = {x0, T0 + i * (nRowH + nGap), std::max(e - 24, 1), nRowH};
    }
    return lay;
}

std::string RecentSearchLine(const CSearchHistoryItem& item)
{
    std::string s = item.bFavorite ? "Favorite " : "";
    s += item.Describe();
    // These figures are part of the searched text, so a token such as "1.25s", a date or
    // "favorite" also finds records.
    s += fmt::sprintf(" %d %.2fs %s", item.nResultCount, item.dDuration, item.sLastUsed);
    return zu::LowerText(s);
}

bool MatchesHistoryFilter(const CSearchHistoryItem& item, const std::vector<std::string>& arrTokens)
{
    if (arrTokens.empty()) {
        return true;
    }
    const std::string sLine = RecentSearchLine(item);
    // Tokens may match anywhere in the line, in any order and inside words; both sides are
    // lower-cased, so case does not matter.
    return std::all_of(arrTokens.begin(), arrTokens.end(), [&sLine](const std::string& sToken) {
        return sLine.find(zu::LowerText(sToken)) != std::string::npos;
    });
}

std::vector<std::string> FilterTokens(const std::string& sFilter)
{
    return SplitAny(Trim(sFilter), " \t");
}

} // namespace zu::history
