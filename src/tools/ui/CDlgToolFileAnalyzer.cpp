// The File Analyzer's window.
#include "tools/ui/CDlgToolFileAnalyzer.h"

#include "app/CProcessLauncher.h"
#include "app/CZubrick2App.h"
#include "app/ZuMessages.h"
#include "base/text/CTextConvert.h"
#include "base/util/ZuStrings.h"
#include "config/ui/CConfigSeams.h"
#include "config/ui/CDlgFileType.h"
#include "kit/CListMenu.h"
#include "kit/CPinMenu.h"
#include "kit/CTheme.h"
#include "kit/KitTheme.h"
#include "kit/MStatic.h"
#include "platform/CRegStore.h"
#include "platform/ZuPaths.h"
#include "platform/ZuTime.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// LoadSettings and SaveSettings work on this section, with the last browsed path in a "BrowsePath"
// subsection below it. A File Analyzer started by OnClone finds this window's values here.
constexpr const char* kRegSection = "SOFTWARE\\VelbroSoft\\Zu-Finder\\FileAnalyzer";
// The combo text doubles as the mode's identity: UpdateControls and StartAnalysis compare the
// current text with it, and SaveSettings stores that text. If the wording changes, a stored old
// value is no longer found and LoadSettings falls back to the first item.
constexpr const char* kHeaderMode = "Header of File";
constexpr const char* kTokenMode = "Start+End Tokens";
// OnAddPattern hands this key to the pattern dialog and AddStartPath reads the last pattern text
// back under it, so both have to use the same key.
constexpr const char* kPatternKey = "DlgToolFileAnalyzer";

// QString::fromStdString reads the bytes as UTF-8 and toStdString writes UTF-8, so a valid UTF-8
// path comes back unchanged after a trip through the list widget.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Surrounding blanks are dropped first, so " 12 " gives 12. Empty text, "abc" or a number too
// large for an int makes toInt fail and yields nDefault.
int ToInt(const QString& s, int nDefault)
{
    bool bOk = false;
    const int n = s.trimmed().toInt(&bOk);
    return bOk ? n : nDefault;
}

// The registry edits and combos: their value name and control id.
const struct
{
    // An edit is stored and restored by having a row here. Edit(nId) is dereferenced without a
    // test, so the control of each row must be built before LoadSettings runs.
    int nId;
    const char* pszValue;
} kRegEdits[] = {
    {CDlgToolFileAnalyzer::IDC_START_TOKEN, "StartTok"},      {CDlgToolFileAnalyzer::IDC_END_TOKEN, "EndTok"},
    {CDlgToolFileAnalyzer::IDC_LEFTMOST, "IgnoreFirstChars"}, {CDlgToolFileAnalyzer::IDC_START_INNER, "StartIgnore"},
    {CDlgToolFileAnalyzer::IDC_END_INNER, "EndIgnore"},       {CDlgToolFileAnalyzer::IDC_CONTAINING, "ContainsText"},
};

} // namespace

// A replaceable function, so that OnAdd can run without the file dialog. Canceling the dialog
// gives an empty list, and OnAdd's loop then does nothing.
std::function<std::vector<std::string>(QWidget*, const std::string&)> CDlgToolFileAnalyzer::s_fnPickFiles =
    [](QWidget* pParent, const std::string& sStart) {
        std::vector<std::string> arr;
        for (const QString& s : QFileDialog::getOpenFileNames(pParent, "Select File(s)", Q(sStart))) {
            arr.push_back(s.toStdString());
        }
        return arr;
    };

// The viewer, the file manager, the clone and the report view are all started through this one
// replaceable function. The arguments travel as separate vector elements, not as one command line.
std::function<void(const std::string&, const std::vector<std::string>&)> CDlgToolFileAnalyzer::s_fnLaunch =
    [](const std::string& sProgram, const std::vector<std::string>& arrArgs) {
        CProcessLauncher launcher(sProgram, arrArgs);
    };

// No control is made here. They come with OnInitDialog, and SaveSettings takes a null m_pFiles as
// the sign that the dialog was never built.
CDlgToolFileAnalyzer::CDlgToolFileAnalyzer(bool bDark, const std::string& sStartPath, QWidget* pParent)
    : MDialog(pParent), m_sStartPath(zu::Trim(sStartPath, " \t")), m_pWorker(std::make_unique<CToolJobThread>())
{
    SetDarkMode(bDark);
    setObjectName("CDlgToolFileAnalyzer");
}

// The stop request comes before the worker is released, so that a running job is told to end
// first. SaveSettings still finds its controls, because child widgets are deleted later, by the
// QWidget base. After OnDestroy has run, the save does nothing.
CDlgToolFileAnalyzer::~CDlgToolFileAnalyzer()
{
    if (m_pStop) {
        m_pStop->request_stop();
    }
    m_pWorker.reset();
    SaveSettings();
}

void CDlgToolFileAnalyzer::BuildMessageMap(MMessageMap& map)
{
    MDialog::BuildMessageMap(map);
    map.Clicked(IDC_ADD, &CDlgToolFileAnalyzer::OnAdd)
        .Clicked(IDC_ADD_PATTERN, &CDlgToolFileAnalyzer::OnAddPattern)
        .Clicked(IDC_REMOVE, &CDlgToolFileAnalyzer::OnRemove)
        .Clicked(IDC_CLEAR_FILES, &CDlgToolFileAnalyzer::OnClearFiles)
        .Clicked(IDC_VIEW_FILES, &CDlgToolFileAnalyzer::OnViewFiles)
        .Clicked(IDC_EXPLORE, &CDlgToolFileAnalyzer::OnExplore)
        .Clicked(IDC_CLONE, &CDlgToolFileAnalyzer::OnClone)
        .Clicked(IDC_ANALYZE, &CDlgToolFileAnalyzer::OnAnalyze)
        .Clicked(IDC_CLEAR_REPORT, &CDlgToolFileAnalyzer::OnClearReport)
        .Registered(zu::kMsgExitNow, &CDlgToolFileAnalyzer::OnExitNow);
}

// Closes the window the way the OK button would, but by a direct call, so it also works while
// UpdateControls has that button disabled for a job.
LRESULT CDlgToolFileAnalyzer::OnExitNow(WPARAM, LPARAM)
{
    OnOK();
    return 0;
}

