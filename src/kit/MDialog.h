// The dialog base of the program's windows, over QDialog. It adds what the program's windows are written
// against: a message map per class (MMessageMap) that ties private messages, registered messages and
// control notifications to member functions; posted messages (PostMessage puts a CMsgEvent in the
// target's queue, never calls the handler directly); timers that keep the program's own timer ids;
// controls that carry their id; the modal runs DoModal and RunModalLoop that EndDialog ends; and the
// small window operations (theme, tooltips, resize anchoring, front-and-centre, top-most).
//
// Every handler and every timer tick runs inside one guard: an exception it throws is written to the kit
// log (CKitLog) and the handler ends; the dialog goes on.
//
// Threading: a dialog lives on the UI thread and is used there; only the static PostMessage may be called
// from any thread (the target must outlive the call).
#pragma once

#include "kit/MMessageMap.h"
#include "kit/MWinMsg.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class QBoxLayout;
class QEventLoop;
class QPushButton;

class MDialog : public QDialog
{
    Q_OBJECT

public:
    explicit MDialog(QWidget* pParent = nullptr);
    ~MDialog() override;

    // ---- Running -------------------------------------------------------------------------------------

    // Runs OnInitDialog once (the first time any of Create, DoModal, RunModalLoop or a show asks for it).
    // Always true; the dialog stays hidden.
    bool Create();
    // Shows the dialog modally and returns the code that EndDialog was given (IDOK from OnOK, IDCANCEL
    // from OnCancel, Escape or the close box). An EndDialog during OnInitDialog returns at once with its
    // code, without showing the dialog. Needs a QApplication.
    int DoModal();
    // Runs a modal loop for the dialog without showing it (a hidden window that only handles messages
    // and timers) until EndDialog, EndModalLoop or DestroyWindow ends it; returns the EndDialog code, or
    // -1 when the loop ended otherwise. While it runs, closing the last visible window does not quit
    // the application.
    int RunModalLoop();
    // Ends the running DoModal or RunModalLoop with nResult and hides the dialog; true. Without a modal
    // run the dialog is only hidden, its result set, and the answer is false.
    bool EndDialog(int nResult);
    // Ends a running RunModalLoop or DoModal with nResult (as EndDialog).
    void EndModalLoop(int nResult) { EndDialog(nResult); }
    // Calls OnDestroy (once), stops every timer, ends a running modal run and hides the dialog. The object
    // stays; its owner deletes it.
    void DestroyWindow();
    bool IsModalRunning() const { return m_nRunState == kRunExec || m_nRunState == kRunLoop; }

    // ---- Messages ------------------------------------------------------------------------------------

