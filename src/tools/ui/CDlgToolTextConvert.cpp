// The Text Tool's window.
#include "tools/ui/CDlgToolTextConvert.h"

#include "app/CZubrick2App.h"
#include "app/ZuMessages.h"
#include "base/text/CTextConvert.h"
#include "base/text/ZuText.h"
#include "kit/CPinMenu.h"
#include "kit/CTheme.h"
#include "kit/KitTheme.h"
#include "kit/MStatic.h"
#include "platform/CRegStore.h"
#include "viewer/ui/CMarkupEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr const char* kRegSection = "SOFTWARE\\VelbroSoft\\Zu-Finder\\ToolDlgTextConvert";
// The item data role under which each row of the action list keeps its action number, so lookups
// go by number and don't depend on row order or caption.
constexpr int kRoleAction = Qt::UserRole;

// Reads s as UTF-8, the encoding the strings handed to and taken from the widgets here are in.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// The Input Text box: the viewer's text control, editable, whose copy takes what the box shows now (the
// viewer's copy reads its mark-up text, which typing here does not change).
class CToolInputEdit : public CMarkupEdit
{
public:
    explicit CToolInputEdit(QWidget* pParent) : CMarkupEdit(pParent)
    {
        setReadOnly(false);
        setUndoRedoEnabled(true);
        rulerWidth = -16; // no match ruler: this box marks no terms (the ruler's marks are 16 pixels wide)
    }
    QMimeData* createMimeDataFromSelection() const override { return QPlainTextEdit::createMimeDataFromSelection(); }
};

// Text for the counter under the input box. Lines are newlines plus one, so an empty text gives
// "Lines: 1, Characters: 0" and "a\n" counts as two lines.
std::string CounterFor(const std::string& s)
{
    const auto nLines = std::count(s.begin(), s.end(), '\n') + 1;
    return fmt::format("Lines: {}, Characters: {}", nLines, zu::CharCount(s));
}

} // namespace

// Only the worker and the colour mode are set up here; the widgets are made in OnInitDialog, which
// reads the mode back through GetDarkMode, so it has to be set before that.
CDlgToolTextConvert::CDlgToolTextConvert(bool bDark, QWidget* pParent)
    : MDialog(pParent), m_pWorker(std::make_unique<CToolJobThread>())
{
    SetDarkMode(bDark);
    setObjectName("CDlgToolTextConvert");
}

CDlgToolTextConvert::~CDlgToolTextConvert()
{
    // The worker goes first, before the window's other members. SaveState then covers a window
    // that did not pass through OnDestroy, and does nothing when the state is already saved.
    m_pWorker.reset();
    SaveState();
}

// Apply has a single entry for both of its roles: OnApply itself decides between starting a
// conversion and cancelling the running one.
void CDlgToolTextConvert::BuildMessageMap(MMessageMap& map)
{
    MDialog::BuildMessageMap(map);
    map.Clicked(IDC_APPLY, &CDlgToolTextConvert::OnApply)
        .Clicked(IDC_UNDO, &CDlgToolTextConvert::OnUndo)
        .Clicked(IDC_FIX_NEWLINES, &CDlgToolTextConvert::OnFixNewlinesClicked)
        .Registered(zu::kMsgExitNow, &CDlgToolTextConvert::OnExitNow);
}

LRESULT CDlgToolTextConvert::OnExitNow(WPARAM, LPARAM)
{
    OnOK();
    return 0;
}

