// The request dialog of the search within listed results.
#include "tools/ui/CDlgSearchWithin.h"

#include "kit/CPinMenu.h"
#include "kit/CTheme.h"
#include "kit/KitTheme.h"
#include "kit/MMessageBox.h"
#include "kit/MRegComboStack.h"
#include "kit/MStatic.h"
#include "platform/CRegStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

constexpr const char* kRegSection = "SOFTWARE\\VelbroSoft\\Zu-Finder\\Findwell";

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Appends the texts in their given order. The combo's index is what goes into the request and the
// store, so that order carries meaning.
void Fill(QComboBox* p, const std::vector<std::string>& arr)
{
    for (const std::string& s : arr) {
        p->addItem(Q(s));
    }
}

// A value outside 0 to nMax becomes 0 rather than the nearest limit: with nMax 8, both 9 and -1
// give 0. This also covers the -1 of a combo without a selection.
int InRange(int n, int nMax)
{
    return n < 0 || n > nMax ? 0 : n;
}

// The decimal value of an edit's text (0 when it is not a number).
int EditValue(const QLineEdit* p)
{
    bool bOk = false;
    // Blanks around the number are dropped, so " 12 " gives 12. A number too large for an int
    // fails the conversion and counts as 0, while a negative one passes through and is left to the
    // caller.
    const int n = p->text().trimmed().toInt(&bOk);
    return bOk ? n : 0;
}

} // namespace

CDlgSearchWithin::CDlgSearchWithin(bool bDark, QWidget* pParent) : MDialog(pParent)
{
    // The theme is set this early because OnInitDialog reads it back through GetDarkMode while it
    // builds the controls.
    SetDarkMode(bDark);
    setObjectName("CDlgSearchWithin");
}

CDlgSearchWithin::~CDlgSearchWithin()
{
    // Covers a dialog that goes without OnDestroy; after OnDestroy this call does nothing.
    SaveState();
}

void CDlgSearchWithin::BuildMessageMap(MMessageMap& map)
{
    MDialog::BuildMessageMap(map);
    map.Clicked(IDC_SET_DEFAULTS, &CDlgSearchWithin::OnSetDefaults);
}

// Builds the controls, connects them, and only then loads the stored values into them. The loading
// flag is up for that whole time, so that filling the fields does not pass for typing by the user
// and switch the mode.
bool CDlgSearchWithin::OnInitDialog()
{
    MDialog::OnInitDialog();
    m_bLoading = true;
    const bool bDark = GetDarkMode();
    setWindowTitle("Findwell");
    auto* pMain = new QVBoxLayout(this);
    auto* pTitle = MakeTitleLabel(this, "Findwell");
    SetCtrlId(pTitle, IDC_TITLE, "title");
    pMain->addLayout(CPinMenu::MakeTitleRow(this, pTitle));
    auto* pSub = new QLabel("Analyze the listed files, or take action on them", this);
    pMain->addWidget(pSub);
    BuildCompare(pMain);
    BuildPaths(pMain);
    BuildContent(pMain);
    BuildReportOptions(pMain);
    BuildButtonRow(pMain);
    ConnectModeSwitches();
    setStyleSheet(CTheme::WindowStyleSheet(bDark));
    zu::kit::ApplyTheme(this, bDark);
    LoadStoredValues();
    m_bLoading = false;
    // The calls made during loading returned without doing anything, so the enabled states are
    // worked out here for the first time, once the flag is down.
    EnableRefresh();
    // Comes after loading, because with a request set the loaded choices decide which fields are
    // hidden and thus how much room is needed.
    adjustSize();
    (m_pRequest != nullptr && m_pRequest->m_eMode == ttmPaths ? static_cast<QWidget*>(m_pPathSearch)
                                                              : static_cast<QWidget*>(m_pFileSearch))
        ->setFocus();
    return true;
}

QComboBox* CDlgSearchWithin::MakeCombo(int nId, const char* pszName, const std::vector<std::string>& arr)
{
    auto* p = new QComboBox(this);
    Fill(p, arr);
    SetCtrlId(p, nId, pszName);
    return p;
}

