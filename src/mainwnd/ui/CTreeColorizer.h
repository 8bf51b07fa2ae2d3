// The colours of explore mode's folder tree for an ExpColorize value, and the legend that the explore
// footer shows for them:
//   1 the folder's attributes: hidden, inaccessible (cannot be opened), read-only, symbolic link;
//   2 folders holding indexed files against the rest;
//   3..6 a statistic of the index summed per folder (index size, indexing duration, index updates, file
//        size): the row's background is a shade of the theme's statistic colour, stronger as the folder's
//        sum nears the largest sum (on a logarithmic scale, so that small folders still show);
//   0 none.
// A row's colours come from what the tree already knows of the folder and from the sums computed before,
// looked up by the folder's lower-cased path: painting reads neither the disk nor the database. Each
// coloured row's tooltip names the folder and says what its colour stands for: every attribute that
// applies, indexed or not, or the folder's sum of the statistic.
//
// Threading: the UI thread.
#pragma once

#include "kit/CFileTreeCtrl.h"

#include <QColor>

#include <array>
#include <cstdint>
#include <string>

class CFolderStats;
class QFileInfo;

class CTreeColorizer
{
public:
    struct LegendItem
    {
        std::string sText;
        QColor crText, crBack; // invalid: the footer's own
    };
    using Legend = std::array<LegendItem, 6>;

    // pStats: for 2, a statistic whose folders are the indexed ones; for 3..6 that statistic's sums.
    // Without them a mode that needs them colours nothing.
    void Setup(int nMode, const CFolderStats* pStats, bool bDark);
    int Mode() const { return m_nMode; }
    // The footer shows the legend (rather than the listing's summary).
    bool UsesLegend() const { return m_nMode != 0; }

    CFileTreeCtrl::RowColors Colors(const QFileInfo& info, const std::string& sFolder) const;
    // The row's tooltip: the folder, then what the colouring says of it ("" while nothing is coloured).
    std::string ToolTip(const QFileInfo& info, const std::string& sFolder) const;
    Legend GetLegend() const;

    // The shade of a statistic's value against its largest (0 nothing, 1 the full shade).
    static double ShadeOf(int64_t nValue, int64_t nLargest);
    // A statistic's value as the legend writes it ("1.5 MB", "2.3 s", "120 words", "4 updates").
    static std::string FormatValue(int nMode, int64_t nValue);

private:
    int m_nMode = 0;
    const CFolderStats* m_pStats = nullptr;
    bool m_bDark = true;
};