// Looks the control up by id at each call. Callers use the result without a null test, so the id
// must belong to a line edit that a Build step has already made.
QLineEdit* CDlgToolFileAnalyzer::Edit(int nId) const
{
    return GetDlgItemAs<QLineEdit>(nId);
}

QCheckBox* CDlgToolFileAnalyzer::Check(int nId) const
{
    return GetDlgItemAs<QCheckBox>(nId);
}

// The Build steps make the controls, then the signals are connected, then the stored values are
// loaded and the first state is shown. Later steps use the controls and lists of earlier ones, so
// the order matters.
bool CDlgToolFileAnalyzer::OnInitDialog()
{
    MDialog::OnInitDialog();
    const bool bDark = GetDarkMode();
    setWindowTitle("File Analyzer");
    setMinimumSize(640, 560);
    setSizeGripEnabled(true);
    auto* pMain = new QVBoxLayout(this);
    BuildTitleRow(pMain);
    BuildFileList(pMain);
    BuildCriteria(pMain);
    BuildChecks(pMain);
    BuildRunAndReport(pMain);
    BuildOkRow(pMain);
    // Connected after the rows are built: addItems moves a combo's index from -1 to 0, and a
    // connection made earlier would call UpdateControls before m_pBreakOn and m_pAnalyze exist.
    connect(m_pAnalysis, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    connect(m_pBreakOn, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });

    setStyleSheet(CTheme::WindowStyleSheet(bDark));
    zu::kit::ApplyTheme(this, bDark);
    // The stored files have to be in m_list before AddStartPath, which checks the start path
    // against them and may take its browse path from the first one.
    LoadSettings();
    AddStartPath();
    RefreshFiles();
    // Needed even though the combos call it on a change: restoring a combo to the index it already
    // has, such as 0, emits no signal, and the token fields would stay visible in header mode.
    UpdateControls();
    m_pFiles->setFocus();
    return true;
}

// Registers the button in m_arrBusyCtrls, so UpdateControls disables it while a listing or an
// analysis runs. A button that must work during a job has to be made with AddButton alone.
QPushButton* CDlgToolFileAnalyzer::BusyButton(const char* pszText, int nId, const char* pszName, const char* pszTip)
{
    QPushButton* p = AddButton(pszText, nId, pszName, pszTip);
    m_arrBusyCtrls.push_back(p);
    return p;
}

QLineEdit* CDlgToolFileAnalyzer::MakeEdit(int nId, const char* pszName, const char* pszTip)
{
    auto* p = new QLineEdit(this);
    SetCtrlId(p, nId, pszName);
    AddToolTip(p, pszTip);
    return p;
}

// The buddy is what makes the label's "&" letter move the focus to the field. The caller still has
// to place the label in a layout.
QLabel* CDlgToolFileAnalyzer::BuddyLabel(const char* pszText, QWidget* pBuddy)
{
    auto* p = new QLabel(pszText, this);
    p->setBuddy(pBuddy);
    return p;
}

void CDlgToolFileAnalyzer::BuildTitleRow(QVBoxLayout* pMain)
{
    auto* pTitleRow = new QHBoxLayout;
    auto* pTitle = MakeTitleLabel(this, "File Analyzer");
    SetCtrlId(pTitle, IDC_TITLE, "title");
    auto* pSubtitle = new QLabel("Analyze specified text across files", this);
    QPushButton* pClone =
        AddButton("Clone", IDC_CLONE, "clone", "Clone new File Analyzer instance using your current criteria");
    pTitleRow->addWidget(pTitle);
    pTitleRow->addSpacing(12);
    pTitleRow->addWidget(pSubtitle);
    pTitleRow->addStretch();
    pTitleRow->addWidget(pClone);
    CPinMenu::AddButton(this, pTitleRow);
    pMain->addLayout(pTitleRow);
    m_arrBusyCtrls.push_back(pClone);
}

void CDlgToolFileAnalyzer::BuildFileList(QVBoxLayout* pMain)
{
    // The "(x)" is a placeholder that RefreshFiles replaces with the number of files, for example
    // "Files (3)".
    m_pFileCount = new QLabel("Files (x)", this);
    SetCtrlId(m_pFileCount, IDC_FILE_COUNT, "fileCount");
    pMain->addWidget(m_pFileCount);
    auto* pFilesRow = new QHBoxLayout;
    m_pFiles = new QTreeWidget(this);
    m_pFiles->setHeaderLabels({"File"});
    m_pFiles->setRootIsDecorated(false);
    m_pFiles->setUniformRowHeights(true);
    m_pFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pFiles->setMinimumHeight(110);
    SetCtrlId(m_pFiles, IDC_FILES, "files");
    AddToolTip(m_pFiles, "Analyze these Files");
    // The file list's default menu; Properties is the file manager's window of the first selected file.
    auto fnRowPath = [this] {
        const std::vector<std::string> arr = SelectedFiles();
        return arr.empty() ? std::string() : arr.front();
    };
    // The menu codes lead to the same methods as the buttons beside the list, and a code not named
    // here does nothing. The void casts give the branches of the conditional one common type.
    CListMenu::Attach(
        m_pFiles, [] { return CListMenu::DefaultItems(); },
        [this, fnRowPath](int nCode) {
            nCode == CListMenu::kOpen         ? OnViewFiles()
            : nCode == CListMenu::kExplore    ? OnExplore()
            : nCode == CListMenu::kProperties ? void(CListMenu::ShowProperties(this, fnRowPath()))
            : nCode == CListMenu::kRemove     ? OnRemove()
                                              : void();
        },
        fnRowPath);
    // The list itself is disabled during a job, so its rows and selection can't be changed by hand
    // while files are being listed or analyzed.
    m_arrBusyCtrls.push_back(m_pFiles);
    pFilesRow->addWidget(m_pFiles, 1);
    auto* pFileButtons = new QVBoxLayout;
    pFileButtons->addWidget(BusyButton("A&dd", IDC_ADD, "add", "Add file(s)"));
    pFileButtons->addWidget(BusyButton("A&dd*", IDC_ADD_PATTERN, "addPattern",
                                       "Add files matching filename pattern (from a folder and its subfolders)"));
    pFileButtons->addWidget(BusyButton("&Remove", IDC_REMOVE, "remove", "Remove selected file(s)"));
    pFileButtons->addWidget(BusyButton("Clear", IDC_CLEAR_FILES, "clearFiles", "Clear all files"));
    pFileButtons->addWidget(
        BusyButton("View", IDC_VIEW_FILES, "viewFiles", "View selected file(s) in external viewer"));
    pFileButtons->addWidget(BusyButton("Explore", IDC_EXPLORE, "explore", "Explore selected file in the file manager"));
    pFileButtons->addStretch();
    pFilesRow->addLayout(pFileButtons);
    pMain->addLayout(pFilesRow, 2);
}

