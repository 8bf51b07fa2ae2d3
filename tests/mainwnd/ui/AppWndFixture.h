// Test support for the main window over an application object, as start-up leaves it: the settings loaded,
// an installed index (a new index of the test's data folder, patched to the current schema, holding a few
// files under <home>/docs/) open and current, and the window borrowing the application's own settings and
// database. So the options dialog, which edits the application's objects, and the window see one state.
#pragma once

#include "app/CZubrick2App.h"
#include "mainwnd/ui/CDlgMain.h"
#include "query/CQueryEngine.h"

#include <map>
#include <memory>
#include <string>

namespace zu::test {

class AppWndFixture
{
public:
    AppWndFixture() = default;
    ~AppWndFixture();

    // Writes the files (relative name -> text) under <home>/docs/, installs the index and indexes that
    // folder. False when any step failed.
    bool Install(const std::map<std::string, std::string>& mapFiles);
    // Opens the window in nMode (0 Explore, 1 Simple, 2 Advanced, 3 Home) and shows it.
    CDlgMain& Open(int nMode);
    void Close();

    std::string m_sDocs; // the indexed folder, ending with '/'
    CZubrick2App m_app;
    CQueryEngine m_engine;
    std::unique_ptr<CDlgMain> m_pDlg;
};

} // namespace zu::test