// Makes an editable combo whose earlier entries come from the registry value pszValue. SaveState
// writes the three history combos back.
MRegComboStack* CDlgSearchWithin::MakeHistory(int nId, const char* pszName, const char* pszValue)
{
    auto* p = new MRegComboStack(this);
    p->setEditable(true);
    p->setMinimumWidth(260);
    p->LoadFromReg("Zu-Finder", "Findwell", pszValue);
    SetCtrlId(p, nId, pszName);
    return p;
}

QCheckBox* CDlgSearchWithin::MakeCheck(const char* pszText, int nId, const char* pszName)
{
    auto* p = new QCheckBox(pszText, this);
    SetCtrlId(p, nId, pszName);
    return p;
}

QLineEdit* CDlgSearchWithin::MakePos(int nId, const char* pszName)
{
    // The edit takes any text, since no validator is set. EditValue and OnOK turn what was typed
    // into a position.
    auto* p = new QLineEdit(this);
    p->setMaximumWidth(60);
    p->setToolTip("Position");
    SetCtrlId(p, nId, pszName);
    return p;
}

void CDlgSearchWithin::BuildCompare(QVBoxLayout* pMain)
{
    auto* pCompare = new QGridLayout;
    m_pModeCompare = new QRadioButton("&Compare files", this);
    SetCtrlId(m_pModeCompare, IDC_MODE_COMPARE, "modeCompare");
    m_pDupAction = MakeCombo(IDC_DUP_ACTION, "dupAction", CTtRequest::DupActionTexts());
    pCompare->addWidget(m_pModeCompare, 0, 0, 1, 3);
    pCompare->addWidget(new QLabel("Binary compare the listed files, and group identical files", this), 1, 1, 1, 2);
    pCompare->setRowMinimumHeight(1, 20);
    pCompare->addWidget(new QLabel("Action", this), 2, 1);
    pCompare->addWidget(m_pDupAction, 2, 2);
    // The empty first column indents the fields below their radio button.
    pCompare->setColumnMinimumWidth(0, 18);
    pCompare->setColumnMinimumWidth(1, 215); // the three modes' fields in one column
    pCompare->setColumnStretch(2, 1);
    pMain->addLayout(pCompare);
}

// Lays out the fields for analysing paths. The two labels beside the search text and the bucket
// choice are kept as members because they are hidden or greyed along with their fields; the label
// of the action needs neither.
void CDlgSearchWithin::BuildPaths(QVBoxLayout* pMain)
{
    auto* pPaths = new QGridLayout;
    m_pModePaths = new QRadioButton("Analyze &paths", this);
    SetCtrlId(m_pModePaths, IDC_MODE_PATHS, "modePaths");
    m_pPathAction = MakeCombo(IDC_PATH_ACTION, "pathAction", CTtRequest::ActionTexts());
    m_pPathSearch = MakeHistory(IDC_PATH_SEARCH, "pathSearch", "PathSearch");
    m_pPathBuck = MakeCombo(IDC_PATH_BUCK, "pathBuck", CTtRequest::BuckTexts("Entire path"));
    m_pPathPos = MakePos(IDC_PATH_POS, "pathPos");
    m_pPathSearchLabel = new QLabel("Search For Text", this);
    m_pPathSearchLabel->setBuddy(m_pPathSearch);
    m_pPathBuckLabel = new QLabel("Bucketize", this);
    pPaths->addWidget(m_pModePaths, 0, 0, 1, 4);
    pPaths->addWidget(new QLabel("Action", this), 1, 1);
    pPaths->addWidget(m_pPathAction, 1, 2, 1, 2);
    pPaths->addWidget(m_pPathSearchLabel, 2, 1);
    pPaths->addWidget(m_pPathSearch, 2, 2, 1, 2);
    pPaths->addWidget(m_pPathBuckLabel, 3, 1);
    pPaths->addWidget(m_pPathBuck, 3, 2);
    pPaths->addWidget(m_pPathPos, 3, 3);
    pPaths->setColumnMinimumWidth(0, 18);
    pPaths->setColumnMinimumWidth(1, 215); // the three modes' fields in one column
    pPaths->setColumnStretch(2, 1);
    pMain->addLayout(pPaths);
}