// Besides placing the fields, this fills the two groups that UpdateControls shows and hides. The
// text, the minimum frequency and the maximum size are in neither group, because both analysis
// modes use them.
void CDlgToolFileAnalyzer::BuildCriteria(QVBoxLayout* pMain)
{
    auto* pGrid = new QGridLayout;
    m_pAnalysis = new QComboBox(this);
    m_pAnalysis->addItems({kHeaderMode, "Complete File"});
    SetCtrlId(m_pAnalysis, IDC_ANALYSIS, "analysis");
    AddToolTip(m_pAnalysis, "How to analyze files: Header or Complete file");
    m_pBreakOn = new QComboBox(this);
    m_pBreakOn->addItems({"Newlines (\\n)", "Newlines (<br>)", kTokenMode});
    SetCtrlId(m_pBreakOn, IDC_BREAK_ON, "breakOn");
    AddToolTip(m_pBreakOn, "Perform analysis on lines delimited by a) Newlines, or b) Start+End Tokens.");
    m_pBreakOnLabel = BuddyLabel("&Break on", m_pBreakOn);
    QLineEdit* pContaining = MakeEdit(IDC_CONTAINING, "containing", "Containing this text (optional)");
    pGrid->addWidget(BuddyLabel("&Analysis", m_pAnalysis), 0, 0);
    pGrid->addWidget(m_pAnalysis, 0, 1);
    pGrid->addWidget(m_pBreakOnLabel, 0, 2);
    pGrid->addWidget(m_pBreakOn, 0, 3);
    pGrid->addWidget(BuddyLabel("&Text", pContaining), 0, 4);
    pGrid->addWidget(pContaining, 0, 5);

    QLineEdit* pStart = MakeEdit(IDC_START_TOKEN, "startToken",
                                 "Analyze text patterns Starting with this (Required for [Start+End Tokens] mode)");
    QLineEdit* pEnd = MakeEdit(IDC_END_TOKEN, "endToken",
                               "Analyze text patterns Ending with this (Required for [Start+End Tokens] mode)");
    QLabel* pStartLabel = BuddyLabel("&Start Token", pStart);
    QLabel* pEndLabel = BuddyLabel("&End Token", pEnd);
    pGrid->addWidget(pStartLabel, 1, 0);
    pGrid->addWidget(pStart, 1, 1);
    pGrid->addWidget(pEndLabel, 1, 2);
    pGrid->addWidget(pEnd, 1, 3);
    // These are visible when the complete file is analyzed and the token mode is chosen, so they
    // form a group of their own instead of joining m_arrLineCtrls.
    m_arrRecordCtrls = {pStartLabel, pStart, pEndLabel, pEnd};

    QLineEdit* pInnerStart =
        MakeEdit(IDC_START_INNER, "startInner",
                 "Within each Line: ignore text Starting with this (Optional). Enables inner text to be "
                 "ignored");
    QLineEdit* pInnerEnd =
        MakeEdit(IDC_END_INNER, "endInner",
                 "Within each Line: ignore text Ending (Optional). Enables inner text to be ignored, "
                 "thus enabling more powerful pattern analysis");
    m_pInclude = new QComboBox(this);
    m_pInclude->addItems({"Include", "Exclude"});
    SetCtrlId(m_pInclude, IDC_INCLUDE, "include");
    AddToolTip(m_pInclude, "Use this Start and End (Inner) text as what we count (Include), of what we'll omit on "
                           "that line (Exclude)");
    QLabel* pInnerStartLabel = BuddyLabel("Start(&Inner)", pInnerStart);
    QLabel* pInnerEndLabel = BuddyLabel("E&nd (Inner)", pInnerEnd);
    pGrid->addWidget(pInnerStartLabel, 2, 0);
    pGrid->addWidget(pInnerStart, 2, 1);
    pGrid->addWidget(pInnerEndLabel, 2, 2);
    pGrid->addWidget(pInnerEnd, 2, 3);
    pGrid->addWidget(m_pInclude, 2, 5);

    QLineEdit* pLeftmost =
        MakeEdit(IDC_LEFTMOST, "leftmost",
                 "Within each Line: ignore first (e.g. leftmost) Characters. Useful to exclude left-side "
                 "of each line, for example: fixed-width date-time field (or fixed-width noise)");
    QLineEdit* pRightmost =
        MakeEdit(IDC_RIGHTMOST, "rightmost", "Mask this many rightmost characters of each line with x");
    QLineEdit* pMinFreq =
        MakeEdit(IDC_MIN_FREQ, "minFreq", "In Output hide lines with frequency less than this (Optional)");
    QLineEdit* pMaxMB = MakeEdit(IDC_MAX_MB, "maxMB", "Maximum Report size in MB");
    // The same values that StartAnalysis falls back to when these fields can't be read as numbers.
    // Keep the two places in step.
    pMinFreq->setText("1");
    pMaxMB->setText("10");
    QLabel* pLeftLabel = BuddyLabel("&Leftmost ignore", pLeftmost);
    QLabel* pRightLabel = BuddyLabel("Rightmost &X", pRightmost);
    pGrid->addWidget(pLeftLabel, 3, 0);
    pGrid->addWidget(pLeftmost, 3, 1);
    pGrid->addWidget(pRightLabel, 3, 2);
    pGrid->addWidget(pRightmost, 3, 3);
    pGrid->addWidget(BuddyLabel("&Min Freq.", pMinFreq), 3, 4);
    pGrid->addWidget(pMinFreq, 3, 5);
    pGrid->addWidget(BuddyLabel("Max si&ze (MB)", pMaxMB), 4, 4);
    pGrid->addWidget(pMaxMB, 4, 5);
    // Header mode reads none of these fields, so UpdateControls hides the whole group there. A new
    // per-line field and its label both belong in this list.
    m_arrLineCtrls = {m_pBreakOnLabel, m_pBreakOn, pInnerStartLabel, pInnerStart, pInnerEndLabel, pInnerEnd,
                      m_pInclude,      pLeftLabel, pLeftmost,        pRightLabel, pRightmost};
    pGrid->setColumnStretch(1, 1);
    pGrid->setColumnStretch(3, 1);
    pGrid->setColumnStretch(5, 1);
    pMain->addLayout(pGrid);
}

