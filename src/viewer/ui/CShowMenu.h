// The viewer's "Show..." menu: derived views of the file on show, each put into a text tab named
// "<file>-><item>" beside the file's own tab (a second run refreshes that tab): line and word
// frequencies and text statistics, the file's checksums (and a checksum the user pastes, verified), the
// text lower- or upper-cased or reversed, and the file's properties. Invoked on a result tab, the menu
// works on the file the result came from.
//
// Threading: the UI thread; a checksum reads the file there, as the menu's user waits for it.
#pragma once

#include <ctime>
#include <functional>
#include <string>

class CFileViewer;
class CTitleMenu;
class QWidget;

class CShowMenu
{
public:
    explicit CShowMenu(CFileViewer& viewer);

    // ---- Seams ---------------------------------------------------------------------------------------
    // The verify dialog: shows sOverview (the file's properties) and asks for a checksum; true on OK with
    // the checksum (spaces removed) and the chosen item id (-1 when none was chosen).
    std::function<bool(const std::string& sOverview, const std::string& sPath, std::string& sChecksum, int& nHashId)>
        m_fnVerify;
    // The time the checksum lines name; the default is now.
    std::function<std::time_t()> m_fnNow;

    // The button: builds the menu, tracks it through the viewer's send-menu seam, runs the choice.
    void OnShowMenu(QWidget* pButton);
    // Runs command nId on the current tab (also what the menu's choice does). False when nothing was
    // made (no tab, no source tab, an unknown id, a verify without OK).
    bool RunCommand(int nId);

private:
    void Fill(CTitleMenu& menu);

    CFileViewer& m_viewer;
};
