// The list-control unit test of the integrated tester.
#include "diag/ui/ZuListCtrlTester.h"

#include "diag/ZuMatrixText.h"
#include "kit/CListBase.h"
#include "kit/CListCtrlEx.h"
#include "platform/ZuTime.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <QHeaderView>

#include <algorithm>
#include <array>
#include <ctime>
#include <strings.h>
#include <vector>

namespace {

constexpr int kRows = 2000;
// The order checks read at most this many rows from the top of the list. For the names that makes
// 201 pairs of neighbours, so the verdict rests on the head of the sorted list, not on all 2,000
// rows.
constexpr int kCompared = 202;
constexpr int kColumns = 14;

// SortColumn() parses these columns with std::stoll, which throws on empty text.
// ListTestCellText() gives them plain digits, but a column that the list does not have is filled
// with empty cells, so sort only by columns the list has.
bool IsNumeric(int nCol)
{
    return nCol == 3 || nCol == 5 || nCol == 8 || nCol == 10 || nCol == 11 || nCol == 12;
}

// The rows behind the list during the test; sorting is the rows' own, as for the program's file lists.
class CTestRows : public CListBase
{
public:
    std::vector<std::array<std::string, kColumns>> m_arr;

    int GetItemCount() const override { return static_cast<int>(m_arr.size()); }
    std::string GetItemText(int nRow, int nCol) const override
    {
        if (nRow < 0 || nRow >= GetItemCount() || nCol < 0 || nCol >= kColumns) {
            return "";
        }
        return m_arr[static_cast<size_t>(nRow)][static_cast<size_t>(nCol)];
    }
    // The value is the current row number and not an identity: a sort moves the records
    // themselves, so the same record can report another number afterwards.
    int64_t GetItemData(int nRow) const override { return nRow; }
    void SortColumn(int nCol, bool bAscending) override
    {
        if (nCol < 0 || nCol >= kColumns) {
            return;
        }
        const auto c = static_cast<size_t>(nCol);
        // The comparison is strict in both directions, as std::stable_sort requires. Descending
        // flips the test instead of reversing the result, so rows with equal cells keep their
        // earlier order either way.
        std::stable_sort(m_arr.begin(), m_arr.end(), [&](const auto& a, const auto& b) {
            // Gives -1, 0 or 1 for numbers, the bool of the second test becoming 0 or 1. As
            // numbers 74 comes before 1036; as text "1036" would come first.
            const int n = IsNumeric(nCol)
                              ? (std::stoll(a[c]) < std::stoll(b[c]) ? -1 : std::stoll(a[c]) > std::stoll(b[c]))
                              : strcasecmp(a[c].c_str(), b[c].c_str());
            return bAscending ? n < 0 : n > 0;
        });
    }
    void DeleteItem(int nRow) override
    {
        if (nRow >= 0 && nRow < GetItemCount()) {
            m_arr.erase(m_arr.begin() + nRow);
        }
    }
    bool IsNumericColumn(int nCol) const override { return IsNumeric(nCol); }
};

int VisibleCount(const CListCtrlEx& list)
{
    int n = 0;
    for (int i = 0; i < list.GetColumnCount(); ++i) {
        n += list.IsColVisible(i) ? 1 : 0;
    }
    return n;
}

} // namespace