// Lays out the fields for analysing content: the same action, search, bucket and position as for
// paths, and in addition the bucket size and the options that only make sense for lines of a file.
void CDlgSearchWithin::BuildContent(QVBoxLayout* pMain)
{
    auto* pContent = new QGridLayout;
    m_pModeContent = new QRadioButton("Analyze files c&ontent", this);
    SetCtrlId(m_pModeContent, IDC_MODE_CONTENT, "modeContent");
    m_pFileAction = MakeCombo(IDC_FILE_ACTION, "fileAction", CTtRequest::ActionTexts());
    m_pFileSearch = MakeHistory(IDC_FILE_SEARCH, "fileSearch", "FileSearch");
    m_pFileBuck = MakeCombo(IDC_FILE_BUCK, "fileBuck", CTtRequest::BuckTexts("Entire line"));
    m_pFilePos = MakePos(IDC_FILE_POS, "filePos");
    std::vector<std::string> arrLines;
    // The entries start at 1 line, so the index is one less than the number of lines: index 0
    // stands for 1 line and index 4 for 5. RequestToControls and OnOK convert between the two.
    for (int i = 1; i <= CTtRequest::BuckLinesChoices(); ++i) {
        arrLines.push_back(std::to_string(i) + (i == 1 ? " line" : " lines"));
    }
    m_pBuckLines = MakeCombo(IDC_BUCK_LINES, "buckLines", arrLines);
    m_pOnce = MakeCheck("Bucketize once per file", IDC_ONCE, "once");
    m_pAlso = MakeCheck("Bucket must also contain text", IDC_ALSO, "also");
    m_pAlsoText = MakeHistory(IDC_ALSO_TEXT, "alsoText", "FileBuckWhenAlsoText");
    m_pHideNewlines = MakeCheck("Hide newline characters", IDC_HIDE_NEWLINES, "hideNewlines");
    m_pFileSearchLabel = new QLabel("Search For &Text", this);
    m_pFileSearchLabel->setBuddy(m_pFileSearch);
    m_pFileBuckLabel = new QLabel("Bucketize", this);
    m_pBuckLinesLabel = new QLabel("Bucket size", this);
    pContent->addWidget(m_pModeContent, 0, 0, 1, 4);
    pContent->addWidget(new QLabel("Action", this), 1, 1);
    pContent->addWidget(m_pFileAction, 1, 2, 1, 2);
    pContent->addWidget(m_pFileSearchLabel, 2, 1);
    pContent->addWidget(m_pFileSearch, 2, 2, 1, 2);
    pContent->addWidget(m_pFileBuckLabel, 3, 1);
    pContent->addWidget(m_pFileBuck, 3, 2);
    pContent->addWidget(m_pFilePos, 3, 3);
    pContent->addWidget(m_pBuckLinesLabel, 4, 1);
    pContent->addWidget(m_pBuckLines, 4, 2);
    pContent->addWidget(m_pOnce, 5, 2, 1, 2);
    pContent->addWidget(m_pAlso, 6, 1);
    pContent->addWidget(m_pAlsoText, 6, 2, 1, 2);
    pContent->addWidget(m_pHideNewlines, 7, 2, 1, 2);
    pContent->setColumnMinimumWidth(0, 18);
    pContent->setColumnMinimumWidth(1, 215); // the three modes' fields in one column
    pContent->setColumnStretch(2, 1);
    pMain->addLayout(pContent);
}

