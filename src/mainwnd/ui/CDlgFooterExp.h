// The explore footer below the folder tree: six labels with what the listing found in the listed folder
// (its name, the files, their size, the folders visited, the time it took, and a note when a filter
// or the row limit left files out). The main window fills it after every listing.
//
// Threading: the UI thread.
#pragma once

#include "kit/CGenericChildDialog.h"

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
    // Label i (0..5), for the tests.
    std::string LabelText(int i) const;

protected:
    bool OnInitDialog() override;

private:
    std::array<MStatic*, 6> m_arrLabels{}; // 1549, 1547, 1109, 1110, 1548, 1111
};