namespace zu::diag {

std::string ListTestCellText(int nCol, int r)
{
    // Within the test's 2,000 rows the remainder changes nothing: r = 0 gives 37, r = 1 gives 74
    // and r = 1999 gives 74000, so the sizes are all different and rise with r.
    const int nSize = (37 * r + 37) % 500000;
    switch (nCol) {
    case 0:
        // The names count down as r counts up, from File_01999.txt at r = 0 to File_00000.txt at r
        // = 1999, so an ascending sort has to turn the inserted order round. The zero padding
        // makes text order agree with number order.
        return fmt::sprintf("File_%05d.txt", kRows - 1 - r);
    case 1:
        return ".txt";
    case 2:
        return "Text Document";
    case 3:
        return std::to_string(7 * r % 100);
    case 4:
        return fmt::sprintf("/tmp/Folder%02d/", r % 25);
    case 5:
        return std::to_string(nSize);
    case 6:
    case 7:
    case 9: {
        std::tm tm{};
        tm.tm_year = 126;
        tm.tm_mday = 1;
        tm.tm_sec = r;
        // Carries seconds above 59 into minutes and hours before strftime reads the fields; r =
        // 1999 becomes 33 minutes and 19 seconds.
        std::mktime(&tm);
        char sz[40] = {};
        std::strftime(sz, sizeof sz, "%m/%d/%Y %I:%M:%S %p", &tm);
        return sz;
    }
    case 8:
        return std::to_string(static_cast<int64_t>(nSize) * 1024);
    case 10:
        return std::to_string(11 * r % 5000);
    case 11:
        return std::to_string(13 * r % 20000);
    case 12:
        return std::to_string(nSize);
    case 13:
        return fmt::format("{}.{}.{}", r % 10, r % 25, r % 100);
    default:
        return "";
    }
}

std::string TestMListCtrlFiles(CListCtrlEx& list, bool& bPass)
{
    const std::string sSep = zu::matrix::Sep();
    std::string s = "\n" + sSep + "  MListCtrlFiles Tester\n" + sSep;
    bPass = false;
    if (list.GetColumnCount() == 0 || list.header() == nullptr) {
        return s + "  Result: *** FAIL (no columns) ***\n" + sSep;
    }
    CListBase* pOldSource = list.Source();
    // The list is pointed at this local object below, so any way out after SetSource() has to put
    // pOldSource back first.
    CTestRows rows;

    // Insert.
    list.setUpdatesEnabled(false);
    // The test's own rows go behind the list before DeleteAllItems(), so that the call is not made
    // while the caller's source is attached.
    list.SetSource(&rows);
    list.DeleteAllItems();
    double dStart = zu::SteadyNowMsFrac();
    rows.m_arr.reserve(kRows);
    for (int r = 0; r < kRows; ++r) {
        std::array<std::string, kColumns> arrCells;
        for (int c = 0; c < kColumns; ++c) {
            arrCells[static_cast<size_t>(c)] = c < list.GetColumnCount() ? ListTestCellText(c, r) : std::string();
        }
        rows.m_arr.push_back(std::move(arrCells));
    }
    list.Reload();
    const double dInsert = zu::SteadyNowMsFrac() - dStart;
    list.setUpdatesEnabled(true);

    // SortFile: the name column both ways.
    double dSortAsc = 0;
    double dSortDesc = 0;
    bool bSortFile = false;
    if (list.IsColVisible(0)) {
        // Equal neighbours are allowed. The row count is part of the check, because an empty or
        // shortened list would otherwise pass as ordered.
        auto fnOrdered = [&](bool bAscending) {
            for (int r = 1; r < std::min(kCompared, list.GetItemCount()); ++r) {
                const int n = strcasecmp(list.GetItemText(r - 1, 0).c_str(), list.GetItemText(r, 0).c_str());
                if (bAscending ? n > 0 : n < 0) {
                    return false;
                }
            }
            return list.GetItemCount() == kRows;
        };
        dStart = zu::SteadyNowMsFrac();
        list.Columnclick_Sort(0, true);
        dSortAsc = zu::SteadyNowMsFrac() - dStart;
        // Has to be read before the descending sort below rearranges the rows.
        const bool bAsc = fnOrdered(true);
        dStart = zu::SteadyNowMsFrac();
        list.Columnclick_Sort(0, false);
        dSortDesc = zu::SteadyNowMsFrac() - dStart;
        bSortFile = bAsc && fnOrdered(false);
    }

    // SortSizeKB: the size column as numbers.
    double dSortSize = 0;
    bool bSortSize = false;
    if (list.IsColVisible(5)) {
        dStart = zu::SteadyNowMsFrac();
        list.Columnclick_Sort(5, true);
        dSortSize = zu::SteadyNowMsFrac() - dStart;
        bSortSize = true;
        long long nPrev = -1;
        for (int r = 0; r < std::min(kCompared, list.GetItemCount()); ++r) {
            std::string sText = list.GetItemText(r, 5);
            // Grouped digits have to be joined before parsing: std::stoll stops at a comma and
            // would read "1,036" as 1.
            sText.erase(std::remove_if(sText.begin(), sText.end(), [](char c) { return c == ',' || c == ' '; }),
                        sText.end());
            const long long n = sText.empty() ? -1 : std::stoll(sText);
            bSortSize = bSortSize && n >= nPrev;
            nPrev = n;
        }
    }

    // HideShow: the first shown of the folder, type, kind and score columns.
    double dHideShow = 0;
    bool bHideShow = false;
    int nCol = -1;
    // The listed order is the preference, and the first match stays because nCol is no longer
    // negative. With none of the four shown nCol remains -1 and the step counts as failed.
    for (int n : {4, 1, 2, 3}) {
        if (nCol < 0 && list.IsColVisible(n)) {
            nCol = n;
        }
    }
    if (nCol >= 0) {
        dStart = zu::SteadyNowMsFrac();
        const int nFirst = VisibleCount(list);
        list.HideCol(nCol);
        bHideShow = !list.IsColVisible(nCol) && (nFirst == 0 || VisibleCount(list) < nFirst);
        list.RestoreCol(nCol, true);
        bHideShow = bHideShow && list.IsColVisible(nCol) && VisibleCount(list) == nFirst;
        dHideShow = zu::SteadyNowMsFrac() - dStart;
    }

    // ReorderCols: the first and the last shown column swap places.
    double dReorder = 0;
    bool bReorder = false;
    QHeaderView* pHeader = list.header();
    std::vector<int> arrOrder; // logical indices of the shown columns, in visual order
    for (int v = 0; v < pHeader->count(); ++v) {
        const int nLogical = pHeader->logicalIndex(v);
        if (!pHeader->isSectionHidden(nLogical)) {
            arrOrder.push_back(nLogical);
        }
    }
    if (arrOrder.size() >= 2) {
        dStart = zu::SteadyNowMsFrac();
        const int nFirstCol = arrOrder.front();
        const int nLastCol = arrOrder.back();
        // swapSections() takes visual positions while arrOrder holds logical indices, hence the
        // translation. With 0, 5, 13 shown the order becomes 13, 5, 0, which the next line checks.
        pHeader->swapSections(pHeader->visualIndex(nFirstCol), pHeader->visualIndex(nLastCol));
        bReorder = pHeader->visualIndex(nLastCol) < pHeader->visualIndex(nFirstCol);
        dReorder = zu::SteadyNowMsFrac() - dStart;
    }

    // DeleteAll.
    dStart = zu::SteadyNowMsFrac();
    list.DeleteAllItems();
    const double dDelete = zu::SteadyNowMsFrac() - dStart;
    // Read while the test's rows are still attached; after SetSource() the count would be that of
    // the caller's source.
    const bool bDelete = list.GetItemCount() == 0;
    list.SetSource(pOldSource);
    list.Reload();

    auto fnStatus = [](bool b) { return b ? "PASS" : "FAIL"; };
    s += fmt::sprintf("  Rows: %d\n", kRows);
    s += fmt::sprintf("  Insert:   %.2f ms\n", dInsert);
    s += fmt::sprintf("  SortFile: asc %.2f ms  desc %.2f ms  %s\n", dSortAsc, dSortDesc, fnStatus(bSortFile));
    s += fmt::sprintf("  SortSizeKB: %.2f ms  %s\n", dSortSize, fnStatus(bSortSize));
    s += fmt::sprintf("  HideShow: %.2f ms  %s\n", dHideShow, fnStatus(bHideShow));
    s += fmt::sprintf("  ReorderCols: %.2f ms  %s\n", dReorder, fnStatus(bReorder));
    s += fmt::sprintf("  DeleteAll: %.2f ms  %s\n", dDelete, fnStatus(bDelete));
    // Inserting has no verdict of its own; a wrong row count shows up as a SortFile failure.
    bPass = bSortFile && bSortSize && bHideShow && bReorder && bDelete;
    s += bPass ? "\n  Result: ALL PASSED\n" : "\n  Result: *** FAILURES DETECTED ***\n";
    s += sSep;
    return s;
}

} // namespace zu::diag
