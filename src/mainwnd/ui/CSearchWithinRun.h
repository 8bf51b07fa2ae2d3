// Search within the rows the main window lists ("Findwell", the results header's SearchWithin button):
// asks for the request in its dialog, reads the listed files on a worker with the kit's progress window
// and its Cancel, then removes the rows the chosen action names or shows the report in a new viewer text
// tab ("Findwell 1", "Findwell 2", ...). The request and the report counter live as long as the window.
// The window is reached only through ISearchWithinHost.
//
// Threading: the UI thread; the file reads run on the worker, on copies of the rows' paths.
#pragma once

#include "tools/CSearchWithin.h"
#include "tools/CToolJobThread.h"

#include <memory>
#include <string>
#include <vector>

class CDlgProgress;
class ISearchWithinHost;
class MListCtrlFiles;

class CSearchWithinRun
{
public:
    explicit CSearchWithinRun(ISearchWithinHost& host);
    ~CSearchWithinRun();

    // The dialog, then the chosen mode (its file work finishes later, posted back).
    void Run();
    bool IsRunning() const { return m_bRunning; }
    int ReportCount() const { return m_nReports; }
    CDlgProgress* Progress() const { return m_pProgress.get(); }

    CTtRequest m_request;
    CTtResponse m_response;

private:
    void Finish(const std::shared_ptr<CSearchWithin::Outcome>& pOut, int nMode, size_t nRows);
    void ShowReport(const std::string& sText);

    ISearchWithinHost& m_host;
    MListCtrlFiles* m_pList = nullptr; // the list worked on by the running request
    bool m_bRunning = false;
    int m_nReports = 0;
    std::unique_ptr<CDlgProgress> m_pProgress;
    std::shared_ptr<std::stop_source> m_pStop;
    std::shared_ptr<bool> m_pAlive;            // tells posted results whether this object still exists
    std::unique_ptr<CToolJobThread> m_pWorker; // last: joined first
};
