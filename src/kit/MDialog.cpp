// The dialog base: message maps, posted messages, timers, control ids and the modal runs.
#include "kit/MDialog.h"

#include "kit/CKitLog.h"
#include "kit/CMsgEvent.h"
#include "kit/KitTheme.h"
#include "kit/KitWindow.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTextEdit>
#include <QTimerEvent>
#include <QWindow>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <memory>
#include <typeindex>

namespace {

// Turns Qt events, timer ticks and control signals into calls of message-map handlers. Posted
// messages arrive in event and ticks in timerEvent, and both go to DispatchMessage; control
// signals and focus changes go to NotifyCommand. Either way the handler is looked up in a map
// shared by all dialogs of the class and runs inside RunGuarded. The modal runs share m_nRunState,
// m_bPendingEnd and m_nModalResult with EndDialog, which picks the way to end a run from the
// state. A control has to pass through SetCtrlId before it can be found by id or report anything.
const char* const kCtrlIdProperty = "zuCtrlId";

// One map per dialog class, built the first time an instance of the class asks for it.
std::unordered_map<std::type_index, std::unique_ptr<MMessageMap>>& ClassMaps()
{
    // Entries are never erased and each map is held by pointer, so the address that Map() keeps in
    // m_pMap stays valid as other classes are added.
    static std::unordered_map<std::type_index, std::unique_ptr<MMessageMap>> s_mapMaps;
    return s_mapMaps;
}

} // namespace

MDialog::MDialog(QWidget* pParent) : QDialog(pParent) {}

MDialog::~MDialog()
{
    // A RunModalLoop cannot outlive its dialog; let it return if someone deletes the dialog from inside.
    if (m_pLoop) {
        m_pLoop->exit(m_nModalResult);
    }
}

// ---- Running -----------------------------------------------------------------------------------------

bool MDialog::Create()
{
    EnsureInit();
    return true;
}

void MDialog::EnsureInit()
{
    if (m_bInitDone) {
        return;
    }
    // Set before the call, so a show or a modal run started inside OnInitDialog does not enter it
    // again. An OnInitDialog that throws is not retried either.
    m_bInitDone = true;
    RunGuarded([] { return std::string("OnInitDialog"); }, [this] { OnInitDialog(); });
}

int MDialog::DoModal()
{
    // In this state an EndDialog from OnInitDialog just records its code, since there is no loop
    // to leave yet. When Create or an earlier run has already done the initialisation, EnsureInit
    // returns at once and the run goes straight on to exec.
    m_nRunState = kRunPrepare;
    m_bPendingEnd = false;
    m_nModalResult = -1;
    EnsureInit();
    if (m_bPendingEnd) {
        m_nRunState = kRunNone;
        return m_nModalResult;
    }
    m_nRunState = kRunExec;
    const int nResult = exec();
    m_nRunState = kRunNone;
    return nResult;
}

int MDialog::RunModalLoop()
{
    m_nRunState = kRunPrepare;
    m_bPendingEnd = false;
    m_nModalResult = -1;
    EnsureInit();
    if (m_bPendingEnd) {
        m_nRunState = kRunNone;
        return m_nModalResult;
    }
    QEventLoop loop;
    m_pLoop = &loop;
    m_nRunState = kRunLoop;
    // A hidden dialog's loop must not end because some visible window (a progress window) closed.
    const bool bQuitOnLast = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // A handler may delete the dialog while the loop runs. The destructor then makes the loop
    // return, and this pointer is null, so no member may be touched after that.
    QPointer<MDialog> pSelf(this);
    loop.exec(QEventLoop::DialogExec);
    // This setting belongs to the whole application, so it is put back before the early return for
    // a deleted dialog.
    QGuiApplication::setQuitOnLastWindowClosed(bQuitOnLast);
    if (!pSelf) {
        return -1;
    }
    // The loop is a local of this method; a pointer left behind would have the destructor or
    // DestroyWindow call exit on a dead object.
    m_pLoop = nullptr;
    m_nRunState = kRunNone;
    return m_nModalResult;
}

