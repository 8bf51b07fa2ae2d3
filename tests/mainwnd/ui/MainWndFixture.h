// Test support for the main window: files written into the test's temporary home, indexed by the
// crawler, and a CDlgMain over that index with its settings, shown offscreen; helpers that type a
// search and wait (bounded) for the run to end.
#pragma once

#include "app/CAppSettings.h"
#include "base/db/MLiteDb.h"
#include "mainwnd/ui/CDlgMain.h"
#include "query/CQueryEngine.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace zu::test {

class MainWndFixture
{
public:
    MainWndFixture();
    ~MainWndFixture();

    // Writes the files (relative name -> text) under <home>/docs/ and indexes that folder.
    bool BuildIndex(const std::map<std::string, std::string>& mapFiles);
    // Opens the window in nMode (0 Explore, 1 Simple, 2 Advanced, 3 Home) and shows it.
    CDlgMain& Open(int nMode);
    // Types sText into the search field, presses Enter, and waits until the run has ended.
    bool Search(const std::string& sText);
    // Waits until no run is out and the status line is final.
    bool WaitIdle(int nMaxMs = 20000);
    // The names (column 0) of the listed rows, in list order.
    std::vector<std::string> RowNames() const;
    std::set<std::string> RowNameSet() const;
    std::string Status() const;
    void Close();

    std::string m_sDocs; // the indexed folder, ending with '/'
    CAppSettings m_settings;
    MLiteDb m_db;
    CQueryEngine m_engine;
    std::unique_ptr<CDlgMain> m_pDlg;
};

} // namespace zu::test
