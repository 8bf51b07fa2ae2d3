// "Text Tool": the user types or pastes text into the Input Text box, picks one of sixteen named actions
// and presses Apply; the action rewrites the whole text in place, and Undo brings back the text from
// before the last Apply. The conversions come from CTextConvert; lower and upper case from the string
// class.
//
// The whole process of run mode 24 ("/TextTool", "/TextConvert").
//
// Threading: the UI thread; an action runs on the dialog's worker and its result comes back posted. While
// it runs the text is read-only and Apply reads "Cancel", which drops the result.
#pragma once

#include "kit/MDialog.h"
#include "tools/CToolJobThread.h"

#include <memory>
#include <string>

class CMarkupEdit;
class CZubrick2App;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class CDlgToolTextConvert : public MDialog
{
    Q_OBJECT

public:
    enum
    {
        IDC_FIX_NEWLINES = 1154,
        IDC_ACTIONS = 1322,
        IDC_INPUT = 1424,
        IDC_TOKEN_LABEL = 1430,
        IDC_UNDO = 1442,
        IDC_APPLY = 1462,
        IDC_TITLE = 1463,
        IDC_COUNTER = 1464,
        IDC_TOKEN = 1478,
    };
    // The actions (a row's id).
    enum Action
    {
        kMakeLower = 0,
        kMakeUpper = 1,
        kMakeRandom = 2,
        kReverse = 3,
        kReverseByLine = 4,
        kEnvironment = 5,
        kSortLines = 6,
        kFrequency = 7,
        kStatistics = 8,
        kPirate = 9,
        kTrimLines = 10,
        kEatLeftMost = 11,
        kEatBeforeToken = 12,
        kEatAfterToken = 13,
        kDeleteLacking = 14,
        kDeleteHaving = 15,
    };

    explicit CDlgToolTextConvert(bool bDark, QWidget* pParent = nullptr);
    ~CDlgToolTextConvert() override;

    // The output of an action on a text (sToken for the four token actions). Pure; any thread.
    static std::string Convert(int nAction, const std::string& sInput, const std::string& sToken);
    static bool NeedsToken(int nAction) { return nAction >= kEatBeforeToken && nAction <= kDeleteHaving; }
    // "Text.Statistics": lines, words, characters of a text.
    static std::string Statistics(const std::string& sText);

    // Apply (Cancel while an action runs), Undo, and the selection of a row by its action id.
    void OnApply();
    void OnUndo();
    bool SelectAction(int nAction);

    bool IsBusy() const { return m_bBusy; }
    int AppliedCount() const { return m_nApplied; }
    std::string InputText() const;
    void SetInputText(const std::string& s);
    std::string CounterText() const;
    CMarkupEdit* Input() const { return m_pInput; }
    QTreeWidget* Actions() const { return m_pActions; }
    QLineEdit* Token() const { return m_pToken; }

protected:
    void BuildMessageMap(MMessageMap& map) override;
    bool OnInitDialog() override;
    void OnDestroy() override;

private:
    LRESULT OnExitNow(WPARAM, LPARAM);
    void OnActionChanged();
    void OnInputChanged();
    void OnFixNewlinesClicked();
    void OnApplied(int nSeq, const std::shared_ptr<std::string>& pOutput);
    void SetBusy(bool bBusy);
    int SelectedAction() const;
    void SaveState();

    std::string m_sUndo;
    bool m_bBusy = false;
    bool m_bSaved = false;
    int m_nSeq = 0;     // the number of the running action; a result of another number is dropped
    int m_nApplied = 0; // actions whose result was shown

    QLabel* m_pTitle = nullptr;
    CMarkupEdit* m_pInput = nullptr;
    QLabel* m_pCounter = nullptr;
    QTreeWidget* m_pActions = nullptr;
    QLabel* m_pTokenLabel = nullptr;
    QLineEdit* m_pToken = nullptr;
    QCheckBox* m_pFixNewlines = nullptr;
    QPushButton* m_pApply = nullptr;
    QPushButton* m_pUndo = nullptr;
    QPushButton* m_pClose = nullptr;
    std::unique_ptr<CToolJobThread> m_pWorker; // last: joined before the widgets go
};

// Run mode 24: the text tool.
int RunTextToolRole(CZubrick2App& app);
