// The explore header above the folder tree: Back, Forward and Up through the folders, Refresh, the
// favourite Star, Collapse, the explore options "...", and the address field with its history (the same
// history as the filter panel's path field, and path suggestions while typing). With ExpUseCombo off
// the address is a plain edit instead, without history or suggestions. Back, Forward, Up and Collapse act
// on the folder tree itself; the others post to the main window (Refresh WMU_TREE_REFRESH, Star
// WMU_HEADER_MENU 5, "..." WMU_HEADER_MENU 6, an address chosen from the list WMU_COMBO_COMMIT, Enter in
// the address field WMU_EXPLORE_NAV_EDIT, a key typed into the combo WMU_COMBO_EDITED, which starts the
// keystroke poll). Escape inside the header closes nothing.
//
// Threading: the UI thread.
#pragma once

#include "kit/CGenericChildDialog.h"

#include <string>

class CAppSettings;
class CFileTreeCtrl;
class FooButton;
class MRegComboStack;
class QLineEdit;

class CDlgHeaderExp : public CGenericChildDialog
{
    Q_OBJECT

public:
    explicit CDlgHeaderExp(QWidget* pParent = nullptr);

    CAppSettings* m_pSettings = nullptr;
    CFileTreeCtrl* m_pTree = nullptr; // borrowed from the main window

    FooButton* m_pUp = nullptr;           // 1005
    FooButton* m_pBack = nullptr;         // 1002
    FooButton* m_pForward = nullptr;      // 1527
    FooButton* m_pStar = nullptr;         // 1007, toggle: the listed folder is a favourite
    FooButton* m_pCollapse = nullptr;     // 1525
    FooButton* m_pOptions = nullptr;      // 1008
    FooButton* m_pRefresh = nullptr;      // 1200
    MRegComboStack* m_pAddress = nullptr; // 1407, the address combo
    QLineEdit* m_pAddressEdit = nullptr;  // 1522, the plain address edit (ExpUseCombo off)

    // The address field's text (trimmed; the field shown) and the path the last list choice committed.
    std::string AddressText() const;
    // Puts the path into both address fields, the caret at its end.
    void SetAddress(const std::string& sPath);
    // The combo (true) or the plain edit (false) is the address field; the text moves across.
    void SetUseCombo(bool bCombo);
    bool UsesCombo() const { return m_bUseCombo; }
    const std::string& SelectedPath() const { return m_sSelectedPath; }
    void ApplyTheme(bool bDark);
    // The header strip's colour for the window mode (Simple and Home a shade off the background).
    void SetHeaderColor(int nMode, bool bDark);

    // The parent of a folder (its last component dropped) or the folder of a file; "/" stays "/".
    static std::string UpPath(const std::string& sPath, bool bIsFolder);

    // The button actions (public for the tests, which press them without a mouse).
    void OnUp();
    void OnBack();
    void OnForward();
    void OnCollapse();
    void OnAddressChosen();

protected:
    void BuildMessageMap(MMessageMap& map) override;
    bool OnInitDialog() override;

private:
    void OnStar();
    void OnOptions();
    void OnRefresh();
    LRESULT OnComboSelected(WPARAM wParam, LPARAM lParam);
    LRESULT OnReturnPressed(WPARAM wParam, LPARAM lParam);
    LRESULT OnComboEdited(WPARAM wParam, LPARAM lParam);

    std::string m_sSelectedPath;
    bool m_bUseCombo = true;
};