bool MDialog::EndDialog(int nResult)
{
    // Stored before the switch because a run ended during preparation, and RunModalLoop in
    // general, return this member as their result.
    m_nModalResult = nResult;
    switch (m_nRunState) {
    case kRunPrepare:
        m_bPendingEnd = true;
        return true;
    case kRunExec:
        // The base class's done leaves exec directly. Calling accept() or reject() here would come
        // back through OnOK or OnCancel to EndDialog.
        QDialog::done(nResult);
        return true;
    case kRunLoop:
        setResult(nResult);
        hide();
        if (m_pLoop) {
            // exit just asks the loop to stop: the calling handler runs to its end first, and
            // RunModalLoop returns after that.
            m_pLoop->exit(nResult);
        }
        return true;
    default:
        setResult(nResult);
        hide();
        return false;
    }
}

void MDialog::DestroyWindow()
{
    if (m_bDestroyed) {
        return;
    }
    // Set before OnDestroy runs, so a DestroyWindow call from inside it returns at once.
    m_bDestroyed = true;
    RunGuarded([] { return std::string("OnDestroy"); }, [this] { OnDestroy(); });
    // Runs after OnDestroy so that timers started there are stopped too. It uses QObject's
    // killTimer, because KillTimer would erase from the map being walked.
    for (const auto& [nQtId, nId] : m_mapQtTimers) {
        killTimer(nQtId);
    }
    m_mapQtTimers.clear();
    m_mapTimerIds.clear();
    // If no EndDialog came during this run, m_nModalResult is still -1, and that is what the run
    // returns.
    if (m_nRunState == kRunExec) {
        QDialog::done(m_nModalResult);
    } else if (m_nRunState == kRunLoop && m_pLoop) {
        m_pLoop->exit(m_nModalResult);
    }
    hide();
}

// ---- Messages ----------------------------------------------------------------------------------------

void MDialog::BuildMessageMap(MMessageMap& map)
{
    // OnOK and OnCancel are virtual, so a call through these member pointers reaches a derived
    // class's override without a map entry of its own.
    map.Clicked(IDOK, &MDialog::OnOK)
        .Clicked(IDCANCEL, &MDialog::OnCancel)
        .Message(WM_TIMER, &MDialog::OnTimerMsg)
        .Message(WM_CLOSE, &MDialog::OnCloseMsg)
        .Message(WM_COMMAND, &MDialog::OnCommandMsg);
}

const MMessageMap& MDialog::Map()
{
    if (!m_pMap) {
        auto& mapMaps = ClassMaps();
        // The first lookup must wait until construction is finished. Inside a base constructor
        // typeid and BuildMessageMap see that base class, and m_pMap would keep the base's map for
        // the rest of this object's life.
        const std::type_index type(typeid(*this));
        auto it = mapMaps.find(type);
        if (it == mapMaps.end()) {
            auto pMap = std::make_unique<MMessageMap>();
            BuildMessageMap(*pMap);
            it = mapMaps.emplace(type, std::move(pMap)).first;
        }
        m_pMap = it->second.get();
    }
    return *m_pMap;
}

bool MDialog::PostMessage(unsigned nMsg, WPARAM wParam, LPARAM lParam)
{
    return PostMessage(this, nMsg, wParam, lParam);
}

bool MDialog::PostMessage(QObject* pTarget, unsigned nMsg, WPARAM wParam, LPARAM lParam)
{
    if (!pTarget) {
        return false;
    }
    // The event must come from new: postEvent takes ownership and the queue deletes it. True means
    // that the message was queued, not that a handler exists for it.
    QCoreApplication::postEvent(pTarget, new CMsgEvent(nMsg, wParam, lParam));
    return true;
}

LRESULT MDialog::SendMessage(unsigned nMsg, WPARAM wParam, LPARAM lParam)
{
    return DispatchMessage(nMsg, wParam, lParam);
}

LRESULT MDialog::SendMessage(QObject* pTarget, unsigned nMsg, WPARAM wParam, LPARAM lParam)
{
    if (auto* pDlg = qobject_cast<MDialog*>(pTarget)) {
        return pDlg->DispatchMessage(nMsg, wParam, lParam);
    }
    if (pTarget) {
        // sendEvent does not take ownership, so the event can live on the stack here. The
        // receiver's answer is not carried back; the caller gets 0.
        CMsgEvent ev(nMsg, wParam, lParam);
        QCoreApplication::sendEvent(pTarget, &ev);
    }
    return 0;
}

