// "File Tail": watches a list of files (typically logs) and shows the last kilobytes of the selected one,
// with a highlight text marked in it. Every 224 ms the worker thread reads the size and modification time
// of every watched file and, when the selected file has grown or shrunk, its tail again; files that have
// just changed get a fading row highlight. The pin button switches to a compact, semi-transparent window
// that stays on top and shows only the tail.
//
// The whole process of run mode 9 ("/FileTail[:<file>]"): with a file it tails just that file in the
// compact mode and neither loads nor saves the watch list; without one it restores the watch list
// (registry section "FileTail", value "\Files").
//
// Threading: the UI thread; every file access runs on the dialog's worker, whose results come back posted.
#pragma once

#include "kit/MDialog.h"
#include "tools/CFileTailEngine.h"
#include "tools/CToolJobThread.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CAppSettings;
class CMarkupEdit;
class CZubrick2App;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

class CDlgToolFileTail : public MDialog
{
    Q_OBJECT

public:
    enum
    {
        IDC_REMOVE = 1023,
        IDC_DELETE_FILE = 1147,
        IDC_TAIL = 1090,
        IDC_HIGHLIGHT = 1119,
        IDC_TAIL_KB = 1120,
        IDC_ADD = 1148,
        IDC_OPEN = 1150,
        IDC_EXPLORE = 1152,
        IDC_FONT = 1199,
        IDC_STATUS = 1222,
        IDC_FOOTER = 1234,
        IDC_PAUSE = 1264,
        IDC_FILES = 1322,
        IDC_TITLE = 1463,
        IDC_PIN = 1018,
        kTimerRefresh = 26996,
        kRefreshMs = 224,
    };

    // bDark: the theme; sCmdFile: the command line's file ("" none; a lone '"' opens neither picker nor file).
    CDlgToolFileTail(bool bDark, const std::string& sCmdFile, QWidget* pParent = nullptr);
    ~CDlgToolFileTail() override;

    // The file picker (tests replace it): the chosen file, or "" when the user cancelled.
    static std::function<std::string(QWidget* pParent, const std::string& sStart)> s_fnPickFile;

    // Adds sPath to the watch list (or selects its row) and tails it; with "" the picker asks for one.
    void AddFile(const std::string& sPath);
    void RemoveSelected();
    // Moves the file on show to the Trash, after asking, and takes it off the watch list.
    void DeleteSelected();

    const std::string& CurrentFile() const { return m_sCurrentFile; }
    bool IsSingleFile() const { return m_bSingleFile; }
    bool IsPaused() const { return m_bPaused; }
    bool IsCompact() const { return IsTopMost(); }
    int ReadCount() const { return m_nReads; } // tail reads shown so far
    std::string TailText() const;
    std::string FooterText() const;
    QTreeWidget* FileList() const { return m_pList; }
    CMarkupEdit* TailBox() const { return m_pTail; }
    QLineEdit* HighlightEdit() const { return m_pHighlight; }
    QLineEdit* TailKBEdit() const { return m_pTailKB; }
    QComboBox* FontCombo() const { return m_pFont; }
    // The fade counter of a row (tests).
    unsigned RowFade(int nRow) const;

    void OnPauseResume();
    void OnPin();

protected:
    void BuildMessageMap(MMessageMap& map) override;
    bool OnInitDialog() override;
    void OnTimer(int nIdEvent) override;
    void OnDestroy() override;
    void OnFirstPaint() override;
    void wheelEvent(QWheelEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    struct PollResult;

    // The steps of OnInitDialog, top to bottom.
    void BuildTitleRow(QVBoxLayout* pMain);
    void BuildWatchList(QVBoxLayout* pMain);
    void BuildCommandRow(QVBoxLayout* pMain);
    void BuildFieldRow(QVBoxLayout* pMain);
    void BuildTailAndFooter(QVBoxLayout* pMain, bool bDark);
    void SetTabOrder();
    // Trims the command line's file; a lone quote means no file and no picker.
    void ReadCommandFile();

    void OnAdd() { AddFile(""); }
    LRESULT OnExitNow(WPARAM, LPARAM);
    void OnOpen();
    void OnExplore();
    void OnHighlightChanged();
    void OnTailSizeChanged();
    void OnFontChanged();
    void OnSelectionChanged();
    void OpenSelected();
    // Asks the worker for the list's facts and, with bReload or a changed length, the tail.
    void StartPoll(bool bReload);
    void OnPollDone(const std::shared_ptr<PollResult>& pResult);
    void ApplyHighlight();
    void ShowFooter();
    void UpdateControls(bool bBusy);
    void StepFont(int nDelta);
    void LoadList();
    void SaveList();
    // The window's size and, outside the single-file mode, the watch list; once (closing or deleting).
    void SaveState();
    void ClearReadState();
    QTreeWidgetItem* FindRow(const std::string& sPath) const;

    std::string m_sCmdFile;
    std::string m_sCurrentFile;
    bool m_bBrowseOnStart = true;
    bool m_bSingleFile = false;
    bool m_bPaused = false;
    bool m_bSaved = false;
    bool m_bFileOpen = false; // the last read of the current file succeeded
    bool m_bPollPending = false;
    bool m_bReloadWanted = false; // a reload asked for while a poll ran
    int m_nGeneration = 0;        // counts selections: a read made for an older one is dropped
    int64_t m_nLastLength = 0;
    double m_dLoadedKB = 0;
    double m_dSkippedKB = 0;
    double m_dSeconds = 0;
    int m_nReads = 0;
    int m_nNextId = 0;
    std::string m_sTitle;
    CTailFade m_Fade;

    QTreeWidget* m_pList = nullptr;
    CMarkupEdit* m_pTail = nullptr;
    QLineEdit* m_pHighlight = nullptr;
    QLineEdit* m_pTailKB = nullptr;
    QComboBox* m_pFont = nullptr;
    QLabel* m_pFooter = nullptr;
    QLabel* m_pStatus = nullptr;
    QPushButton* m_pPause = nullptr;
    QPushButton* m_pPin = nullptr;
    std::vector<QWidget*> m_arrFullOnly;       // shown only outside the compact mode
    std::unique_ptr<CToolJobThread> m_pWorker; // last: joined before the widgets' data goes
};

// Run mode 9: the dialog on the command line's file.
int RunFileTailRole(CZubrick2App& app);
