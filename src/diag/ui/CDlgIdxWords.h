// "Examine File Index": what the index knows about one indexed file (its folder and name, ids, the
// indexer that handled it, every word the indexer extracts from it with its weight, its tags), with
// Refresh and the clearing of the stored wildcard query plans. Modal; opened from the AutoIndexer's list,
// from the result list of the main window and by run mode 23 ("ExamineFileIndex:<file id>").
//
// The word list is filled after the first paint, so the window shows at once.
//
// Threading: the UI thread.
#pragma once

#include "diag/CIdxWordsReport.h"
#include "kit/MDialog.h"

class QPlainTextEdit;
class QTreeWidget;
class CZubrick2App;

class CDlgIdxWords : public MDialog
{
    Q_OBJECT

public:
    enum
    {
        IDC_REFRESH = 5,
        IDC_CLEAR_PLANS = 9,
        IDC_WORDS = 1339,
        IDC_HEADER = 1370,
        IDC_TITLE = 1463,
        IDC_CLOSE_X = 1550,
    };

    CDlgIdxWords(MLiteDb* pDb, CLogMgr* pLog, int nShowSearchDiag, bool bDark, QWidget* pParent = nullptr);

    int64_t m_nFileID = -1; // set by the caller before DoModal
    int64_t m_nPathID = -1;

    const CIdxWordsReport& Report() const { return m_report; }
    QTreeWidget* WordList() const { return m_pList; }
    QPlainTextEdit* Header() const { return m_pHeader; }

protected:
    void BuildMessageMap(MMessageMap& map) override;
    bool OnInitDialog() override;
    void OnFirstPaint() override;

private:
    void OnBnClickedRefresh();
    void OnBnClickedClearQueryPlans();
    void OnBnClickedX();
    void ShowHeader(bool bRefill);
    void FillWordList();

    CIdxWordsReport m_report;
    QTreeWidget* m_pList = nullptr;
    QPlainTextEdit* m_pHeader = nullptr;
};

// Run mode 23: the dialog alone on the file id of the command line (0 when it is not a number).
int RunExamineFileIndexRole(CZubrick2App& app);