LRESULT MDialog::DispatchMessage(unsigned nMsg, WPARAM wParam, LPARAM lParam)
{
    const MMessageMap::MsgFn* pFn = Map().FindMessage(nMsg);
    if (!pFn) {
        return 0;
    }
    // Passed as a function so that the text is formatted only when a handler throws. A message
    // number 0x10 is logged as 0x0010.
    const auto Where = [&]() {
        return nMsg == WM_TIMER ? fmt::format("the tick of timer {}", wParam)
                                : fmt::format("the handler of message 0x{:04X}", nMsg);
    };
    // Stays 0 when the handler throws, so a caller cannot tell that case from a missing handler or
    // a handler that returned 0.
    LRESULT nResult = 0;
    RunGuarded(Where, [&] { nResult = (*pFn)(*this, wParam, lParam); });
    return nResult;
}

bool MDialog::NotifyCommand(int nId, int nCode)
{
    const MMessageMap::CmdFn* pFn = Map().FindCommand(nId, nCode);
    if (!pFn) {
        return false;
    }
    RunGuarded([&] { return fmt::format("the handler of control {} notification {}", nId, nCode); },
               [&] { (*pFn)(*this, nId); });
    // True also when the handler threw. The command counts as taken, so accept() and reject() do
    // not go on to OnOK or OnCancel and the dialog stays open.
    return true;
}

LRESULT MDialog::OnTimerMsg(WPARAM wParam, LPARAM)
{
    OnTimer(static_cast<int>(wParam));
    return 0;
}

LRESULT MDialog::OnCloseMsg(WPARAM, LPARAM)
{
    reject(); // as the close box: the IDCANCEL command
    return 0;
}

LRESULT MDialog::OnCommandMsg(WPARAM wParam, LPARAM)
{
    // The low 16 bits carry the control id and the high 16 bits the notification code: 0x00010002
    // is code 1 from control 2.
    NotifyCommand(LOWORD(wParam), HIWORD(wParam));
    return 0;
}

std::string MDialog::ClassName() const
{
    const char* pszMangled = typeid(*this).name();
    int nStatus = 0;
    char* pszName = abi::__cxa_demangle(pszMangled, nullptr, nullptr, &nStatus);
    std::string sName = (nStatus == 0 && pszName) ? pszName : pszMangled;
    // __cxa_demangle allocates its result with malloc, so it is released with free; on failure the
    // pointer is null, which free accepts, and the mangled name is used.
    std::free(pszName);
    return sName;
}

void MDialog::LogException(const std::string& sWhere, const char* pszWhat)
{
    CKitLog::Write(
        fmt::format("{}: exception in {}: {}", ClassName(), sWhere, pszWhat ? pszWhat : "(not a std::exception)"));
}

bool MDialog::RunGuarded(const std::function<std::string()>& fnWhere, const std::function<void()>& fn)
{
    // Handlers are called from Qt's event delivery and signals, and Qt does not support exceptions
    // passing through its event loop, so both kinds stop here.
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        LogException(fnWhere(), e.what());
    } catch (...) {
        LogException(fnWhere(), nullptr);
    }
    return false;
}

// ---- Timers ------------------------------------------------------------------------------------------

bool MDialog::SetTimer(int nIdEvent, unsigned nElapseMs)
{
    // Without this the old Qt timer would keep ticking while its id is overwritten below, and
    // KillTimer could no longer reach it. If startTimer then fails, the old timer is gone as well.
    KillTimer(nIdEvent);
    const int nQtId = startTimer(static_cast<int>(nElapseMs));
    if (nQtId == 0) {
        return false;
    }
    m_mapTimerIds[nIdEvent] = nQtId;
    m_mapQtTimers[nQtId] = nIdEvent;
    return true;
}

bool MDialog::KillTimer(int nIdEvent)
{
    auto it = m_mapTimerIds.find(nIdEvent);
    if (it == m_mapTimerIds.end()) {
        return false;
    }
    killTimer(it->second);
    m_mapQtTimers.erase(it->second);
    m_mapTimerIds.erase(it);
    return true;
}

void MDialog::timerEvent(QTimerEvent* pEvent)
{
    auto it = m_mapQtTimers.find(pEvent->timerId());
    // Ids that SetTimer did not create belong to the base class and are passed on.
    if (it == m_mapQtTimers.end()) {
        QDialog::timerEvent(pEvent);
        return;
    }
    // The program id is copied into the argument, so the handler may kill or restart this very
    // timer although that erases the map entry.
    DispatchMessage(WM_TIMER, it->second, 0);
}