void CDlgToolFileAnalyzer::BuildChecks(QVBoxLayout* pMain)
{
    auto* pChecks = new QGridLayout;
    const struct
    {
        int nId;
        const char* pszText;
        const char* pszName;
        bool bOn;
    } arrChecks[] = {
        {IDC_REPLACE_NUMBERS, "Replace &Numbers", "replaceNumbers", false},
        {IDC_LOWER, "Convert to Lower &Case", "lower", true},
        {IDC_SORT_FREQ, "Sort by &Frequency (otherwise alpha)", "sortFreq", true},
        {IDC_SHOW_FREQ, "Show Fre&quency", "showFreq", true},
        {IDC_SHOW_RANK, "Show Ran&k", "showRank", true},
        {IDC_FIRST_MATCH, "Show &Path+Filename for first match", "firstMatch", false},
    };
    int nCheck = 0;
    for (const auto& c : arrChecks) {
        auto* p = new QCheckBox(c.pszText, this);
        p->setChecked(c.bOn);
        SetCtrlId(p, c.nId, c.pszName);
        // Three boxes to a row: "Show Rank" has index 4 and lands in row 4 / 3 = 1, column 4 % 3 =
        // 1.
        pChecks->addWidget(p, nCheck / 3, nCheck % 3);
        ++nCheck;
    }
    pMain->addLayout(pChecks);
    // The edits come from BuildCriteria, so that step must run first. Controls left out of the
    // busy list stay usable during a run; the job has its own copy of the options, so a change
    // there counts from the next run.
    for (QWidget* p : {GetDlgItem(IDC_CONTAINING), GetDlgItem(IDC_MIN_FREQ), GetDlgItem(IDC_MAX_MB),
                       static_cast<QWidget*>(Check(IDC_REPLACE_NUMBERS)), static_cast<QWidget*>(Check(IDC_LOWER))}) {
        m_arrBusyCtrls.push_back(p);
    }
}

void CDlgToolFileAnalyzer::BuildRunAndReport(QVBoxLayout* pMain)
{
    auto* pRunRow = new QHBoxLayout;
    // Deliberately not a busy control: during an analysis the same button serves as Cancel and has
    // to stay enabled. UpdateControls handles it separately.
    m_pAnalyze = AddButton("&Analyze!", IDC_ANALYZE, "analyze", "Perform analysis on selected criteria", nullptr,
                           EButton::kDefault);
    m_pProgress = new QProgressBar(this);
    m_pProgress->setRange(0, 100);
    m_pProgress->hide();
    m_pStatus = new QLabel(this);
    m_pItems = new QLabel("Items (x)", this);
    SetCtrlId(m_pItems, IDC_ITEMS, "items");
    // Stays hidden until an analysis has ended; StartAnalysis hides it again so that an old count
    // doesn't stand beside a new run.
    m_pItems->hide();
    pRunRow->addWidget(m_pAnalyze);
    pRunRow->addWidget(m_pProgress, 1);
    pRunRow->addWidget(m_pStatus);
    pRunRow->addStretch();
    pRunRow->addWidget(m_pItems);
    pMain->addLayout(pRunRow);

    auto* pReportRow = new QHBoxLayout;
    m_pReport = new QPlainTextEdit(this);
    m_pReport->setReadOnly(true);
    m_pReport->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fMono("Monospace");
    fMono.setStyleHint(QFont::TypeWriter);
    m_pReport->setFont(fMono);
    SetCtrlId(m_pReport, IDC_REPORT, "report");
    AddToolTip(m_pReport, "Analysis Output");
    auto* pReportButtons = new QVBoxLayout;
    pReportButtons->addWidget(BuddyLabel("Report", m_pReport));
    pReportButtons->addWidget(BusyButton("Clea&r", IDC_CLEAR_REPORT, "clearReport", "Clear output"));
    pReportButtons->addWidget(BusyButton("&View", IDC_VIEW_REPORT, "viewReport", "View output in external viewer"));
    pReportButtons->addStretch();
    pReportRow->addWidget(m_pReport, 1);
    pReportRow->addLayout(pReportButtons);
    pMain->addLayout(pReportRow, 3);
    // Connected here and not in the message map, with a lambda that drops the path OnViewReport
    // returns.
    connect(GetDlgItemAs<QPushButton>(IDC_VIEW_REPORT), &QPushButton::clicked, this, [this] { OnViewReport(); });
}

// OK is a busy control, so the button can't end the dialog while a listing or an analysis runs.
void CDlgToolFileAnalyzer::BuildOkRow(QVBoxLayout* pMain)
{
    auto* pBottom = new QHBoxLayout;
    QPushButton* pOk = AddButton("&OK", IDOK, "ok");
    m_arrBusyCtrls.push_back(pOk);
    pBottom->addStretch();
    pBottom->addWidget(pOk);
    pMain->addLayout(pBottom);
}

// A path given at the start goes through AddPath like one added by hand: a folder is walked in the
// background with the last used pattern, a file is added at once and the pattern is ignored.
// Without one, the first stored file serves as the browse path if none was stored.
void CDlgToolFileAnalyzer::AddStartPath()
{
    if (!m_sStartPath.empty()) {
        CDlgFileType last;
        last.m_strRegKey = kPatternKey;
        AddPath(m_sStartPath, last._LoadLastEditText());
        m_sBrowsePath = m_sStartPath;
    } else if (!m_list.Files().empty() && m_sBrowsePath.empty()) {
        m_sBrowsePath = m_list.Files().front();
    }
}

