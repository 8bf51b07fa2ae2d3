// The tool windows' pin menu (the title row's "^" button, id 1018): "Always on Top", which keeps the
// window above the others and makes it slightly see-through (the opacity the window asks for), and the
// opacity steps 45% .. 100%. The window stays shown and its modal run goes on: the top-most switch is
// MDialog::SetTopMost, which never re-creates the window.
//
// Threading: the UI thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

class MDialog;
class QHBoxLayout;
class QToolButton;
class QWidget;

class CPinMenu
{
public:
    static constexpr int kIdPin = 1018;
    static constexpr int kCmdTopMost = 1;
    static constexpr int kCmdOpacityFirst = 100; // + the percentage: 145 .. 200

    struct Item
    {
        int nCmd = 0; // 0: a separator
        std::string sText;
        bool bChecked = false;
    };

    // The menu's items for pDlg as it stands.
    static std::vector<Item> Items(const MDialog* pDlg);
    // Shows the menu under the pin button (or at the cursor) and carries out the choice.
    static void Run(MDialog* pDlg, int nOpacity);
    // Carries out command nCmd: kCmdTopMost pins (top-most, at nOpacity % unless another opacity was
    // chosen) or unpins (not top-most, opaque); an opacity command sets that opacity.
    static void Apply(MDialog* pDlg, int nCmd, int nOpacity);

    // A title row: pTitle at the left, the pin button at the right.
    static QHBoxLayout* MakeTitleRow(MDialog* pDlg, QWidget* pTitle, int nOpacity = 85);
    // The pin button (id kIdPin, object name "BtnPin"), appended to pRow.
    static QToolButton* AddButton(MDialog* pDlg, QHBoxLayout* pRow, int nOpacity = 85);

    // Seam: when set, Run asks it for the command (0: dismissed) instead of showing the menu.
    static std::function<int(const std::vector<Item>&)> s_fnChoose;
};