void CDlgSearchWithin::BuildReportOptions(QVBoxLayout* pMain)
{
    // Kept as a member so that EnableRefresh can grey the heading together with its options.
    m_pReportLabel = new QLabel("Report Options", this);
    QFont fb = m_pReportLabel->font();
    fb.setBold(true);
    m_pReportLabel->setFont(fb);
    pMain->addWidget(m_pReportLabel);
    auto* pReport = new QGridLayout;
    // These options are shared by the path and the content report, so there is one set of them and
    // not one for each mode.
    m_pLower = MakeCheck("Bucketize lower case (may decrease buckets)", IDC_LOWER, "lower");
    m_pHideNumbers = MakeCheck("Bucketize hide numbers (e.g. 0,1,2,3,4,5,6,7,8,9)", IDC_HIDE_NUMBERS, "hideNumbers");
    m_pNonMatch = MakeCheck("Show non-match file name/path", IDC_NON_MATCH, "nonMatch");
    m_pSortFreq = MakeCheck("Sort by frequency (otherwise alpha)", IDC_SORT_FREQ, "sortFreq");
    m_pPrefixFreq = MakeCheck("Prefix frequency", IDC_PREFIX_FREQ, "prefixFreq");
    m_pAppendFreq = MakeCheck("Append frequency", IDC_APPEND_FREQ, "appendFreq");
    pReport->addWidget(m_pLower, 0, 0);
    pReport->addWidget(m_pHideNumbers, 1, 0);
    pReport->addWidget(m_pNonMatch, 2, 0);
    pReport->addWidget(m_pSortFreq, 0, 1);
    pReport->addWidget(m_pPrefixFreq, 1, 1);
    pReport->addWidget(m_pAppendFreq, 2, 1);
    pMain->addLayout(pReport);
}

void CDlgSearchWithin::BuildButtonRow(QVBoxLayout* pMain)
{
    auto* pButtons = new QHBoxLayout;
    // This button is handled through the message map and leaves the dialog open.
    AddButton("Set &Defaults", IDC_SET_DEFAULTS, "defaults", nullptr, pButtons);
    pButtons->addStretch();
    AddButton("OK", IDOK, "ok", nullptr, pButtons, EButton::kDefault);
    AddButton("Cancel", IDCANCEL, "cancel", nullptr, pButtons);
    pMain->addLayout(pButtons);
}

// Ties the fields to their mode: a change by the user in one of them calls SetMode with the mode
// it belongs to. That selects the mode and also works out again what is enabled and visible, which
// is needed even when the mode stays the same, for instance after another action was chosen.
void CDlgSearchWithin::ConnectModeSwitches()
{
    for (QRadioButton* p : {m_pModeCompare, m_pModePaths, m_pModeContent}) {
        // SetMode alone keeps one button checked. With Qt's own exclusion on, the checked button
        // would refuse setChecked(false). With it off, a click on the checked button unchecks it,
        // and the SetMode call from that click checks it again.
        p->setAutoExclusive(false);
    }
    connect(m_pModeCompare, &QRadioButton::clicked, this, [this] { SetMode(ttmCompare); });
    connect(m_pModePaths, &QRadioButton::clicked, this, [this] { SetMode(ttmPaths); });
    connect(m_pModeContent, &QRadioButton::clicked, this, [this] { SetMode(ttmContent); });
    for (QCheckBox* p : {m_pAlso, m_pOnce, m_pHideNewlines}) {
        // The clicked signal, like textEdited and activated below, comes only from the user, so
        // these connections need no test of the loading flag.
        connect(p, &QCheckBox::clicked, this, [this] { SetMode(ttmContent); });
    }
    connect(m_pFilePos, &QLineEdit::textEdited, this, [this] { SetMode(ttmContent); });
    connect(m_pPathPos, &QLineEdit::textEdited, this, [this] { SetMode(ttmPaths); });
    connect(m_pDupAction, &QComboBox::activated, this, [this] { SetMode(ttmCompare); });
    for (QComboBox* p : {static_cast<QComboBox*>(m_pPathAction), static_cast<QComboBox*>(m_pPathBuck)}) {
        connect(p, &QComboBox::activated, this, [this] { SetMode(ttmPaths); });
    }
    // Unlike the signals above, editTextChanged also fires when code changes the text. Without the
    // flag, filling this history would switch the dialog to the paths mode.
    connect(m_pPathSearch, &QComboBox::editTextChanged, this, [this] {
        if (!m_bLoading) {
            SetMode(ttmPaths);
        }
    });
    for (QComboBox* p : {static_cast<QComboBox*>(m_pFileAction), static_cast<QComboBox*>(m_pFileBuck),
                         static_cast<QComboBox*>(m_pBuckLines)}) {
        connect(p, &QComboBox::activated, this, [this] { SetMode(ttmContent); });
    }
    connect(m_pFileSearch, &QComboBox::editTextChanged, this, [this] {
        if (!m_bLoading) {
            SetMode(ttmContent);
        }
    });
    connect(m_pAlsoText, &QComboBox::editTextChanged, this, [this] {
        if (!m_bLoading) {
            // The check box follows the text: typing something ticks it, and emptying the field
            // clears it. It can still be changed by hand afterwards.
            m_pAlso->setChecked(!m_pAlsoText->GetText().empty());
            SetMode(ttmContent);
        }
    });
}