// Needs the built controls. A value missing from the store leaves an edit as it was built and puts
// a combo on its first item; without a store, just the default window size is set.
void CDlgToolFileAnalyzer::LoadSettings()
{
    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    if (!pStore) {
        resize(980, 820);
        return;
    }
    std::string s;
    for (const auto& e : kRegEdits) {
        if (pStore->GetString(kRegSection, e.pszValue, s)) {
            Edit(e.nId)->setText(Q(s));
        }
    }
    for (auto [pCombo, pszValue] : {std::pair{m_pAnalysis, "ModeFile"}, std::pair{m_pBreakOn, "ModeLine"},
                                    std::pair{m_pInclude, "ModeInclude"}}) {
        // A stored "Complete File" is found at index 1. A missing or unknown text gives -1 and
        // ends at index 0.
        const int n = pStore->GetString(kRegSection, pszValue, s) ? pCombo->findText(Q(s)) : -1;
        pCombo->setCurrentIndex(n >= 0 ? n : 0);
    }
    if (pStore->GetString(kRegSection, "Files", s)) {
        // SaveSettings ends each path with a newline, so "/a\n/b\n" splits into "/a", "/b" and an
        // empty part, which is skipped. Whether the files still exist isn't checked here;
        // StartAnalysis reports the missing ones.
        for (const QString& sPath : Q(s).split('\n', Qt::SkipEmptyParts)) {
            m_list.AddFile(sPath.toStdString());
        }
    }
    pStore->GetString(kRegSection + std::string("\\BrowsePath"), "LastPath", m_sBrowsePath);
    if (pStore->GetString(kRegSection, "WindowPos", s) && !s.empty()) {
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(s)));
    } else {
        resize(980, 820);
    }
}

// Called by OnClone, OnDestroy and the destructor. It returns early when OnDestroy has already
// saved or when the dialog was never built, since the fields it reads don't exist then.
void CDlgToolFileAnalyzer::SaveSettings()
{
    if (m_bSaved || m_pFiles == nullptr) {
        return;
    }
    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    if (!pStore) {
        return;
    }
    for (const auto& e : kRegEdits) {
        pStore->SetString(kRegSection, e.pszValue, Edit(e.nId)->text().toStdString());
    }
    pStore->SetString(kRegSection, "ModeFile", m_pAnalysis->currentText().toStdString());
    pStore->SetString(kRegSection, "ModeLine", m_pBreakOn->currentText().toStdString());
    pStore->SetString(kRegSection, "ModeInclude", m_pInclude->currentText().toStdString());
    std::string sFiles;
    for (const std::string& s : m_list.Files()) {
        sFiles += s + "\n";
    }
    pStore->SetString(kRegSection, "Files", sFiles);
    // An empty browse path is not written, so the path stored earlier survives.
    if (!m_sBrowsePath.empty()) {
        pStore->SetString(kRegSection + std::string("\\BrowsePath"), "LastPath", m_sBrowsePath);
    }
    pStore->SetString(kRegSection, "WindowPos", saveGeometry().toBase64().toStdString());
}

// Asks a running job to stop but doesn't wait for it; the worker is released in the destructor.
// The flag is set after the save, because SaveSettings returns at once when it is set.
void CDlgToolFileAnalyzer::OnDestroy()
{
    if (m_pStop) {
        m_pStop->request_stop();
    }
    SaveSettings();
    m_bSaved = true;
    MDialog::OnDestroy();
}

// Derives visibility and enabling from the two combos and the two job flags alone, so it can be
// called at any time after the Build steps. Code that changes m_bAnalyzing or m_bListing has to
// call it afterwards.
void CDlgToolFileAnalyzer::UpdateControls()
{
    const bool bHeader = m_pAnalysis->currentText() == kHeaderMode;
    const bool bTokens = m_pBreakOn->currentText() == kTokenMode;
    const bool bBusy = m_bAnalyzing || m_bListing;
    for (QWidget* p : m_arrLineCtrls) {
        p->setVisible(!bHeader);
    }
    for (QWidget* p : m_arrRecordCtrls) {
        // The token mode alone is not enough: with the header mode chosen, a break-on combo still
        // set to tokens is itself hidden, and its token fields must be too.
        p->setVisible(!bHeader && bTokens);
    }
    for (QWidget* p : m_arrBusyCtrls) {
        p->setEnabled(!bBusy);
    }
    m_pAnalysis->setEnabled(!bBusy);
    m_pBreakOn->setEnabled(!bBusy);
    // While an analysis runs, the button is left as it is. OnAnalyze disables it after a cancel,
    // and enabling it here would allow a second cancel before the engine has ended.
    if (m_bListing) {
        m_pAnalyze->setEnabled(false);
    } else if (!m_bAnalyzing) {
        m_pAnalyze->setEnabled(true);
    }
}

// Rebuilds the rows from m_list, which is the real list; the widget just shows it. The old
// selection is lost and the first row is selected instead, so a caller that wants another row
// calls SelectRow afterwards.
void CDlgToolFileAnalyzer::RefreshFiles()
{
    m_pFiles->clear();
    for (const std::string& s : m_list.Files()) {
        // The item belongs to the tree given as its parent, which deletes it on clear() or with
        // itself.
        new QTreeWidgetItem(m_pFiles, QStringList{Q(s)});
    }
    m_pFileCount->setText(Q(fmt::format("Files ({})", m_list.Files().size())));
    if (m_pFiles->topLevelItemCount() > 0 && m_pFiles->selectedItems().isEmpty()) {
        m_pFiles->setCurrentItem(m_pFiles->topLevelItem(0));
    }
    m_pFiles->resizeColumnToContents(0);
}

// Compares without regard to case and stops at the first matching row. With no match, nothing is
// left selected.
void CDlgToolFileAnalyzer::SelectRow(const std::string& sPath)
{
    m_pFiles->clearSelection();
    for (int i = 0; i < m_pFiles->topLevelItemCount(); ++i) {
        QTreeWidgetItem* p = m_pFiles->topLevelItem(i);
        if (p->text(0).compare(Q(sPath), Qt::CaseInsensitive) == 0) {
            m_pFiles->setCurrentItem(p);
            p->setSelected(true);
            return;
        }
    }
}