bool CDlgToolTextConvert::OnInitDialog()
{
    MDialog::OnInitDialog();
    const bool bDark = GetDarkMode();
    setWindowTitle("Text Tool");
    setMinimumSize(560, 360);
    setSizeGripEnabled(true);

    auto* pMain = new QVBoxLayout(this);
    m_pTitle = MakeTitleLabel(this, "Text Tool");
    SetCtrlId(m_pTitle, IDC_TITLE, "title");
    pMain->addLayout(CPinMenu::MakeTitleRow(this, m_pTitle));

    auto* pBody = new QHBoxLayout;
    auto* pLeft = new QVBoxLayout;
    auto* pInputLabel = new QLabel("&Input Text", this);
    m_pInput = new CToolInputEdit(this);
    m_pInput->SetDarkMode(bDark);
    // Tab moves on along the tab order set below instead of typing a tab character into the text.
    m_pInput->setTabChangesFocus(true);
    // Without wrapping, each row on screen is one line of the text, which is what the line actions
    // and the counter work on.
    m_pInput->setLineWrapMode(QPlainTextEdit::NoWrap);
    SetCtrlId(m_pInput, IDC_INPUT, "input");
    pInputLabel->setBuddy(m_pInput);
    AddToolTip(m_pInput, "Enter Text");
    m_pCounter = new QLabel(this);
    SetCtrlId(m_pCounter, IDC_COUNTER, "counter");
    pLeft->addWidget(pInputLabel);
    pLeft->addWidget(m_pInput, 1);
    pLeft->addWidget(m_pCounter);
    pBody->addLayout(pLeft, 1);

    auto* pRight = new QVBoxLayout;
    m_pActions = new QTreeWidget(this);
    m_pActions->setColumnCount(1);
    m_pActions->setHeaderLabels({"Action"});
    m_pActions->setRootIsDecorated(false);
    m_pActions->setUniformRowHeights(true);
    m_pActions->header()->resizeSection(0, 224);
    m_pActions->setFixedWidth(250);
    SetCtrlId(m_pActions, IDC_ACTIONS, "actions");
    AddToolTip(m_pActions, "Input Text conversion Action");
    pRight->addWidget(m_pActions, 1);

    m_pTokenLabel = new QLabel("&Token", this);
    m_pTokenLabel->setStyleSheet("QLabel { color: rgb(0, 0, 255); background: rgb(255, 165, 0); padding: 2px; }");
    SetCtrlId(m_pTokenLabel, IDC_TOKEN_LABEL, "tokenLabel");
    m_pToken = new QLineEdit(this);
    // Lifts QLineEdit's default limit of 32767 characters, which would cut a longer token.
    m_pToken->setMaxLength(15000000);
    SetCtrlId(m_pToken, IDC_TOKEN, "token");
    m_pTokenLabel->setBuddy(m_pToken);
    const char* pszTokenTip = "This Action requires Token text (one or more characters). Please enter your Token here";
    AddToolTip(m_pTokenLabel, pszTokenTip);
    AddToolTip(m_pToken, pszTokenTip);
    pRight->addWidget(m_pTokenLabel);
    pRight->addWidget(m_pToken);

    m_pApply = new QPushButton("&Apply", this);
    // Enter applies the chosen action from the list or the token box, neither of which uses the
    // key for text of its own.
    m_pApply->setDefault(true);
    SetCtrlId(m_pApply, IDC_APPLY, "apply");
    AddToolTip(m_pApply, "Convert your Input text, using your selected Action. Then overwrite your Input text, ready "
                         "for the next Action");
    m_pUndo = new QPushButton("&Undo", this);
    // Push buttons in a dialog are auto-default by themselves and would take over Enter while
    // focused; switching that off here and for Close leaves Enter with Apply.
    m_pUndo->setAutoDefault(false);
    SetCtrlId(m_pUndo, IDC_UNDO, "undo");
    AddToolTip(m_pUndo, "Undo changes to your Input Text");
    auto* pApplyRow = new QHBoxLayout;
    pApplyRow->addWidget(m_pApply);
    pApplyRow->addWidget(m_pUndo);
    pRight->addLayout(pApplyRow);
    pBody->addLayout(pRight);
    pMain->addLayout(pBody, 1);

    auto* pBottom = new QHBoxLayout;
    m_pFixNewlines = new QCheckBox("&Fix newlines upon paste into Input Text", this);
    m_pFixNewlines->setChecked(true);
    SetCtrlId(m_pFixNewlines, IDC_FIX_NEWLINES, "fixNewlines");
    m_pClose = new QPushButton("&Close", this);
    m_pClose->setAutoDefault(false);
    SetCtrlId(m_pClose, IDOK, "close");
    pBottom->addWidget(m_pFixNewlines);
    pBottom->addStretch();
    pBottom->addWidget(m_pClose);
    pMain->addLayout(pBottom);

    // The sixteen actions, shown by name.
    const struct
    {
        int nId;
        const char* pszName;
    } arrActions[] = {
        {kMakeLower, "Case.MakeLower"},
        {kMakeUpper, "Case.MakeUpper"},
        {kMakeRandom, "Case.MakeRandom"},
        {kReverse, "Text.ReverseCharacters"},
        {kReverseByLine, "Text.ReverseCharactersByLine"},
        {kEnvironment, "Get.EnvironmentalVariable"},
        {kSortLines, "Lines.SortAlphabetical"},
        {kTrimLines, "Lines.TrimLeft"},
        {kEatLeftMost, "Lines.Eat_LeftMost"},
        {kEatBeforeToken, "Lines.Eat_BeforeToken"},
        {kEatAfterToken, "Lines.Eat_AfterToken"},
        {kDeleteLacking, "Lines.Delete_LackingToken"},
        {kDeleteHaving, "Lines.Delete_HavingToken"},
        {kFrequency, "Lines.AnalyzeFrequency"},
        {kStatistics, "Text.Statistics"},
        {kPirate, "Pirate.Speak"},
    };
    for (const auto& a : arrActions) {
        auto* p = new QTreeWidgetItem(m_pActions, QStringList{a.pszName});
        p->setData(0, kRoleAction, a.nId);
    }
    // Sorting is switched on after the rows are in, so they are ordered once. The first row must
    // be chosen after the sort, or it would be the first one added rather than the first one
    // shown.
    m_pActions->setSortingEnabled(true);
    m_pActions->sortByColumn(0, Qt::AscendingOrder);
    m_pActions->setCurrentItem(m_pActions->topLevelItem(0));
    // Connected after the first row was chosen, so that choice does not reach OnActionChanged; the
    // explicit call further down makes up for it.
    connect(m_pActions, &QTreeWidget::currentItemChanged, this, [this] { OnActionChanged(); });
    // Enter reaches Apply as the default button; a double click applies the row too.
    connect(m_pActions, &QTreeWidget::itemDoubleClicked, this, [this] { OnApply(); });
    connect(m_pInput, &QPlainTextEdit::textChanged, this, [this] { OnInputChanged(); });

    setTabOrder(m_pInput, m_pActions);
    setTabOrder(m_pActions, m_pToken);
    setTabOrder(m_pToken, m_pApply);
    setTabOrder(m_pApply, m_pUndo);
    setTabOrder(m_pUndo, m_pFixNewlines);
    setTabOrder(m_pFixNewlines, m_pClose);

    setStyleSheet(CTheme::WindowStyleSheet(bDark));
    zu::kit::ApplyTheme(this, bDark);
    // setChecked emits no clicked signal, so the box's initial state has to be passed on to the
    // input control by hand.
    OnFixNewlinesClicked();
    m_pCounter->setText(Q(CounterFor({})));
    OnActionChanged();

    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    std::string sGeom;
    // The geometry is binary and therefore stored as base64 text. With no store or no saved value,
    // as on a first run, the window opens at 1050 by 750.
    if (pStore && pStore->GetString(kRegSection, "WindowPos", sGeom) && !sGeom.empty()) {
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(sGeom)));
    } else {
        resize(1050, 750);
    }
    m_pInput->setFocus();
    return true;
}