// Loads in three steps: the stored positions go straight into the edits, the stored choices go
// into the request, and RequestToControls then shows the request. A stored choice thus replaces
// the one the caller put into the request, and a position above 0 in the request replaces the
// stored one.
void CDlgSearchWithin::LoadStoredValues()
{
    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    auto loadPos = [&](const char* pszName, QLineEdit* pEdit) {
        std::string s;
        // A missing, empty or negative position becomes 20. Text that is no number counts as 0 in
        // atoi and is therefore shown as it was stored.
        if (!pStore || !pStore->GetString(kRegSection, pszName, s) || s.empty() || std::atoi(s.c_str()) < 0) {
            s = "20";
        }
        pEdit->setText(Q(s));
    };
    loadPos("PathBuckLinePos", m_pPathPos);
    loadPos("FileBuckLinePos", m_pFilePos);
    if (m_pRequest != nullptr && pStore) {
        // A value that is not in the store leaves the field as the caller set it. A stored
        // 4294967295 turns into -1 in the cast and so becomes 0.
        auto get = [&](const char* pszName, int& nField, int nMax) {
            uint32_t n = 0;
            if (pStore->GetDword(kRegSection, pszName, n)) {
                nField = InRange(static_cast<int>(n), nMax);
            }
        };
        get("Request Mode", m_pRequest->m_eMode, 2);
        get("FileCompare.DupAction", m_pRequest->m_nDupAction, 4);
        get("Path.Buck", m_pRequest->m_nPathBuck, 8);
        get("Path.Action", m_pRequest->m_nPathAction, 2);
        get("File.Buck", m_pRequest->m_nFileBuck, 8);
        get("File.Action", m_pRequest->m_nFileAction, 2);
    }
    // Separate from the block above, so that the request is shown even when there is no store.
    if (m_pRequest != nullptr) {
        RequestToControls();
    }
}

