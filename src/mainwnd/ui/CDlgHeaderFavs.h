// The favourites header above the results list: the folder that a Simple-mode search is limited to
// (none: every indexed folder) and the results' extension filter, filled after each search from the
// rows per extension.
//
// Threading: the UI thread.
#pragma once

#include "base/util/ZuContainers.h"
#include "kit/CGenericChildDialog.h"

#include <string>

class MComboBox;
class MStatic;

class CDlgHeaderFavs : public CGenericChildDialog
{
    Q_OBJECT

public:
    explicit CDlgHeaderFavs(QWidget* pParent = nullptr);

    // The folder chosen for Simple mode ("" for none).
    std::string GetSelectedFolder() const { return m_sFolder; }
    void SetSelectedFolder(const std::string& sFolder);
    // Fills the extension filter: the placeholder "Extension filter", then one entry per extension with
    // its row count, most rows first.
    static void LoadExtCombo(int nRows, const CMapStrToInt& mapExtRows, MComboBox* pCombo);
    void SetDark(bool bDark);

protected:
    bool OnInitDialog() override;

private:
    MStatic* m_pLabel = nullptr;
    std::string m_sFolder;
    bool m_bDark = true;
};