// Writes the window geometry once. Both OnDestroy and the destructor call it, and the first call
// that gets past the check wins.
void CDlgToolTextConvert::SaveState()
{
    // A null m_pInput means OnInitDialog has not built the window; saving then would overwrite the
    // remembered geometry with that of a window never laid out.
    if (m_bSaved || m_pInput == nullptr) {
        return;
    }
    m_bSaved = true;
    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    if (pStore) {
        pStore->SetString(kRegSection, "WindowPos", saveGeometry().toBase64().toStdString());
    }
}

void CDlgToolTextConvert::OnDestroy()
{
    SaveState();
    MDialog::OnDestroy();
}

// Returns the action number of the current row, or -1 when there is none. The current row can also
// be unselected, for example by Ctrl+click, and that counts as no action.
int CDlgToolTextConvert::SelectedAction() const
{
    const QTreeWidgetItem* p = m_pActions->currentItem();
    return p != nullptr && p->isSelected() ? p->data(0, kRoleAction).toInt() : -1;
}

// Searches by action number because the rows are sorted by name. Making the row current fires
// currentItemChanged, which updates the token field as well; when no row matches, the selection
// stays as it was and the result is false.
bool CDlgToolTextConvert::SelectAction(int nAction)
{
    for (int i = 0; i < m_pActions->topLevelItemCount(); ++i) {
        QTreeWidgetItem* p = m_pActions->topLevelItem(i);
        if (p->data(0, kRoleAction).toInt() == nAction) {
            m_pActions->setCurrentItem(p);
            return true;
        }
    }
    return false;
}

void CDlgToolTextConvert::OnActionChanged()
{
    const int nAction = SelectedAction();
    // With nothing selected the token field keeps its last state.
    if (nAction < 0) {
        return;
    }
    m_pToken->setVisible(NeedsToken(nAction));
    m_pTokenLabel->setVisible(NeedsToken(nAction));
}

void CDlgToolTextConvert::OnInputChanged()
{
    m_pCounter->setText(Q(CounterFor(InputText())));
}