// Shows the request in the controls, for the first load and after Set Defaults. On the way it
// corrects the request itself: negative positions, a bucket size below 1 and an unknown mode are
// changed in the request and not just on screen. The other choices are only limited for display.
void CDlgSearchWithin::RequestToControls()
{
    CTtRequest& r = *m_pRequest;
    // The earlier state is remembered because there are two kinds of caller: OnInitDialog is still
    // loading and must remain so, while OnSetDefaults is not.
    const bool bWasLoading = m_bLoading;
    m_bLoading = true;
    r.m_nPathBuckLinePos = std::max(0, r.m_nPathBuckLinePos);
    r.m_nFileBuckLinePos = std::max(0, r.m_nFileBuckLinePos);
    // A position of 0 means none given and leaves the edit alone, so a stored position or the 20
    // from LoadStoredValues stays visible.
    if (r.m_nPathBuckLinePos > 0) {
        m_pPathPos->setText(QString::number(r.m_nPathBuckLinePos));
    }
    if (r.m_nFileBuckLinePos > 0) {
        m_pFilePos->setText(QString::number(r.m_nFileBuckLinePos));
    }
    // An empty search text likewise leaves the history combo as it is.
    if (!r.m_sPathSearch.empty()) {
        m_pPathSearch->AddNewItem(r.m_sPathSearch);
    }
    if (!r.m_sFileSearch.empty()) {
        m_pFileSearch->AddNewItem(r.m_sFileSearch);
    }
    if (!r.m_sBuckWhenAlsoText.empty()) {
        m_pAlsoText->AddNewItem(r.m_sBuckWhenAlsoText);
    }
    r.m_nBuckLines = std::max(1, r.m_nBuckLines);
    // A size of 0 has become 1 above and selects index 0. A size beyond the list selects its last
    // entry, while the request keeps its number until OK.
    m_pBuckLines->setCurrentIndex(std::min(r.m_nBuckLines, CTtRequest::BuckLinesChoices()) - 1);
    m_pOnce->setChecked(r.m_bBuckOncePerFile);
    m_pAlso->setChecked(r.m_bBuckWhenAlsoText);
    m_pHideNewlines->setChecked(r.m_bHideNewlines);
    m_pNonMatch->setChecked(r.m_bShowNonMatch);
    m_pLower->setChecked(r.m_bBuckLowerCase);
    m_pHideNumbers->setChecked(r.m_bBuckHideNumbers);
    m_pSortFreq->setChecked(r.m_bSortByFrequency);
    m_pPrefixFreq->setChecked(r.m_bPrefixFrequency);
    m_pAppendFreq->setChecked(r.m_bAppendFrequency);
    m_pPathBuck->setCurrentIndex(InRange(r.m_nPathBuck, 8));
    m_pFileBuck->setCurrentIndex(InRange(r.m_nFileBuck, 8));
    r.m_eMode = InRange(r.m_eMode, 2);
    m_pFileAction->setCurrentIndex(InRange(r.m_nFileAction, 2));
    m_pPathAction->setCurrentIndex(InRange(r.m_nPathAction, 2));
    m_pDupAction->setCurrentIndex(InRange(r.m_nDupAction, 4));
    // Restored before SetMode, since EnableRefresh does nothing while the flag is up. After Set
    // Defaults the controls would otherwise keep their old enabled states.
    m_bLoading = bWasLoading;
    SetMode(r.m_eMode);
}

int CDlgSearchWithin::CheckedMode() const
{
    // The paths mode is also the answer when no button is checked, so the result is always one of
    // the three modes.
    if (m_pModeContent->isChecked()) {
        return ttmContent;
    }
    return m_pModeCompare->isChecked() ? ttmCompare : ttmPaths;
}

// The one place that changes the mode. Setting the buttons in code does not emit clicked, so this
// does not call itself through the connections.
void CDlgSearchWithin::SetMode(int nMode)
{
    m_pModeCompare->setChecked(nMode == ttmCompare);
    m_pModePaths->setChecked(nMode == ttmPaths);
    m_pModeContent->setChecked(nMode == ttmContent);
    EnableRefresh();
    UpdateVisibility();
}

void CDlgSearchWithin::UpdateVisibility()
{
    // The rule shared by the paths and the content, with b as the bucket choice and a as the
    // action. The position follows the bucket choice alone. The search text shows if the bucket
    // choice uses it or if the action is 1 or 2, so it is hidden only for action 0 with a bucket
    // choice that does without.
    auto side = [](int b, int a, QWidget* pPos, QWidget* pSearch, QWidget* pSearchLabel) {
        pPos->setVisible(CTtRequest::BuckUsesPosition(b));
        const bool bSearch = CTtRequest::BuckUsesSearch(b) || a == 1 || a == 2;
        pSearch->setVisible(bSearch);
        pSearchLabel->setVisible(bSearch);
    };
    side(m_pFileBuck->currentIndex(), m_pFileAction->currentIndex(), m_pFilePos, m_pFileSearch, m_pFileSearchLabel);
    side(m_pPathBuck->currentIndex(), m_pPathAction->currentIndex(), m_pPathPos, m_pPathSearch, m_pPathSearchLabel);
    // With the fourth bucket choice, index 3, the bucket size and its label are hidden.
    const bool bLines = m_pFileBuck->currentIndex() != 3;
    m_pBuckLines->setVisible(bLines);
    m_pBuckLinesLabel->setVisible(bLines);
}