// Goes through the rows from top to bottom, so the result has the list's order, not the order of
// clicking. Its first entry is the topmost selected row, which OnExplore and the row menu use.
std::vector<std::string> CDlgToolFileAnalyzer::SelectedFiles() const
{
    std::vector<std::string> arr;
    for (int i = 0; i < m_pFiles->topLevelItemCount(); ++i) {
        if (m_pFiles->topLevelItem(i)->isSelected()) {
            arr.push_back(m_pFiles->topLevelItem(i)->text(0).toStdString());
        }
    }
    return arr;
}

std::string CDlgToolFileAnalyzer::FileCountText() const
{
    return m_pFileCount->text().toStdString();
}

std::string CDlgToolFileAnalyzer::ItemsText() const
{
    return m_pItems->text().toStdString();
}

// Reads the widget and not m_sReport, so after a refused start it returns the text that Refuse put
// there.
std::string CDlgToolFileAnalyzer::ReportText() const
{
    return m_pReport->toPlainText().toStdString();
}

// Takes a folder, a file already listed, a missing path or a new file, tested in that order. True
// means the file was added or, for a folder, that its listing has begun; the folder's files arrive
// later through OnListingDone. The pattern matters for folders alone.
bool CDlgToolFileAnalyzer::AddPath(const std::string& sPath, const std::string& sPattern)
{
    std::error_code ec;
    if (fs::is_directory(sPath, ec)) {
        // One job at a time: the flags and m_pStop describe a single job, so a second listing
        // would overwrite the stop source of the first.
        if (m_bListing || m_bAnalyzing) {
            QApplication::beep();
            return false;
        }
        StartListing(sPath, sPattern);
        return true;
    }
    // Tested before existence, so a listed file that has since been deleted is shown in its row
    // and not reported as missing. The refresh comes first because it resets the selection that
    // SelectRow then makes.
    if (m_list.Contains(sPath)) {
        RefreshFiles();
        SelectRow(sPath);
        QApplication::beep();
        return false;
    }
    if (!fs::exists(sPath, ec)) {
        m_pStatus->setText(Q("Path was not found: " + sPath));
        return false;
    }
    m_list.AddFile(sPath);
    RefreshFiles();
    return true;
}

void CDlgToolFileAnalyzer::StartListing(const std::string& sFolder, const std::string& sPattern)
{
    m_bListing = true;
    m_pStatus->setText(Q("Listing the files of " + sFolder + " ..."));
    UpdateControls();
    // A new source for each job, because a requested stop can't be taken back. It is shared with
    // the job, which may still use it after the dialog has dropped its own pointer.
    m_pStop = std::make_shared<std::stop_source>();
    std::shared_ptr<std::stop_source> pStop = m_pStop;
    QPointer<CDlgToolFileAnalyzer> pThis(this);
    // The walk fills a copy, so that the files listed already are left out; only the new ones come back.
    m_pWorker->Post([pThis, pStop, list = m_list, sFolder, sPattern](std::stop_token stopWorker) mutable {
        // Joins the two ways to stop: the worker's own token and the dialog's m_pStop both end in
        // the token given to the walk. If the worker was already told to stop, the callback runs
        // at once.
        std::stop_callback onWorkerStop(stopWorker, [pStop] { pStop->request_stop(); });
        // New files are taken from the end of the copy: with 3 files listed before and 2 found,
        // the copy holds 5 and the range from index 3 gives the 2 new ones.
        const std::size_t nBefore = list.Files().size();
        const int nAdded = list.AddFolder(sFolder, sPattern, pStop->get_token());
        auto pFound = std::make_shared<std::vector<std::string>>(list.Files().begin() + static_cast<long>(nBefore),
                                                                 list.Files().end());
        // Queued, so that OnListingDone runs in the dialog's thread, where m_list and the widgets
        // are used. pThis is tested again there because the dialog may be gone when the call is
        // delivered.
        QMetaObject::invokeMethod(
            pThis.data(),
            [pThis, sFolder, nAdded, pFound] {
                if (pThis) {
                    pThis->OnListingDone(sFolder, nAdded, *pFound);
                }
            },
            Qt::QueuedConnection);
    });
}

// Ends the job that StartListing began. The flag is cleared before UpdateControls, or the controls
// would stay disabled. A negative nAdded means that the folder couldn't be found; otherwise the
// "Listing" text is removed.
void CDlgToolFileAnalyzer::OnListingDone(const std::string& sFolder, int nAdded,
                                         const std::vector<std::string>& arrFound)
{
    m_bListing = false;
    m_pStop.reset();
    for (const std::string& s : arrFound) {
        m_list.AddFile(s);
    }
    m_pStatus->setText(nAdded < 0 ? Q("Path was not found: " + sFolder) : QString());
    RefreshFiles();
    UpdateControls();
}

void CDlgToolFileAnalyzer::OnAdd()
{
    std::string sStart = m_sBrowsePath;
    std::error_code ec;
    // Climbs to the nearest folder that still exists: for "/data/logs/old/a.log" with "old"
    // deleted, the dialog starts in "/data/logs". A relative path ends as empty text. The test for
    // "/" is needed because the parent of "/" is "/" again.
    while (!sStart.empty() && !fs::exists(sStart, ec)) {
        sStart = fs::path(sStart).parent_path().string();
        if (sStart == "/") {
            break;
        }
    }
    for (const std::string& s : s_fnPickFiles(this, sStart)) {
        AddPath(s, {});
        // Set even when AddPath refuses the file, so the next dialog starts where the user last
        // picked something.
        m_sBrowsePath = s;
    }
}