void CDlgToolTextConvert::OnFixNewlinesClicked()
{
    m_pInput->cleanPaste = m_pFixNewlines->isChecked();
}

std::string CDlgToolTextConvert::InputText() const
{
    return m_pInput->toPlainText().toStdString();
}

// Replacing the whole text resets QPlainTextEdit's own undo history, so going back over a
// conversion relies on m_sUndo instead.
void CDlgToolTextConvert::SetInputText(const std::string& s)
{
    m_pInput->setPlainText(Q(s));
}

std::string CDlgToolTextConvert::CounterText() const
{
    return m_pCounter->text().toStdString();
}

// Counts in a single pass over the code points. For "Hi you\n" it finds 2 lines, 2 words, 7
// characters, 5 without blanks and 7 bytes; a character outside ASCII counts once as a character
// but with its full length in bytes.
std::string CDlgToolTextConvert::Statistics(const std::string& sText)
{
    std::size_t nWords = 0, nBlank = 0, nChars = 0, nLines = 1;
    bool bInWord = false;
    std::size_t nPos = 0;
    while (nPos < sText.size()) {
        std::size_t nLen = 1;
        const char32_t c = zu::Utf8DecodeAt(sText, nPos, nLen);
        // Only these six ASCII blanks separate words; other Unicode spaces count as part of a
        // word.
        const bool bSpace = c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
        ++nChars;
        if (c == '\n') {
            ++nLines;
        }
        if (bSpace) {
            ++nBlank;
        } else if (!bInWord) {
            ++nWords;
        }
        bInWord = !bSpace;
        // Steps at least one byte, so the loop ends even if the decoder were to report a length of
        // 0.
        nPos += std::max<std::size_t>(nLen, 1);
    }
    // Distinct words without a set of their copies (some 70 bytes a word: 20 times a text of short words).
    return fmt::format("Lines: {}\nWords: {}\nDistinct words: {}\nCharacters: {}\nCharacters (no blanks): {}\n"
                       "Bytes: {}\n",
                       nLines, nWords, CTextConvert::DistinctWords(sText), nChars, nChars - nBlank, sText.size());
}

// Runs on the worker thread, so it must work from its arguments alone and touch no widget. The
// first switch returns the actions that build a new text; the second edits the copy s in place. An
// unknown action number falls through both and returns the input unchanged.
std::string CDlgToolTextConvert::Convert(int nAction, const std::string& sInput, const std::string& sToken)
{
    // Each action takes a few times the text's size at most: the actions that make a new text read the
    // input as it is, the others rewrite one copy of it.
    switch (nAction) {
    // UTF-8 to UTF-8: no UTF-16 copies of the text (QString took some 7 times its size).
    case kMakeLower:
        return zu::LowerText(sInput);
    case kMakeUpper:
        return zu::UpperText(sInput);
    case kEnvironment: {
        // The whole input is the variable's name: "PATH" finds a value, while "PATH" followed by a
        // newline does not. An empty input or an unset variable gives an empty result.
        const char* psz = sInput.empty() ? nullptr : std::getenv(sInput.c_str());
        return psz != nullptr ? psz : "";
    }
    case kStatistics:
        return Statistics(sInput);
    case kPirate: {
        std::string out;
        CTextConvert::PirateSpeak(sInput, out);
        return out;
    }
    default:
        break;
    }
    std::string s = sInput;
    switch (nAction) {
    case kMakeRandom:
        CTextConvert::MakeRandomCase(s);
        break;
    case kReverse:
        CTextConvert::ReverseCharacters(s, false);
        break;
    // Shares its helper with kReverse; the flag makes it work line by line instead of over the
    // text as a whole.
    case kReverseByLine:
        CTextConvert::ReverseCharacters(s, true);
        break;
    case kSortLines:
        CTextConvert::SortLines(s);
        break;
    case kFrequency:
        CTextConvert().AnalyzeFrequency(s, {}, {}, {}, -1, {}, {}, 3, true);
        break;
    case kTrimLines:
        CTextConvert::EatLines(s, 0, {}, false);
        break;
    case kEatLeftMost:
        CTextConvert::EatLines(s, 1, {}, false);
        break;
    case kEatBeforeToken:
        CTextConvert::EatLines(s, 1, sToken, false);
        break;
    case kEatAfterToken:
        CTextConvert::EatLines(s, 1, sToken, true);
        break;
    case kDeleteLacking:
        CTextConvert::DeleteLines(s, sToken, false);
        break;
    case kDeleteHaving:
        CTextConvert::DeleteLines(s, sToken, true);
        break;
    default:
        break;
    }
    return s;
}