// Works out from the mode and the actions which controls can be used. It only greys them; hiding
// is up to UpdateVisibility. Values in greyed fields are kept, so switching to another mode and
// back loses nothing.
void CDlgSearchWithin::EnableRefresh()
{
    if (m_bLoading) {
        return;
    }
    const int nMode = CheckedMode();
    const bool bCompare = nMode == ttmCompare;
    const bool bPaths = nMode == ttmPaths;
    const bool bContent = nMode == ttmContent;
    // Action 0 is the one that reports. The bucket choices and the report options count only for
    // it, so with action 1 or 2 they are greyed even in the right mode.
    const bool bPathReport = bPaths && m_pPathAction->currentIndex() == 0;
    const bool bFileReport = bContent && m_pFileAction->currentIndex() == 0;
    m_pDupAction->setEnabled(bCompare);
    for (QWidget* p : std::initializer_list<QWidget*>{m_pPathAction, m_pPathPos, m_pPathSearch, m_pPathSearchLabel}) {
        p->setEnabled(bPaths);
    }
    m_pPathBuck->setEnabled(bPathReport);
    m_pPathBuckLabel->setEnabled(bPathReport);
    for (QWidget* p : std::initializer_list<QWidget*>{m_pFileAction, m_pFileSearch, m_pFileSearchLabel}) {
        p->setEnabled(bContent);
    }
    for (QWidget* p : std::initializer_list<QWidget*>{m_pBuckLinesLabel, m_pFileBuckLabel, m_pBuckLines, m_pFileBuck,
                                                      m_pFilePos, m_pOnce, m_pAlso, m_pAlsoText}) {
        p->setEnabled(bFileReport);
    }
    // Index 0 is a bucket of one line, so this option becomes available from two lines up.
    m_pHideNewlines->setEnabled(bFileReport && m_pBuckLines->currentIndex() > 0);
    for (QWidget* p : std::initializer_list<QWidget*>{m_pReportLabel, m_pHideNumbers, m_pNonMatch, m_pSortFreq,
                                                      m_pPrefixFreq, m_pAppendFreq, m_pLower}) {
        // In the compare mode both conditions are false, so all the report options are greyed.
        p->setEnabled(bPathReport || bFileReport);
    }
}

void CDlgSearchWithin::OnSetDefaults()
{
    if (m_pRequest == nullptr) {
        return;
    }
    m_pRequest->SetDefaults(static_cast<TTOOL_MODE>(CheckedMode()));
    // The mode is set once more after SetDefaults, so the dialog stays on the mode the user is
    // looking at. RequestToControls then brings the new values to the screen.
    m_pRequest->m_eMode = CheckedMode();
    RequestToControls();
}