// ---- Qt events ---------------------------------------------------------------------------------------

bool MDialog::event(QEvent* pEvent)
{
    // The type check is what makes the cast below valid. Returning true marks the message as
    // handled even when the map has no entry for it.
    if (pEvent->type() == CMsgEvent::EventType()) {
        const auto* pMsg = static_cast<CMsgEvent*>(pEvent);
        DispatchMessage(pMsg->Msg(), pMsg->WParam(), pMsg->LParam());
        return true;
    }
    return QDialog::event(pEvent);
}

void MDialog::showEvent(QShowEvent* pEvent)
{
    EnsureInit();
    QDialog::showEvent(pEvent);
}

void MDialog::paintEvent(QPaintEvent* pEvent)
{
    QDialog::paintEvent(pEvent);
    if (!m_bFirstPaintQueued) {
        m_bFirstPaintQueued = true;
        // Queued, so the hook runs from the event loop after this paint has returned. With the
        // dialog as context object, Qt drops the call if the dialog is deleted first.
        QMetaObject::invokeMethod(
            this, [this] { OnFirstPaint(); }, Qt::QueuedConnection);
    }
}

void MDialog::OnFirstPaint() {}

void MDialog::resizeEvent(QResizeEvent* pEvent)
{
    QDialog::resizeEvent(pEvent);
    ApplyAnchors();
}

// Enter and Escape act as the IDOK and IDCANCEL commands, so a map entry for either id takes them too.
void MDialog::accept()
{
    // The direct call is a fallback for a class whose map has no IDOK entry, such as one that does
    // not call the base BuildMessageMap.
    if (!NotifyCommand(IDOK, BN_CLICKED)) {
        OnOK();
    }
}

void MDialog::reject()
{
    if (!NotifyCommand(IDCANCEL, BN_CLICKED)) {
        OnCancel();
    }
}

bool MDialog::OnInitDialog()
{
    return true;
}

void MDialog::OnOK()
{
    EndDialog(IDOK);
}

void MDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void MDialog::OnTimer(int) {}

void MDialog::OnDestroy() {}

// ---- Controls ----------------------------------------------------------------------------------------

QWidget* MDialog::SetCtrlId(QWidget* pCtrl, int nId, const char* pszName)
{
    if (!pCtrl) {
        return nullptr;
    }
    const int nOldId = GetDlgCtrlID(pCtrl);
    // When a control is renumbered, its old entry goes only if it still points to this control;
    // another control may have taken that id since.
    if (nOldId != 0 && m_mapCtrls.value(nOldId) == pCtrl) {
        m_mapCtrls.remove(nOldId);
    }
    // The id must not be 0, which GetDlgCtrlID also returns for a control without an id; a second
    // call would then connect the signals again.
    pCtrl->setProperty(kCtrlIdProperty, nId);
    if (pszName) {
        pCtrl->setObjectName(QString::fromUtf8(pszName));
    } else if (pCtrl->objectName().isEmpty()) {
        pCtrl->setObjectName(QStringLiteral("IDC_%1").arg(nId));
    }
    // When two controls are given the same id, the later one replaces the earlier in GetDlgItem,
    // while the earlier still reports its notifications under that id.
    m_mapCtrls.insert(nId, pCtrl);
    if (nOldId != 0) {
        return pCtrl; // wired before; the connections read the id when they fire
    }

    // Each connection reports the control's id as it stands when the control fires.
    const auto Notify = [this, pCtrl](int nCode) { NotifyCommand(GetDlgCtrlID(pCtrl), nCode); };
    if (auto* pButton = qobject_cast<QAbstractButton*>(pCtrl)) {
        connect(pButton, &QAbstractButton::clicked, this, [Notify]() { Notify(BN_CLICKED); });
    } else if (auto* pCombo = qobject_cast<QComboBox*>(pCtrl)) {
        connect(pCombo, &QComboBox::activated, this, [Notify]() { Notify(CBN_SELCHANGE); });
        if (QLineEdit* pEdit = pCombo->lineEdit()) {
            connect(pEdit, &QLineEdit::textEdited, this, [Notify]() { Notify(CBN_EDITCHANGE); });
            pEdit->installEventFilter(this); // the edit takes the combo's focus
        } else {
            pCtrl->installEventFilter(this);
        }
    } else if (auto* pLine = qobject_cast<QLineEdit*>(pCtrl)) {
        // A setText by the program emits this too, and the handler runs before that setText
        // returns. A handler that changes its own control's text is therefore entered again.
        connect(pLine, &QLineEdit::textChanged, this, [Notify]() { Notify(EN_CHANGE); });
        pCtrl->installEventFilter(this);
    } else if (auto* pPlain = qobject_cast<QPlainTextEdit*>(pCtrl)) {
        connect(pPlain, &QPlainTextEdit::textChanged, this, [Notify]() { Notify(EN_CHANGE); });
        pCtrl->installEventFilter(this);
    } else if (auto* pText = qobject_cast<QTextEdit*>(pCtrl)) {
        connect(pText, &QTextEdit::textChanged, this, [Notify]() { Notify(EN_CHANGE); });
        pCtrl->installEventFilter(this);
    }
    return pCtrl;
}

