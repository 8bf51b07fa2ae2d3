// The favourites header above the results list: the folder that a Simple-mode search is limited to
// (none: every indexed folder), one button per favourite folder, and the results' extension filter,
// filled after each search from the rows per extension.
//
// The favourites map (CFavoritesMap) is built again whenever the favourites change: the buttons follow it,
// and the search list marks each row whose folder lies inside a favourite with a star. Pressing a
// favourite's button makes it the chosen folder (the others are released) and posts WMU_FAVORITE_NAV
// (index, 1) to the window; releasing it posts (index, 0) and no folder is chosen.
//
// Threading: the UI thread.
#pragma once

#include "base/util/ZuContainers.h"
#include "kit/CGenericChildDialog.h"
#include "mainwnd/CFavoritesMap.h"

#include <QIcon>
#include <QPointer>

#include <string>
#include <vector>

class FooButton;
class MComboBox;
class MListCtrlFiles;
class MStatic;
class QHBoxLayout;

class CDlgHeaderFavs : public CGenericChildDialog
{
    Q_OBJECT

public:
    explicit CDlgHeaderFavs(QWidget* pParent = nullptr);

    // The window that gets WMU_FAVORITE_NAV.
    void SetupNotifyParent(QObject* pNotify) { m_pNotify = pNotify; }
    // Reads the stored favourites and builds the map again: the buttons, and the marks of pList's rows
    // (none: the list of the last call keeps its marks, rebuilt).
    void BuildFavoritesMap(MListCtrlFiles* pList);
    // Whether sPath is a favourite; exactly its button shows pressed.
    bool FavBtn_AutoCheck(const std::string& sPath);
    const CFavoritesMap& Map() const { return m_map; }
    // Favourite i's button (nullptr out of range).
    FooButton* FavoriteButton(int i) const;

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
    void OnFavoriteClicked(int i);

    MStatic* m_pLabel = nullptr;
    QHBoxLayout* m_pFavRow = nullptr;
    std::vector<FooButton*> m_arrFavButtons;
    CFavoritesMap m_map;
    QPointer<QObject> m_pNotify;
    QPointer<MListCtrlFiles> m_pList;
    QIcon m_star; // the mark of a row inside a favourite, in the current theme
    std::string m_sFolder;
    bool m_bDark = true;
};