    // Posts message nMsg to this dialog / to pTarget: it is dispatched by the target's message map when
    // the target's event loop reaches it, after every post made before it by the same thread. False when
    // pTarget is null. A target that is not an MDialog receives the CMsgEvent as a plain event.
    bool PostMessage(unsigned nMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    static bool PostMessage(QObject* pTarget, unsigned nMsg, WPARAM wParam, LPARAM lParam);
    // Dispatches nMsg at once, on the calling (UI) thread, and returns the handler's result (0 when the
    // map has no handler). For the rare synchronous case; posting is the rule.
    LRESULT SendMessage(unsigned nMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    static LRESULT SendMessage(QObject* pTarget, unsigned nMsg, WPARAM wParam, LPARAM lParam);
    // A control reports notification nCode: the map's command entry for (nId, nCode) runs at once. True
    // when the map had one. Kit controls call this; the controls given an id by SetCtrlId do it themselves.
    bool NotifyCommand(int nId, int nCode);

    // ---- Timers --------------------------------------------------------------------------------------

    // Starts timer nIdEvent (the program's own id) with a period of nElapseMs; a timer already running
    // with that id is restarted with the new period. Each tick calls OnTimer(nIdEvent) through the map's
    // WM_TIMER entry. Ticks do not pile up: a late tick is one tick.
    bool SetTimer(int nIdEvent, unsigned nElapseMs);
    // Stops timer nIdEvent; false when it was not running.
    bool KillTimer(int nIdEvent);
    bool IsTimerSet(int nIdEvent) const { return m_mapTimerIds.count(nIdEvent) != 0; }

    // ---- Controls ------------------------------------------------------------------------------------

    // Gives pCtrl the control id nId: GetDlgItem(nId) finds it, and its notifications reach the message
    // map: a button's click BN_CLICKED; a line or text edit's change EN_CHANGE (by the user or by the
    // program, as an edit control reports it), focus EN_SETFOCUS / EN_KILLFOCUS; a combo's choice by the
    // user CBN_SELCHANGE, its edit by the user CBN_EDITCHANGE (make the combo editable first), focus
    // CBN_SETFOCUS / CBN_KILLFOCUS. The object name becomes pszName, or "IDC_<id>" when none is given and
    // the control has none. Returns pCtrl.
    QWidget* SetCtrlId(QWidget* pCtrl, int nId, const char* pszName = nullptr);
    // The control with id nId, or nullptr (also when it was deleted).
    QWidget* GetDlgItem(int nId) const;
    template <class T> T* GetDlgItemAs(int nId) const { return qobject_cast<T*>(GetDlgItem(nId)); }
    // The id that SetCtrlId gave pCtrl, or 0.
    static int GetDlgCtrlID(const QWidget* pCtrl);

    // The button of a dialog's button rows: a push button with text (its '&' marks the mnemonic), control
    // id nId (SetCtrlId, so its clicks reach the map as BN_CLICKED) and object name pszName, its tooltip
    // pszTip (nullptr: none), appended to pRow when one is given. eKind kPlain never becomes the default
    // by taking the focus (so that Enter stays with the dialog's default); kDefault is the default button.
    enum class EButton
    {
        kPlain,
        kDefault,
    };
    QPushButton* AddButton(const char* pszText, int nId, const char* pszName, const char* pszTip = nullptr,
                           QBoxLayout* pRow = nullptr, EButton eKind = EButton::kPlain);

    // ---- Window operations ---------------------------------------------------------------------------

    // Applies the dark or the light colour scheme to the dialog and its controls.
    void SetDarkMode(bool bDark);
    bool GetDarkMode() const { return m_bDarkMode; }
    // Tooltips need no set-up; kept so that the program's set-up reads as written.
    void InitToolTips() { m_bToolTips = true; }
    // Gives a control its tooltip (UTF-8); false when there is no such control.
    bool AddToolTip(QWidget* pCtrl, const std::string& sText);
    bool AddToolTip(int nId, const std::string& sText);

    // Resize anchoring of a control placed by coordinates (controls in a layout are left to the layout).
    // The control's geometry and the dialog's size at the call are the base; when the dialog grows or
    // shrinks by (dx, dy):
    //   nHorz:   0 fixed; 2 moves right by dx; 3 moves right by dx / 2; any other value stretches by dx.
    //   nTop:    0 the top edge stays; any other value moves it down by dy.
    //   nBottom: 0 the bottom edge stays; any other value moves it down by dy.
    // So (1, 0, 1) fills, (2, 2, 2) follows the bottom-right corner, (0, 2, 2) follows the bottom edge.
    // nA and nB are accepted for the callers' sake and have no effect. False when there is no control.
    bool AddControl(int nId, int nHorz, int nTop = 0, int nBottom = 0, int nA = -1, int nB = -1);
    bool AddControl(QWidget* pCtrl, int nHorz, int nTop = 0, int nBottom = 0, int nA = -1, int nB = -1);
    bool DelControl(int nId);
    bool DelControl(QWidget* pCtrl);
    // Takes every anchored control's current geometry and the dialog's current size as the new base.
    void DoReduceSize();

    // Centres the dialog over pParent's window, or over its screen when pParent is null; when the dialog
    // is visible it is also restored, raised and activated. A hidden dialog stays hidden.
    void MakeFrontAndCenter(QWidget* pParent = nullptr);
    // Keeps the window above others (true) or not; a visible window stays visible.
    void SetTopMost(bool bTopMost);
    bool IsTopMost() const { return m_bTopMost; }
    // SW_HIDE, SW_SHOW, SW_SHOWNA, SW_SHOWNORMAL, SW_RESTORE, SW_MINIMIZE, SW_SHOWMINIMIZED,
    // SW_SHOWMAXIMIZED; returns whether the window was visible before.
    bool ShowWindow(int nCmd);

protected:
    // Fills the class's message map; called once per class, when its first message arrives. It must not
    // depend on the instance. Overrides call their base class's version first. The base maps IDOK and
    // IDCANCEL clicks to OnOK and OnCancel, WM_TIMER to OnTimer, WM_CLOSE to the IDCANCEL command and
    // WM_COMMAND to NotifyCommand.
    virtual void BuildMessageMap(MMessageMap& map);

    // Once, before the dialog is first run or shown. The base does nothing and returns true.
    virtual bool OnInitDialog();
    // The OK and Cancel paths (the IDOK and IDCANCEL buttons, Enter on the default button, Escape, the
    // close box). The base ends the dialog with IDOK / IDCANCEL; an override that does not end it keeps
    // the dialog open.
    virtual void OnOK();
    virtual void OnCancel();
    // A tick of timer nIdEvent. The base does nothing.
    virtual void OnTimer(int nIdEvent);
    // Called once by DestroyWindow. The base does nothing.
    virtual void OnDestroy();
    // Once, queued after the window's first paint: work that should start with the window already on
    // screen (a picker, a first read). The base does nothing.
    virtual void OnFirstPaint();

    bool event(QEvent* pEvent) override;
    void timerEvent(QTimerEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

public:
    // QDialog's own accept and reject (Enter, Escape, the close box) go through OnOK / OnCancel.
    void accept() override;
    void reject() override;

private:
    bool m_bFirstPaintQueued = false;
    enum
    {
        kRunNone,
        kRunPrepare, // inside DoModal / RunModalLoop, before the loop starts (OnInitDialog)
        kRunExec,    // DoModal's exec is running
        kRunLoop     // RunModalLoop's loop is running
    };

    struct Anchor
    {
        QPointer<QWidget> pCtrl;
        QRect rcBase;
        QSize szDlgBase;
        int nHorz = 0;
        int nTop = 0;
        int nBottom = 0;
    };

    const MMessageMap& Map();
    LRESULT DispatchMessage(unsigned nMsg, WPARAM wParam, LPARAM lParam);
    void EnsureInit();
    void ApplyAnchors();
    std::string ClassName() const;
    void LogException(const std::string& sWhere, const char* pszWhat);
    // Runs fn; an exception it throws is logged with fnWhere()'s text and ends there. False when one did.
    bool RunGuarded(const std::function<std::string()>& fnWhere, const std::function<void()>& fn);
    LRESULT OnTimerMsg(WPARAM wParam, LPARAM lParam);
    LRESULT OnCloseMsg(WPARAM wParam, LPARAM lParam);
    LRESULT OnCommandMsg(WPARAM wParam, LPARAM lParam);

    const MMessageMap* m_pMap = nullptr; // this class's map, once asked for
    bool m_bInitDone = false;            // OnInitDialog has run
    bool m_bDestroyed = false;           // DestroyWindow has run
    bool m_bDarkMode = false;
    bool m_bToolTips = false;
    bool m_bTopMost = false;
    int m_nRunState = kRunNone;
    bool m_bPendingEnd = false;                 // EndDialog came during kRunPrepare
    int m_nModalResult = -1;                    // the code of the last EndDialog
    QEventLoop* m_pLoop = nullptr;              // RunModalLoop's loop while it runs
    std::unordered_map<int, int> m_mapTimerIds; // program timer id -> QObject timer id
    std::unordered_map<int, int> m_mapQtTimers; // QObject timer id -> program timer id
    QHash<int, QPointer<QWidget>> m_mapCtrls;   // control id -> control
    std::vector<Anchor> m_arrAnchors;
};
