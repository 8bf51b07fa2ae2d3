// What the main window does around a visit of the options dialog. Before it opens: the filter panel's
// domain field is loaded and the path rules once. After it closes (whether it saved or not; its results are
// all false unless it saved): the folder listing's hidden-folder rule after OK; after a change of paths
// the cached path checks and folder names are dropped and the path rules and the path field read again;
// after a change of the files' text settings the engine reads the file types again; the PATHS-CHANGE
// broadcasts that make a running AutoIndexer reload (first 1 or 2, then 0); the suggestions shown in the
// text, file-name and path fields go away when auto-complete is off, and six fields' drop-down heights
// follow AutoWordsNum; the re-index the results ask for (one added folder, or everything); the diagnostics
// level reaches the log, the indexer, both lists' diagnostic columns and the engine selector; the viewer
// reads its load limits and view options again; a changed domain list is read again.
//
// The window is reached only through IAfterOptionsHost, so that a test runs the steps over a fake host.
//
// Threading: the UI thread.
#pragma once

struct CConfigOutcome;
class IAfterOptionsHost;

class CAfterOptions
{
public:
    explicit CAfterOptions(IAfterOptionsHost& host) : m_host(host) {}

    // Before the dialog opens.
    void BeforeDialog();
    // After it closed: bOk whether it closed with OK, o its results.
    void AfterDialog(bool bOk, const CConfigOutcome& o);
    // The diagnostics level (ShowSearchDiag) in the log, the indexer, the lists and the filter panel; also
    // at the window's set-up.
    void ApplyDiagLevel();

private:
    IAfterOptionsHost& m_host;
};