// Asks for the pattern first and the folder second. Canceling either one leaves the file list and
// the stored browse path as they were.
void CDlgToolFileAnalyzer::OnAddPattern()
{
    CDlgFileType dlg(this);
    dlg.m_nMode = CDlgFileType::FileNamePattern;
    dlg.m_bDark = GetDarkMode();
    dlg.m_strRegKey = kPatternKey;
    if (dlg.Run() != IDOK) {
        return;
    }
    std::string sStart = m_sBrowsePath;
    std::error_code ec;
    // OnAdd leaves a file in m_sBrowsePath, while the folder dialog needs a folder, so its parent
    // is used.
    if (!sStart.empty() && !fs::is_directory(sStart, ec)) {
        sStart = fs::path(sStart).parent_path().string();
    }
    std::string sFolder = sStart;
    if (!theApp.m_Settings.BrowseFolder(false, sFolder, "Select Folder (its files and subfolders' files)")) {
        return;
    }
    m_sBrowsePath = sFolder;
    if (!AddPath(sFolder, dlg.m_strText)) {
        m_pStatus->setText(Q("Path was not found: " + sFolder));
    }
}

// SelectedFiles returns copies of the paths, so m_list can change inside the loop without
// disturbing it. The rows follow with the refresh.
void CDlgToolFileAnalyzer::OnRemove()
{
    for (const std::string& s : SelectedFiles()) {
        m_list.Remove(s);
    }
    m_pFiles->clearSelection();
    RefreshFiles();
}

void CDlgToolFileAnalyzer::OnClearFiles()
{
    m_list.Clear();
    RefreshFiles();
}

// One xdg-open for each selected file, since that program takes a single file or URL.
void CDlgToolFileAnalyzer::OnViewFiles()
{
    for (const std::string& s : SelectedFiles()) {
        s_fnLaunch("xdg-open", {s});
    }
}

void CDlgToolFileAnalyzer::OnExplore()
{
    const std::vector<std::string> arr = SelectedFiles();
    if (!arr.empty()) {
        s_fnLaunch("xdg-open", {fs::path(arr.front()).parent_path().string()});
    }
}

// Saves first, because the new process reads its values from the registry store. m_bSaved stays
// unset, so this window still saves its later state when it closes.
void CDlgToolFileAnalyzer::OnClone()
{
    SaveSettings();
    s_fnLaunch("zu-finder", {"/FileAnalyzer"});
}

// Empties the view alone. m_sReport and m_arrAnalysed remain, so the View button can still write
// out the last report.
void CDlgToolFileAnalyzer::OnClearReport()
{
    m_pReport->clear();
}

// Shows why a run can't start. StartAnalysis calls it before m_bAnalyzing is set, so there is no
// job state to undo. The text goes into the view and not into m_sReport.
void CDlgToolFileAnalyzer::Refuse(const std::string& sText)
{
    QApplication::beep();
    m_pReport->setPlainText(Q(sText));
}

// One button with two roles: it starts an analysis when idle and cancels the running one. After a
// cancel it stays disabled until OnAnalysisDone, which also receives a canceled run's result.
void CDlgToolFileAnalyzer::OnAnalyze()
{
    if (m_bListing) {
        return;
    }
    if (m_bAnalyzing) {
        if (m_pStop) {
            m_pStop->request_stop(); // the engine stops at its next line and reports "Analysis canceled."
        }
        m_pAnalyze->setEnabled(false);
        return;
    }
    StartAnalysis();
}