// Copies the controls into the request and closes the dialog if the search text is there when
// needed. The fields of all three modes are copied, not only those of the checked one, so the
// choices in the other modes are kept for the next time.
void CDlgSearchWithin::OnOK()
{
    if (m_pRequest == nullptr) {
        MDialog::OnOK();
        return;
    }
    CTtRequest& r = *m_pRequest;
    r.m_eMode = CheckedMode();
    r.m_nPathBuck = InRange(m_pPathBuck->currentIndex(), 8);
    r.m_nFileBuck = InRange(m_pFileBuck->currentIndex(), 8);
    r.m_nFileAction = InRange(m_pFileAction->currentIndex(), 2);
    r.m_nPathAction = InRange(m_pPathAction->currentIndex(), 2);
    r.m_nDupAction = InRange(m_pDupAction->currentIndex(), 4);
    // Back from index to number of lines: index 0 gives 1.
    r.m_nBuckLines = m_pBuckLines->currentIndex() + 1;
    r.m_bBuckOncePerFile = m_pOnce->isChecked();
    r.m_bBuckWhenAlsoText = m_pAlso->isChecked();
    r.m_bHideNewlines = m_pHideNewlines->isChecked();
    r.m_bShowNonMatch = m_pNonMatch->isChecked();
    r.m_bBuckLowerCase = m_pLower->isChecked();
    r.m_bBuckHideNumbers = m_pHideNumbers->isChecked();
    r.m_bSortByFrequency = m_pSortFreq->isChecked();
    r.m_bPrefixFrequency = m_pPrefixFreq->isChecked();
    r.m_bAppendFrequency = m_pAppendFreq->isChecked();
    r.m_sBuckWhenAlsoText = m_pAlsoText->GetText();
    r.m_sFileSearch = m_pFileSearch->GetText();
    r.m_sPathSearch = m_pPathSearch->GetText();
    // The texts used now join their histories, which SaveState writes later. This comes before the
    // check below, so it also happens when the dialog then stays open.
    for (MRegComboStack* p : {m_pAlsoText, m_pFileSearch, m_pPathSearch}) {
        if (!p->GetText().empty()) {
            p->AddNewItem(p->GetText());
        }
    }
    r.m_nPathBuckLinePos = EditValue(m_pPathPos);
    r.m_nFileBuckLinePos = EditValue(m_pFilePos);
    // For "-5" the request gets 0 and the edit is emptied. SaveState then stores an empty text,
    // which the next start shows as 20.
    if (r.m_nPathBuckLinePos < 0) {
        r.m_nPathBuckLinePos = 0;
        m_pPathPos->clear();
    }
    if (r.m_nFileBuckLinePos < 0) {
        r.m_nFileBuckLinePos = 0;
        m_pFilePos->clear();
    }
    // A search text is needed where the content is searched for it (a choice that cuts every line
    // and only reports does without).
    const bool bNeedsText = CTtRequest::BuckUsesSearch(r.m_nFileBuck) || r.m_nFileAction != 0;
    // Only the content mode is checked; an empty search text for paths is let through. The dialog
    // stays open after the message, but the request already holds the new values at this point.
    if (r.m_eMode == ttmContent && bNeedsText && r.m_sFileSearch.empty()) {
        MMessageBox box("The [Search For Text] field must contain text you would like to search for.\t\t",
                        GetDarkMode(), MB_OK, this);
        box.DoSmall();
        return;
    }
    MDialog::OnOK();
}

// Runs once, and not at all for a dialog whose controls were never built. It also runs after
// Cancel: the histories and positions are then saved as they stand on screen, while the choices
// come from the request, which Cancel leaves without the changes made in the controls.
void CDlgSearchWithin::SaveState()
{
    if (m_bSaved || m_pPathSearch == nullptr) {
        return;
    }
    m_bSaved = true;
    m_pPathSearch->SaveToReg();
    m_pFileSearch->SaveToReg();
    m_pAlsoText->SaveToReg();
    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    if (!pStore) {
        return;
    }
    // The position is stored as the text in the edit and not as the number taken from it;
    // LoadStoredValues sorts out unusable texts when it reads them.
    pStore->SetString(kRegSection, "PathBuckLinePos", m_pPathPos->text().trimmed().toStdString());
    pStore->SetString(kRegSection, "FileBuckLinePos", m_pFilePos->text().trimmed().toStdString());
    if (m_pRequest != nullptr) {
        // The choices are written under the same names that LoadStoredValues reads; a name changed
        // on one side alone would lose the stored choice.
        pStore->SetDword(kRegSection, "Request Mode", static_cast<uint32_t>(m_pRequest->m_eMode));
        pStore->SetDword(kRegSection, "FileCompare.DupAction", static_cast<uint32_t>(m_pRequest->m_nDupAction));
        pStore->SetDword(kRegSection, "Path.Buck", static_cast<uint32_t>(m_pRequest->m_nPathBuck));
        pStore->SetDword(kRegSection, "Path.Action", static_cast<uint32_t>(m_pRequest->m_nPathAction));
        pStore->SetDword(kRegSection, "File.Buck", static_cast<uint32_t>(m_pRequest->m_nFileBuck));
        pStore->SetDword(kRegSection, "File.Action", static_cast<uint32_t>(m_pRequest->m_nFileAction));
    }
}

void CDlgSearchWithin::OnDestroy()
{
    // Saved before the base class handles the end of the window, as the texts are read from the
    // controls.
    SaveState();
    MDialog::OnDestroy();
}