bool MDialog::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    const QEvent::Type nType = pEvent->type();
    if (nType == QEvent::FocusIn || nType == QEvent::FocusOut) {
        auto* pWidget = qobject_cast<QWidget*>(pWatched);
        // The line edit inside a combo reports for its combo.
        if (pWidget && !GetDlgCtrlID(pWidget) && qobject_cast<QComboBox*>(pWidget->parentWidget())) {
            pWidget = pWidget->parentWidget();
        }
        const int nId = GetDlgCtrlID(pWidget);
        if (nId != 0) {
            const bool bIn = nType == QEvent::FocusIn;
            if (qobject_cast<QComboBox*>(pWidget)) {
                NotifyCommand(nId, bIn ? CBN_SETFOCUS : CBN_KILLFOCUS);
            } else {
                NotifyCommand(nId, bIn ? EN_SETFOCUS : EN_KILLFOCUS);
            }
        }
    }
    // The filter just observes: the base class's answer is returned, and the notification has run
    // before the control itself handles the focus change.
    return QDialog::eventFilter(pWatched, pEvent);
}

QWidget* MDialog::GetDlgItem(int nId) const
{
    auto it = m_mapCtrls.constFind(nId);
    return it == m_mapCtrls.constEnd() ? nullptr : it.value().data();
}

int MDialog::GetDlgCtrlID(const QWidget* pCtrl)
{
    if (!pCtrl) {
        return 0;
    }
    const QVariant v = pCtrl->property(kCtrlIdProperty);
    return v.isValid() ? v.toInt() : 0;
}

// ---- Window operations -------------------------------------------------------------------------------

void MDialog::SetDarkMode(bool bDark)
{
    m_bDarkMode = bDark;
    zu::kit::ApplyTheme(this, bDark);
}

QPushButton* MDialog::AddButton(const char* pszText, int nId, const char* pszName, const char* pszTip, QBoxLayout* pRow,
                                EButton eKind)
{
    auto* p = new QPushButton(pszText, this);
    if (eKind == EButton::kDefault) {
        p->setDefault(true);
    } else {
        // Qt makes push buttons inside a dialog auto-default, so this has to be switched off
        // explicitly.
        p->setAutoDefault(false);
    }
    SetCtrlId(p, nId, pszName);
    if (pszTip != nullptr) {
        AddToolTip(p, pszTip);
    }
    if (pRow != nullptr) {
        pRow->addWidget(p);
    }
    return p;
}

bool MDialog::AddToolTip(QWidget* pCtrl, const std::string& sText)
{
    if (!pCtrl) {
        return false;
    }
    pCtrl->setToolTip(QString::fromStdString(sText));
    return true;
}

bool MDialog::AddToolTip(int nId, const std::string& sText)
{
    return AddToolTip(GetDlgItem(nId), sText);
}

bool MDialog::AddControl(int nId, int nHorz, int nTop, int nBottom, int nA, int nB)
{
    return AddControl(GetDlgItem(nId), nHorz, nTop, nBottom, nA, nB);
}

bool MDialog::AddControl(QWidget* pCtrl, int nHorz, int nTop, int nBottom, int, int)
{
    if (!pCtrl) {
        return false;
    }
    // Removes an earlier anchor of the same control, so calling again replaces the base and the
    // rules instead of adding a second entry.
    DelControl(pCtrl);
    m_arrAnchors.push_back(Anchor{pCtrl, pCtrl->geometry(), size(), nHorz, nTop, nBottom});
    return true;
}