// Clears the last run, checks the fields, then posts the job. The values go two ways: opt is what
// the engine works with, m_criteria is kept for the heading data of the report file. Each return
// before the flag is set leaves the dialog idle.
void CDlgToolFileAnalyzer::StartAnalysis()
{
    m_arrAnalysed.clear();
    m_sErrors.clear();
    m_sReport.clear();
    m_criteria = {};
    m_pReport->clear();
    std::error_code ec;
    for (const std::string& s : m_list.Files()) {
        // A missing file doesn't stop the run. It is noted in m_sErrors, which OnViewReport passes
        // on to the report file, and the remaining files are analyzed.
        if (fs::exists(s, ec)) {
            m_arrAnalysed.push_back(s);
        } else {
            m_sErrors += "File does not exist: " + s + "\n";
        }
    }
    if (m_arrAnalysed.empty()) {
        Refuse(m_sErrors + "\n\n\n  \t\t\t\t\t\t\t\t   Please Add one or more files");
        return;
    }
    CTextConvert::Options opt;
    opt.nMinCount = ToInt(Edit(IDC_MIN_FREQ)->text(), 1);
    // Empty text and "-3" both become 1, while 0 is kept. The result is written back, so the field
    // shows the value in use.
    if (opt.nMinCount < 0) {
        opt.nMinCount = 1;
    }
    Edit(IDC_MIN_FREQ)->setText(QString::number(opt.nMinCount));
    // At least 1: "0" and "-5" give 1, and text that is no number gives 10.
    opt.nSizeCap = std::max(1, ToInt(Edit(IDC_MAX_MB)->text(), 10));
    Edit(IDC_MAX_MB)->setText(QString::number(opt.nSizeCap));

    CFileAnalyzerList::Criteria& c = m_criteria;
    c.nMinCount = opt.nMinCount;
    c.nMaxReportMB = opt.nSizeCap;
    c.sFileMode = m_pAnalysis->currentText().toStdString();
    c.sLineMode = m_pBreakOn->currentText().toStdString();
    opt.bHeaderOnly = c.sFileMode == kHeaderMode;
    // The texts must match the items added in BuildCriteria exactly; whatever matches neither
    // newline item is treated as the token mode.
    opt.nLineMode = c.sLineMode == "Newlines (\\n)"    ? CTextConvert::kLinesLf
                    : c.sLineMode == "Newlines (<br>)" ? CTextConvert::kLinesBr
                                                       : CTextConvert::kRecords;
    // Writes the trimmed text back into its field, so the user sees what the engine gets and
    // SaveSettings stores the same.
    auto trimmed = [&](int nId) {
        const std::string s = zu::Trim(Edit(nId)->text().toStdString(), " \t");
        Edit(nId)->setText(Q(s));
        return s;
    };
    c.sContaining = opt.sContaining = trimmed(IDC_CONTAINING);
    if (!opt.bHeaderOnly) {
        c.sStartToken = opt.sRecordStart = trimmed(IDC_START_TOKEN);
        c.sEndToken = opt.sRecordEnd = trimmed(IDC_END_TOKEN);
        // The token mode cuts records between two tokens, so one of them alone can't define a
        // record.
        if (opt.nLineMode == CTextConvert::kRecords && (opt.sRecordStart.empty() || opt.sRecordEnd.empty())) {
            Refuse("\n\n\n\n  \t\t\t\t   LineMode: [Start+End Tokens] requires both Start and End tokens.");
            return;
        }
        opt.nSkipChars = ToInt(Edit(IDC_LEFTMOST)->text(), 0);
        // -1 stands for no skipping. An empty field, "0" and "-4" all end there, and the field is
        // then emptied; "20" is kept as it is.
        if (opt.nSkipChars <= 0) {
            opt.nSkipChars = -1;
        }
        Edit(IDC_LEFTMOST)->setText(opt.nSkipChars > 0 ? QString::number(opt.nSkipChars) : QString());
        c.sStartIgnore = opt.sInnerStart = trimmed(IDC_START_INNER);
        c.sEndIgnore = opt.sInnerEnd = trimmed(IDC_END_INNER);
        opt.bKeepInner = m_pInclude->currentText() == "Include";
        opt.nMaskRight = ToInt(Edit(IDC_RIGHTMOST)->text(), -1);
    } else if (opt.sContaining.empty()) {
        Refuse("\n\n\n\n  \t\t\t\t   FileMode: [Header of File] requires Containing text, which signifies "
               "end-of-File-Header.");
        return;
    }
    opt.bMaskDigits = Check(IDC_REPLACE_NUMBERS)->isChecked();
    opt.bLowerCase = Check(IDC_LOWER)->isChecked();
    opt.bCountFirst = Check(IDC_SORT_FREQ)->isChecked();
    opt.bShowCount = Check(IDC_SHOW_FREQ)->isChecked();
    opt.bRank = Check(IDC_SHOW_RANK)->isChecked();
    opt.bFirstMatch = Check(IDC_FIRST_MATCH)->isChecked();

    // Set after the last check that can refuse, and before UpdateControls, which disables the busy
    // controls because of it.
    m_bAnalyzing = true;
    m_pAnalyze->setText("Cancel");
    m_pProgress->setValue(0);
    m_pProgress->show();
    m_pStatus->setText("Zu-Finder 26.0 - Analyzing...");
    m_pItems->hide();
    UpdateControls();
    m_pStop = std::make_shared<std::stop_source>();
    QPointer<CDlgToolFileAnalyzer> pThis(this);
    const std::vector<std::string> arrFiles = m_arrAnalysed;
    std::shared_ptr<std::stop_source> pStop = m_pStop;
    // The options and the file list are captured by value, so the job shares neither with the
    // dialog, and edits made meanwhile don't reach it.
    m_pWorker->Post([pThis, pStop, opt, arrFiles](std::stop_token stopWorker) {
        std::stop_callback onWorkerStop(stopWorker, [pStop] { pStop->request_stop(); });
        auto pReport = std::make_shared<std::string>();
        CTextConvert conv;
        const int nItems =
            conv.AnalyzeFiles(opt, arrFiles, *pReport, pStop->get_token(), [pThis](const std::string& s, double d) {
                // Progress comes from the worker thread and is queued to the dialog's thread. The
                // test of m_bAnalyzing drops updates that arrive after the run has ended. The cast
                // cuts the fraction, so 37.9 shows as 37.
                QMetaObject::invokeMethod(
                    pThis.data(),
                    [pThis, q = Q(s), d] {
                        if (pThis && pThis->m_bAnalyzing) {
                            pThis->m_pStatus->setText(q);
                            pThis->m_pProgress->setValue(static_cast<int>(d));
                        }
                    },
                    Qt::QueuedConnection);
            });
        // Sent after AnalyzeFiles has returned, so the worker no longer writes to the report.
        // Sharing the pointer spares a copy of a text that can be several megabytes long.
        QMetaObject::invokeMethod(
            pThis.data(),
            [pThis, pReport, nItems] {
                if (pThis) {
                    pThis->OnAnalysisDone(pReport, nItems);
                }
            },
            Qt::QueuedConnection);
    });
}

// Runs for complete and canceled analyses alike and undoes what StartAnalysis set: the flag, the
// button text, the progress bar and the status. The button is enabled explicitly because a cancel
// had disabled it.
void CDlgToolFileAnalyzer::OnAnalysisDone(const std::shared_ptr<std::string>& pReport, int nItems)
{
    m_bAnalyzing = false;
    m_sReport = *pReport;
    m_pReport->setPlainText(Q(m_sReport));
    m_pItems->setText(Q(fmt::format("Items ({})", nItems)));
    m_pItems->show();
    m_pProgress->hide();
    m_pStatus->clear();
    m_pAnalyze->setText("&Analyze!");
    m_pAnalyze->setEnabled(true);
    UpdateControls();
    ++m_nAnalyses;
}

// Writes the last run's report to a file and opens it. It uses the files, criteria and errors kept
// by StartAnalysis, not the fields as they stand now. Returns the path, or empty text when there
// is nothing to write or the writing failed.
std::string CDlgToolFileAnalyzer::OnViewReport()
{
    if (m_arrAnalysed.empty()) {
        return {};
    }
    const std::string sText = CFileAnalyzerList::ReportFileText(m_arrAnalysed, m_criteria, m_sErrors, m_sReport);
    const std::string sPath = CFileAnalyzerList::WriteReportFile(sText, CFileAnalyzerList::ReportStem(m_arrAnalysed),
                                                                 fs::path(m_arrAnalysed.front()).parent_path().string(),
                                                                 zu::LogsFolder(), zu::LocalTimeText("%Y.%m.%d"));
    if (sPath.empty()) {
        m_pStatus->setText("The report could not be written");
        return {};
    }
    s_fnLaunch("xdg-open", {sPath});
    return sPath;
}

// Runs the dialog modally as a role of the program and returns 0 however it was closed. An empty
// m_sCmdFolder means no start path, so the window opens with the stored files alone.
int RunFileAnalyzerRole(CZubrick2App& app)
{
    CDlgToolFileAnalyzer dlg(app.m_Settings.m_bDarkTheme, app.m_sCmdFolder);
    dlg.DoModal();
    return 0;
}
