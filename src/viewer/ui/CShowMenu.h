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

    // The verify dialog: shows sOverview (the file's properties) and asks for a checksum; true on OK with
    // the checksum (spaces removed) and the chosen item id (-1 when none was chosen).
    using FnVerifyDialog = std::function<bool(QWidget* pParent, bool bDark, const std::string& sOverview,
                                              const std::string& sPath, std::string& sChecksum, int& nHashId)>;
    // The program's verify dialog, for every viewer of the process: the tools' library, which holds it,
    // sets it when it registers its roles (it builds on this library, so it cannot be called from here).
    // Without one, Verify is grayed.
    static void SetVerifyDialog(FnVerifyDialog fn);

    // ---- Seams ---------------------------------------------------------------------------------------
    // This viewer's verify dialog, in place of the program's (tests).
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
    bool HasVerify() const;

    CFileViewer& m_viewer;
};
