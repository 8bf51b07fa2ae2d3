// The explore footer below the folder tree: six labels. While the folder tree is coloured they hold the
// colouring's legend; otherwise what the listing found in the listed folder (its name, the files, their
// size, the folders visited, the time it took, and a note when a filter or the row limit left files
// out), which the main window gives it after every listing.
//
// Threading: the UI thread.
#pragma once

#include "kit/CGenericChildDialog.h"
#include "mainwnd/ui/CTreeColorizer.h"

#include <array>
#include <cstdint>
#include <string>

class MStatic;

class CDlgFooterExp : public CGenericChildDialog
{
    Q_OBJECT

public:
    explicit CDlgFooterExp(QWidget* pParent = nullptr);

    struct Info
    {
        std::string sFolder;
        int64_t nFiles = 0, nBytes = 0, nEntries = 0;
        double dSeconds = 0;
        bool bFiltered = false, bLimited = false, bCancelled = false, bDrill = false;
    };
    void SetInfo(const Info& info);
    void ApplyTheme(bool bDark);
    // Shows the tree colouring's legend (bShow) or the listing's summary again.
    void ApplyTreeColors(bool bShow, const CTreeColorizer::Legend& legend);
    bool ShowsLegend() const { return m_bLegend; }
    // Label i (0..5), for the tests.
    std::string LabelText(int i) const;

protected:
    bool OnInitDialog() override;

private:
    std::array<MStatic*, 6> m_arrLabels{}; // 1549, 1547, 1109, 1110, 1548, 1111
    Info m_info;
    CTreeColorizer::Legend m_legend;
    bool m_bLegend = false;
    bool m_bDark = true;

    void ShowInfo();
    void ColorLabels();
};