bool MDialog::DelControl(int nId)
{
    return DelControl(GetDlgItem(nId));
}

bool MDialog::DelControl(QWidget* pCtrl)
{
    const auto nBefore = m_arrAnchors.size();
    // Entries whose control has been deleted are dropped in passing. A null pCtrl does just that
    // clean-up and answers false.
    std::erase_if(m_arrAnchors, [pCtrl](const Anchor& a) { return a.pCtrl.isNull() || a.pCtrl == pCtrl; });
    return pCtrl && m_arrAnchors.size() != nBefore;
}

void MDialog::DoReduceSize()
{
    for (Anchor& a : m_arrAnchors) {
        if (a.pCtrl) {
            a.rcBase = a.pCtrl->geometry();
            a.szDlgBase = size();
        }
    }
}

void MDialog::ApplyAnchors()
{
    for (const Anchor& a : m_arrAnchors) {
        QWidget* pCtrl = a.pCtrl.data();
        if (!pCtrl) {
            continue;
        }
        QWidget* pParent = pCtrl->parentWidget();
        if (pParent && pParent->layout() && pParent->layout()->indexOf(pCtrl) >= 0) {
            continue; // the layout places it
        }
        // Measured from the stored base, not from the previous size, so the rounding of dx / 2
        // does not add up over many resizes and the base size brings back the base geometry.
        const int dx = width() - a.szDlgBase.width();
        const int dy = height() - a.szDlgBase.height();
        int nLeft = a.rcBase.left();
        int nWidth = a.rcBase.width();
        // Example: a control with left 10 and width 100, in a dialog now 60 wider than its base.
        // Mode 2 gives left 70, mode 3 gives left 40, and mode 1 keeps left 10 with width 160.
        switch (a.nHorz) {
        case 0:
            break;
        case 2:
            nLeft += dx;
            break;
        case 3:
            nLeft += dx / 2;
            break;
        default:
            nWidth += dx;
            break;
        }
        const int nTop = a.rcBase.top() + (a.nTop ? dy : 0);
        // Top plus height is used because QRect::bottom() is one less. With top 20, height 30 and
        // dy 50, moving just the bottom edge gives height 80, and moving both edges gives top 70
        // and height 30. Moving just the top edge gives 50 - 70, which is cut to 0 below.
        const int nBottom = a.rcBase.top() + a.rcBase.height() + (a.nBottom ? dy : 0);
        pCtrl->setGeometry(nLeft, nTop, std::max(0, nWidth), std::max(0, nBottom - nTop));
    }
}

void MDialog::MakeFrontAndCenter(QWidget* pParent)
{
    QRect rcRef;
    if (pParent) {
        rcRef = pParent->window()->frameGeometry();
    } else if (QScreen* pScreen = screen() ? screen() : QGuiApplication::primaryScreen()) {
        rcRef = pScreen->availableGeometry();
    }
    // With neither a parent nor a screen the rectangle stays invalid, and the dialog keeps its
    // position.
    if (rcRef.isValid()) {
        // move() places a window by its frame, title bar included, so the frame rectangle is the
        // one to centre.
        QRect rcMe = frameGeometry();
        rcMe.moveCenter(rcRef.center());
        move(rcMe.topLeft());
    }
    if (isVisible()) {
        if (isMinimized()) {
            showNormal();
        }
        raise();
        activateWindow();
    }
}

void MDialog::SetTopMost(bool bTopMost)
{
    m_bTopMost = bTopMost;
    zu::kit::SetWindowFlag(this, Qt::WindowStaysOnTopHint, bTopMost);
    if (bTopMost && isVisible()) {
        raise();
    }
}

bool MDialog::ShowWindow(int nCmd)
{
    // Read before the switch, which changes the visibility.
    const bool bWasVisible = isVisible();
    switch (nCmd) {
    case SW_HIDE:
        hide();
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        showNormal();
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        showMinimized();
        break;
    case SW_SHOWMAXIMIZED:
        showMaximized();
        break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
        // Set for this one show and cleared again; otherwise later shows of the dialog would not
        // activate it either.
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        show();
        setAttribute(Qt::WA_ShowWithoutActivating, false);
        break;
    // SW_SHOW and codes without a case of their own end here as a plain show.
    default:
        show();
        break;
    }
    return bWasVisible;
}