// Switches the window between editing and converting. Apply stays enabled because it serves as
// Cancel meanwhile. Leaving the busy state does not restore the counter, so callers must replace
// "Working ..." themselves.
void CDlgToolTextConvert::SetBusy(bool bBusy)
{
    m_bBusy = bBusy;
    m_pApply->setText(bBusy ? "Cancel" : "&Apply");
    // While the box is read-only its text stays equal to the job's input, which lets OnApplied
    // take the undo text straight from the box.
    m_pInput->setReadOnly(bBusy);
    for (QWidget* p :
         {static_cast<QWidget*>(m_pActions), static_cast<QWidget*>(m_pToken), static_cast<QWidget*>(m_pUndo)}) {
        p->setEnabled(!bBusy);
    }
    if (bBusy) {
        m_pCounter->setText("Working ...");
    }
}

// Starts the selected action on the worker, or cancels when one is running. The result comes back
// through OnApplied, matched by the sequence number.
void CDlgToolTextConvert::OnApply()
{
    if (m_bBusy) {
        // Cancel: the running action's result will be dropped.
        ++m_nSeq;
        // The conversion itself is not interrupted, but the window is usable again at once.
        SetBusy(false);
        OnInputChanged();
        return;
    }
    const int nAction = SelectedAction();
    if (nAction < 0) {
        return;
    }
    std::string sToken;
    if (NeedsToken(nAction)) {
        sToken = m_pToken->text().toStdString(); // not trimmed: blanks are tokens too
        if (sToken.empty()) {
            const QRect rc(m_pToken->mapToGlobal(QPoint(0, 0)), m_pToken->size());
            QPoint pt = QCursor::pos();
            // Brings the pointer onto the token box to show where input is needed, keeping its x
            // when it is already within the box's width. For a box from x 400 to 649, a pointer at
            // 500 stays there and one at 900 moves to 410.
            if (pt.x() <= rc.left() || pt.x() >= rc.right()) {
                pt.setX(rc.left() + 10);
            }
            pt.setY(rc.center().y());
            QCursor::setPos(pt);
            m_pToken->setFocus();
            QApplication::beep();
            return;
        }
    }
    // Identifies this run. If Apply takes number 5 and Cancel raises it to 6, the late result
    // still carries 5 and is dropped; the next Apply takes 7.
    const int nSeq = ++m_nSeq;
    SetBusy(true);
    // The text is read here, on the UI thread, since widgets must not be read from the worker. The
    // shared pointer keeps copies of the job from copying the text.
    auto pInput = std::make_shared<std::string>(InputText());
    QPointer<CDlgToolTextConvert> pThis(this);
    m_pWorker->Post([pThis, nSeq, nAction, pInput, sToken](std::stop_token) {
        auto pOutput = std::make_shared<std::string>(Convert(nAction, *pInput, sToken));
        // The queued call moves the result to the window's thread, where OnApplied may change
        // widgets.
        QMetaObject::invokeMethod(
            pThis.data(),
            [pThis, nSeq, pOutput] {
                if (pThis) {
                    pThis->OnApplied(nSeq, pOutput);
                }
            },
            Qt::QueuedConnection);
    });
}

void CDlgToolTextConvert::OnApplied(int nSeq, const std::shared_ptr<std::string>& pOutput)
{
    // Must come before anything else: a stale result may arrive while a newer run is busy, and
    // must not end that run's busy state or replace its input.
    if (nSeq != m_nSeq) {
        return; // cancelled
    }
    SetBusy(false);
    // Taken before SetInputText overwrites the box, so it holds the text the action was applied
    // to.
    m_sUndo = InputText();
    SetInputText(*pOutput);
    // Counts the output itself rather than the text read back from the box, where QPlainTextEdit
    // turns "\r\n" into "\n".
    m_pCounter->setText(Q(CounterFor(*pOutput)));
    ++m_nApplied;
}

// Goes back a single step, to the text before the last finished action; anything typed since then
// is replaced too. m_sUndo is left as it is, so a second press gives the same text.
void CDlgToolTextConvert::OnUndo()
{
    SetInputText(m_sUndo);
}

// Shows the window modally in the theme from the settings and returns 0 however it was closed.
int RunTextToolRole(CZubrick2App& app)
{
    CDlgToolTextConvert dlg(app.m_Settings.m_bDarkTheme);
    dlg.DoModal();
    return 0;
}
