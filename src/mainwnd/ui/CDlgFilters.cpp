// The filter panel of the main window.
#include "mainwnd/ui/CDlgFilters.h"

#include "app/CAppSettings.h"
#include "base/util/ZuStrings.h"
#include "kit/CTheme.h"
#include "kit/FooButton.h"
#include "kit/MComboBox.h"
#include "kit/MDateTimeCtrl.h"
#include "kit/MEditCell.h"
#include "kit/MRegComboStack.h"
#include "kit/MStatic.h"
#include "kit/ZuPrivateMessages.h"
#include "mainwnd/CSearchHistory.h"
#include "mainwnd/ZuAutoText.h"
#include "mainwnd/ZuDomainText.h"
#include "mainwnd/ui/CDlgSearchHistory.h"
#include "mainwnd/ui/CHistoryHome.h"
#include "mainwnd/ui/CLaunchAtMenu.h"

#include <QCheckBox>
#include <QDate>
#include <QDateTime>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kIdSugFirst = 1162; // ids of the ten suggestion buttons, in order
// A button belongs to a suggestion by its position here, not by its number: the ids are not
// consecutive, and 1165 stands for index 4. BuildMessageMap, OnInitDialog and OnSuggestion must
// agree with this table.
const int s_arrSugIds[10] = {1162, 1482, 1484, 1486, 1165, 1168, 1487, 1488, 1174, 1175};

// The index of an item is the value the panel reads and stores, so the order of the strings passed
// in matters as much as their wording.
MComboBox* MakeList(QWidget* pParent, const QStringList& arrItems)
{
    auto* p = new MComboBox(pParent);
    p->addItems(arrItems);
    return p;
}

// Start of the previous day in local time, the date the "After" picker gets whenever the filters
// are set up, cleared or filled from a history item.
std::time_t YesterdayMidnight()
{
    return static_cast<std::time_t>(QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0)).toSecsSinceEpoch());
}

} // namespace

// Creates no controls; OnInitDialog does that. Until then the control pointers must not be used.
CDlgFilters::CDlgFilters(QWidget* pParent) : CGenericChildDialog(pParent)
{
    setObjectName("zuLeftPanel");
    // A subclass of QWidget paints the background from a style sheet only with this attribute set.
    setAttribute(Qt::WA_StyledBackground, true);
}

CDlgFilters::~CDlgFilters() = default;

// Routes control notifications and the combos' own messages to the handlers. The base class adds
// its entries first, and both Return messages share one handler, as do the two search button ids.
void CDlgFilters::BuildMessageMap(MMessageMap& map)
{
    CGenericChildDialog::BuildMessageMap(map);
    map.Message(WMU_RETURN_PRESSED, &CDlgFilters::OnReturnPressed)
        .Message(WMU_RETURN_PRESSED2, &CDlgFilters::OnReturnPressed)
        .Message(WMU_COMBO_CHANGED, &CDlgFilters::OnComboChanged)
        .Message(WMU_COMBO_EDITED, &CDlgFilters::OnComboEdited)
        .Message(WMU_COMBO_SELECTED, &CDlgFilters::OnComboSelected)
        .Message(WMU_DATE_CLICKED, &CDlgFilters::OnDateClicked)
        .Clicked(1205, &CDlgFilters::OnBnClickedSearchNow)
        .Clicked(1206, &CDlgFilters::OnBnClickedSearchNow)
        .Clicked(1191, &CDlgFilters::OnClearClicked)
        .Clicked(1190, &CDlgFilters::OnLoadHistory)
        .Clicked(1019, &CDlgFilters::OnAfterClicked)
        .Clicked(1021, &CDlgFilters::OnBeforeClicked)
        .Command(1467, CBN_SELCHANGE, &CDlgFilters::OnDateModeChanged)
        .Command(1408, CBN_SELCHANGE, &CDlgFilters::OnRankChanged)
        .CommandRange(1162, 1488, BN_CLICKED, &CDlgFilters::OnSuggestion);
}

// Makes an italic caption without the '&' marks, so "Te&xt" shows as "Text". It starts as a child
// of the panel; callers move it into the container it belongs to.
MStatic* CDlgFilters::FieldLabel(int nId, const char* pszText)
{
    auto* p = new MStatic(this, QString(pszText).remove('&'));
    SetCtrlId(p, nId);
    QFont f = p->font();
    f.setItalic(true);
    p->setFont(f);
    return p;
}

// Makes an empty combo on the panel. It has no combo number, numeric flag or saved history until
// Setup has gone through its table, so a new history field needs an entry there too.
MRegComboStack* CDlgFilters::HistoryCombo(int nId, const char* pszName)
{
    auto* p = new MRegComboStack(this);
    SetCtrlId(p, nId, pszName);
    return p;
}

// Builds the Advanced fields on one grid of four columns, with nRow as the running row number. A
// widget that shares its row with a later one is added without advancing nRow; the last one in the
// row advances it.
void CDlgFilters::BuildFilterFields()
{
    m_pFields = new QWidget(this);
    auto* pGrid = new QGridLayout(m_pFields);
    pGrid->setContentsMargins(0, 6, 0, 0);
    pGrid->setHorizontalSpacing(4);
    pGrid->setVerticalSpacing(2);
    int nRow = 0;
    // Puts a label and its field on two rows of their own, each across the four columns. Both
    // become children of m_pFields, so showing or hiding that widget takes them along.
    auto put = [&](QWidget* pLabel, QWidget* pField) {
        pLabel->setParent(m_pFields);
        pField->setParent(m_pFields);
        pGrid->addWidget(pLabel, nRow++, 0, 1, 4);
        pGrid->addWidget(pField, nRow++, 0, 1, 4);
    };
    m_pDomainLabel = FieldLabel(1109, "&Domain");
    m_pDomain = new MComboBox(this);
    SetCtrlId(m_pDomain, 1166, "Domain");
    // The blank entry with data 0 stands in until LoadDomainCombo fills the list; SelectDomain
    // falls back to data 0 and relies on finding it.
    m_pDomain->addItem("", 0);
    // QComboBox emits activated for a choice by the user only, not for setCurrentIndex. Code that
    // changes the domain itself has to call OnDomainChanged or set the setting directly, as
    // ClearFilters and ApplyHistoryItem do.
    connect(m_pDomain, &QComboBox::activated, this, [this] { OnDomainChanged(); });
    put(m_pDomainLabel, m_pDomain);
    m_pFileNameLabel = FieldLabel(1114, "File&name");
    m_pFileName = HistoryCombo(1171, "FileName");
    put(m_pFileNameLabel, m_pFileName);
    m_pPathLabel = FieldLabel(1111, "&Path");
    m_pPath = HistoryCombo(1024, "Path");
    m_pPathLabel->setParent(m_pFields);
    pGrid->addWidget(m_pPathLabel, nRow++, 0, 1, 4);
    m_pPath->setParent(m_pFields);
    // The path takes three columns and leaves nRow alone, because the launch and browse buttons go
    // into the fourth column of the same row.
    pGrid->addWidget(m_pPath, nRow, 0, 1, 3);
    auto* pPathButtons = new QHBoxLayout();
    pPathButtons->setContentsMargins(0, 0, 0, 0);
    pPathButtons->setSpacing(2);
    m_pLaunch = new FooButton(m_pFields, ">>");
    SetCtrlId(m_pLaunch, 1189, "LaunchAt");
    m_pLaunch->setToolTip("Launch at this path");
    // UpdateLaunchButton shows it once there is a path, a result and Advanced mode.
    m_pLaunch->hide();
    connect(m_pLaunch, &QAbstractButton::clicked, this, &CDlgFilters::ShowLaunchMenu);
    m_pBrowse = new FooButton(m_pFields, "...");
    SetCtrlId(m_pBrowse, 1160, "Browse");
    connect(m_pBrowse, &QAbstractButton::clicked, this, &CDlgFilters::OnBrowsePath);
    pPathButtons->addWidget(m_pLaunch);
    pPathButtons->addWidget(m_pBrowse, 1);
    pGrid->addLayout(pPathButtons, nRow++, 3);
    m_pSizeLabel = FieldLabel(1172, "File si&ze");
    m_pSizeLabel->setParent(m_pFields);
    pGrid->addWidget(m_pSizeLabel, nRow++, 0, 1, 4);
    // ReadValues stores the index, not the text: 0 is "Over", 1 "Is", 2 "Under". Reordering these
    // would change the meaning of stored searches.
    m_pSizeOp = MakeList(m_pFields, {"Over", "Is", "Under"});
    m_pSizeOp->setMinimumWidth(74);
    SetCtrlId(m_pSizeOp, 1406, "SizeOp");
    m_pSize = HistoryCombo(1470, "SizeNumber");
    m_pSize->setParent(m_pFields);
    m_pSizeUnit = MakeList(m_pFields, {"Bytes", "KB", "MB", "GB", "TB"});
    SetCtrlId(m_pSizeUnit, 1407, "SizeUnit");
    m_pSizeUnit->setMinimumContentsLength(5); // "Bytes": a narrow panel never cuts "MB" to "ME"
    pGrid->addWidget(m_pSizeOp, nRow, 0);
    pGrid->addWidget(m_pSize, nRow, 1, 1, 2);
    pGrid->addWidget(m_pSizeUnit, nRow++, 3);
    m_pDateLabel = FieldLabel(1112, "&Modified");
    // The index is the date mode. 0 means no date filter and 8 the custom range, and that 8 is
    // compared as a plain number throughout this panel, so an entry inserted before the last one
    // breaks those tests.
    m_pDate = MakeList(this, {"", "Past Hour", "Past 4 Hours", "Past Day", "Past Week", "Past Month", "Past Year",
                              "Past Decade", "Custom Range..."});
    SetCtrlId(m_pDate, 1467, "DateMode");
    put(m_pDateLabel, m_pDate);
    m_pAfter = new QCheckBox("After Date", m_pFields);
    SetCtrlId(m_pAfter, 1019, "AfterDate");
    m_pAfterPick = new MDateTimeCtrl(m_pFields);
    SetCtrlId(m_pAfterPick, 1344, "AfterPicker");
    m_pBefore = new QCheckBox("Before Date", m_pFields);
    SetCtrlId(m_pBefore, 1021, "BeforeDate");
    m_pBeforePick = new MDateTimeCtrl(m_pFields);
    SetCtrlId(m_pBeforePick, 1343, "BeforePicker");
    pGrid->addWidget(m_pAfter, nRow, 0, 1, 2);
    pGrid->addWidget(m_pAfterPick, nRow++, 2, 1, 2);
    pGrid->addWidget(m_pBefore, nRow, 0, 1, 2);
    pGrid->addWidget(m_pBeforePick, nRow++, 2, 1, 2);
    m_pDurLabel = FieldLabel(1173, "Indexing duration");
    m_pDurLabel->setParent(m_pFields);
    pGrid->addWidget(m_pDurLabel, nRow++, 0, 1, 4);
    m_pDurOp = MakeList(m_pFields, {"Over", "Is", "Under"});
    m_pDurOp->setMinimumWidth(74);
    SetCtrlId(m_pDurOp, 1409, "DurOp");
    m_pDuration = HistoryCombo(1471, "DurationNumber");
    m_pDuration->setParent(m_pFields);
    m_pDurUnit = MakeList(m_pFields, {"MS", "Seconds"});
    SetCtrlId(m_pDurUnit, 1410, "DurUnit");
    m_pDurUnit->setMinimumContentsLength(7); // "Seconds"
    pGrid->addWidget(m_pDurOp, nRow, 0);
    pGrid->addWidget(m_pDuration, nRow, 1, 1, 2);
    pGrid->addWidget(m_pDurUnit, nRow++, 3);
    m_pEngineLabel = FieldLabel(1159, "Search Engine");
    m_pEngineLabel->setParent(m_pFields);
    m_pRankLabel = FieldLabel(1161, "&Rank");
    m_pRankLabel->setParent(m_pFields);
    pGrid->addWidget(m_pEngineLabel, nRow, 0, 1, 2);
    pGrid->addWidget(m_pRankLabel, nRow++, 2, 1, 2);
    // The index goes into the settings as the engine number, 0 for the first entry and 1 for the
    // second.
    m_pEngine = MakeList(m_pFields, {"v1 Engine (9.49)", "v2 Engine (9.50)"});
    SetCtrlId(m_pEngine, 1411, "Engine");
    m_pRank = MakeList(m_pFields, {"Relevance", "Count"});
    SetCtrlId(m_pRank, 1408, "Rank");
    pGrid->addWidget(m_pEngine, nRow, 0, 1, 2);
    pGrid->addWidget(m_pRank, nRow++, 2, 1, 2);
    auto* pButtons = new QHBoxLayout();
    m_pClear = new FooButton(m_pFields, "Clear");
    SetCtrlId(m_pClear, 1191, "Clear");
    m_pLoad = new FooButton(m_pFields, "Load");
    SetCtrlId(m_pLoad, 1190, "Load");
    m_pSearchNow = new FooButton(m_pFields, "Search Now");
    SetCtrlId(m_pSearchNow, 1205, "SearchNow");
    pButtons->addWidget(m_pClear);
    pButtons->addWidget(m_pLoad);
    pButtons->addStretch(1);
    pButtons->addWidget(m_pSearchNow);
    pGrid->addLayout(pButtons, nRow++, 0, 1, 4);
    m_pRequest = new MEditCell(m_pFields);
    SetCtrlId(m_pRequest, 1123, "RequestBox");
    m_pRequest->setMinimumHeight(60);
    m_pRequest->hide(); // until it has something to say
    pGrid->addWidget(m_pRequest, nRow++, 0, 1, 4);
    // nRow now names the empty row after the last one. Giving it the stretch sends spare height
    // below the fields instead of between them.
    pGrid->setRowStretch(nRow, 1);
    for (int c = 0; c < 4; ++c) {
        pGrid->setColumnStretch(c, 1);
    }
}

// Builds the whole panel from top to bottom, then sets the defaults and the tooltips. The order
// matters near the end: the defaults need every control in place, and m_bInit is set last.
bool CDlgFilters::OnInitDialog()
{
    m_pOuter = new QVBoxLayout(this);
    m_pOuter->setContentsMargins(10, 8, 10, 8);
    m_pOuter->setSpacing(4);

    // Home mode's large title, centred above the pill.
    m_pHomeTitle = new MStatic(this, "Zu-Finder");
    SetCtrlId(m_pHomeTitle, 1584, "HomeTitle");
    m_pHomeTitle->setAlignment(Qt::AlignCenter);
    QFont fontTitle = m_pHomeTitle->font();
    fontTitle.setBold(true);
    fontTitle.setPointSizeF(fontTitle.pointSizeF() * 2.4);
    m_pHomeTitle->setFont(fontTitle);
    m_pHomeTitle->hide();
    m_pOuter->addWidget(m_pHomeTitle);
    // A spacer of height zero, kept in m_pHomeGap so that ShowFieldsForMode can open it to 18
    // pixels under the title and close it again.
    m_pOuter->addSpacing(0);
    m_pHomeGap = m_pOuter->itemAt(m_pOuter->count() - 1)->spacerItem();

    // The search row: label and suggestions, the text, the count rule.
    m_pTextRow = new QWidget(this);
    auto* pTextLayout = new QVBoxLayout(m_pTextRow);
    pTextLayout->setContentsMargins(0, 0, 0, 0);
    pTextLayout->setSpacing(3);
    m_pSuggestRow = new QWidget(m_pTextRow);
    auto* pSugLayout = new QHBoxLayout(m_pSuggestRow);
    pSugLayout->setContentsMargins(0, 0, 0, 0);
    pSugLayout->setSpacing(0);
    m_pTextLabel = FieldLabel(1110, "Te&xt");
    m_pTextLabel->setParent(m_pSuggestRow);
    pSugLayout->addWidget(m_pTextLabel);
    // The ten buttons are made once and stay hidden; ShowSuggestions gives them text and shows as
    // many as it needs. They are pushed in table order, so index i is the same button in both
    // arrays.
    for (int i = 0; i < 10; ++i) {
        auto* pBtn = new FooButton(m_pSuggestRow, QString("Sug%1").arg(i + 1));
        SetCtrlId(pBtn, s_arrSugIds[i]);
        pBtn->SetType(FooButton::kFlat);
        pBtn->hide();
        m_arrSugButtons.push_back(pBtn);
        pSugLayout->addWidget(pBtn);
    }
    pSugLayout->addStretch(1);
    pTextLayout->addWidget(m_pSuggestRow);
    m_pText = HistoryCombo(1169, "SearchText");
    m_pText->setParent(m_pTextRow);
    m_pText->SetCueBanner("Enter search terms");
    m_pText->setMinimumWidth(120);
    auto* pTextH = new QHBoxLayout();
    // The empty stretches on either side can take up the width that the text field leaves when
    // RefreshForMode limits it to 500, which keeps it centred.
    pTextH->addStretch(0);
    pTextH->addWidget(m_pText, 1);
    pTextH->addStretch(0);
    pTextLayout->addLayout(pTextH);
    m_pCountRow = new QWidget(m_pTextRow);
    auto* pCountLayout = new QHBoxLayout(m_pCountRow);
    pCountLayout->setContentsMargins(0, 0, 0, 0);
    m_pCount = HistoryCombo(1518, "CountNumber");
    m_pCount->setParent(m_pCountRow);
    m_pCount->setMaximumWidth(70);
    m_pCountOp = MakeList(m_pCountRow, {"Or More Times", "Times", "Or Fewer Times"});
    SetCtrlId(m_pCountOp, 1519, "CountOp");
    pCountLayout->addWidget(m_pCount);
    pCountLayout->addWidget(m_pCountOp, 1);
    pTextLayout->addWidget(m_pCountRow);
    m_pOuter->addWidget(m_pTextRow);

    BuildFilterFields();
    m_pOuter->addWidget(m_pFields, 1);

    // Home: the recent searches.
    m_pHome = new CHistoryHome(this);
    // Copied here once, which is why Setup stores the main window before it calls Create.
    // RefreshHistoryHome passes the pointer again on each fill.
    m_pHome->m_pMainWnd = m_pMainWnd;
    // A click on a recent search comes back through this callback. Capturing the panel is sound
    // because the home view is its child and goes with it.
    m_pHome->fnApplyById = [this](int nID) { return ApplyHistoryItemById(nID); };
    m_pOuter->addWidget(m_pHome, 1);
    m_pHome->hide();

    // Defaults: operators 0, size unit "MB", rank and engine from the settings, no date.
    m_pSizeUnit->setCurrentIndex(2);
    // Without settings the rank is "Relevance" (0) and the engine the second entry (1); with
    // settings, any rank or engine number other than 0 selects the second entry.
    m_pRank->setCurrentIndex(m_pSettings && m_pSettings->m_nRankMode != 0 ? 1 : 0);
    m_pEngine->setCurrentIndex(!m_pSettings || m_pSettings->m_nSearchEngine != 0 ? 1 : 0);
    m_pAfterPick->SetTime(YesterdayMidnight());
    m_pAfterPick->SetNotify(this, 1344);
    m_pBeforePick->SetNotify(this, 1343);
    // Runs with m_bInit still false, so it unticks the date boxes and dims both pickers but leaves
    // the recolouring out.
    OnDateModeChanged();

    const char* pszFileTip = "Filter by filename (* and ? are wildcards)";
    AddToolTip(m_pText, "Text to search (-word, *, ?, and word^N)");
    AddToolTip(m_pTextLabel, "Text to search (-word, *, ?, and word^N)");
    AddToolTip(m_pCount, "Each word must meet these criteria");
    AddToolTip(m_pCountOp, "Each word must meet these criteria");
    AddToolTip(m_pDomain, "Filter results by domain (file types)");
    AddToolTip(m_pFileName, pszFileTip);
    AddToolTip(m_pPath, "Filter by path. Logs means any folder named Logs");
    AddToolTip(m_pClear, "Clear the search filters");
    AddToolTip(m_pLoad, "Run a recent search...");
    AddToolTip(m_pSize, "Filter results by file size");
    AddToolTip(m_pDate, "Filter results by file modification date");
    AddToolTip(m_pAfter, "On (or After) this date");
    AddToolTip(m_pBefore, "Before this date");
    AddToolTip(m_pRank, "Count orders results by term match count. Relevance orders results by a weighted average "
                        "of: Hits, HitsDensity, ModifiedDate and ModifiedFrequency.");
    AddToolTip(m_pDuration, "Diagnostic: Filter results based on how long files took to index");
    AddToolTip(m_pSearchNow, "Search Now!");
    ShowSuggestions();
    // From here on OnDateModeChanged also refreshes the field colours.
    m_bInit = true;
    return true;
}

// Brings the panel up: stores the main window, creates the controls, then binds each history combo
// to its number and its saved entries. The settings should be set beforehand, since the defaults,
// the drop heights and the domain list are taken from them.
void CDlgFilters::Setup(QObject* pMainWnd)
{
    m_pMainWnd = pMainWnd;
    Create();
    // One entry per history combo: its number, the name its history is stored under, and whether
    // it takes numbers only. The number is what the message handlers compare with wParam.
    struct
    {
        MRegComboStack* p;
        int nCombo;
        const char* pszValue;
        bool bNumeric;
    } arr[] = {{m_pText, kComboText, "FilterText", false}, {m_pFileName, kComboFileName, "FilterFilenames", false},
               {m_pPath, kComboPath, "FilterPath", false}, {m_pDuration, kComboDuration, "FilterSpeed", true},
               {m_pSize, kComboSize, "FilterSize", true},  {m_pCount, kComboCount, "FilterTimes", true}};
    for (const auto& e : arr) {
        e.p->DoSetup(e.nCombo, this);
        e.p->SetNumeric(e.bNumeric);
        e.p->LoadFromReg("Zu-Finder", "DlgMain", e.pszValue);
        // Without settings the drop list is sized for 20 entries.
        e.p->RecalcDropHeight(m_pSettings ? m_pSettings->m_nAutoWordsNum : 20);
    }
    m_pPath->SetHistoryEntry(true);
    // Focus can land on the combo or on the line edit inside it, so both are watched.
    m_pPath->installEventFilter(this);
    m_pPath->lineEdit()->installEventFilter(this);
    m_pDomain->installEventFilter(this);
    // Does nothing without settings; the focus handler tries again later.
    LoadDomainCombo(false);
}

// Loads the path rules and the domain list when their field gets the focus, if that has not
// happened yet; both loaders return at once after a successful load. The event itself goes on to
// the base class in every case.
bool CDlgFilters::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pEvent->type() == QEvent::FocusIn) {
        if (pWatched == m_pPath || pWatched == m_pPath->lineEdit()) {
            LoadPathRules();
        } else if (pWatched == m_pDomain) {
            LoadDomainCombo(false);
        }
    }
    return CGenericChildDialog::eventFilter(pWatched, pEvent);
}

// Return in the path field commits the path to the main window instead of searching. In the other
// fields, or with no main window set, it acts like the Search Now button.
LRESULT CDlgFilters::OnReturnPressed(WPARAM wParam, LPARAM)
{
    if (wParam == kComboPath && m_pMainWnd) {
        MDialog::PostMessage(m_pMainWnd, WMU_COMBO_COMMIT, kComboPath, 0);
        return 0;
    }
    OnBnClickedSearchNow();
    return 0;
}

// Updates the look of the field only. Unlike the edited and selected handlers below, it tells the
// main window nothing.
LRESULT CDlgFilters::OnComboChanged(WPARAM wParam, LPARAM)
{
    RefreshFieldColor(static_cast<int>(wParam));
    if (wParam == kComboPath) {
        CheckPathField();
    }
    return 0;
}

// Handles typing in a combo: drops suggestions that no longer fit, recolours the field, checks the
// path if that was the field, and passes the message on. The main window is told last, when the
// panel is already up to date.
LRESULT CDlgFilters::OnComboEdited(WPARAM wParam, LPARAM lParam)
{
    if (wParam == kComboText && !m_arrSuggestions.empty() &&
        zu::mainwnd::FindToken(m_pText->GetText(), m_sReplacedWord) == std::string::npos) {
        // The word they would replace is gone from the text: they are stale.
        m_arrSuggestions.clear();
        m_sReplacedWord.clear();
        // Must follow the clearing above, since it draws the row from m_arrSuggestions.
        ShowSuggestions();
    }
    RefreshFieldColor(static_cast<int>(wParam));
    if (wParam == kComboPath) {
        CheckPathField();
    }
    if (m_pMainWnd) {
        MDialog::PostMessage(m_pMainWnd, WMU_COMBO_EDITED, wParam, lParam);
    }
    return 0;
}

LRESULT CDlgFilters::OnComboSelected(WPARAM wParam, LPARAM lParam)
{
    RefreshFieldColor(static_cast<int>(wParam));
    // An entry picked from the list may be the history entry itself, which CheckPathField replaces
    // with a real path before the main window hears of the choice.
    if (wParam == kComboPath) {
        CheckPathField();
    }
    if (m_pMainWnd) {
        MDialog::PostMessage(m_pMainWnd, WMU_COMBO_SELECTED, wParam, lParam);
    }
    return 0;
}

// Touching a picker means a custom range, so the mode moves to 8. OnDateModeChanged then puts back
// the boxes that were ticked the last time the range was in use.
LRESULT CDlgFilters::OnDateClicked(WPARAM, LPARAM)
{
    if (m_pDate->currentIndex() != 8) {
        m_pDate->setCurrentIndex(8);
        OnDateModeChanged();
    }
    RefreshFieldColors();
    return 0;
}

// Settles the filters and posts the search request. Every start of a search from this panel's
// buttons or the Return key comes through here.
void CDlgFilters::OnBnClickedSearchNow()
{
    if (m_pSettings) {
        // Any index but 0, including -1 for no selection, is stored as engine 1.
        m_pSettings->m_nSearchEngine = m_pEngine->currentIndex() == 0 ? 0 : 1;
    }
    // A custom range with neither box ticked filters nothing, so the mode goes back to "no date"
    // before the values are read.
    if (m_pDate->currentIndex() == 8 && !m_pAfter->isChecked() && !m_pBefore->isChecked()) {
        m_pDate->setCurrentIndex(0);
        OnDateModeChanged();
    }
    if (m_pDate->currentIndex() != 8) {
        m_pAfterPick->FakeDisable(true);
        m_pBeforePick->FakeDisable(true);
    }
    if (m_pMainWnd) {
        MDialog::PostMessage(m_pMainWnd, WMU_SEARCH_NOW, 0, 0);
    }
}

// The fields are empty by the time the message is posted, so a receiver that reads them gets the
// cleared values.
void CDlgFilters::OnClearClicked()
{
    ClearFilters();
    if (m_pMainWnd) {
        MDialog::PostMessage(m_pMainWnd, WMU_FILTERS_CLEARED, 0, 0);
    }
}

// Puts each filter back to its default without starting a search; OnClearClicked adds the message
// to the main window. Rank and engine are kept, as they are preferences held in the settings.
void CDlgFilters::ClearFilters()
{
    m_arrSuggestions.clear();
    m_sReplacedWord.clear();
    ShowSuggestions();
    for (MRegComboStack* p : {m_pText, m_pFileName, m_pPath, m_pCount, m_pSize, m_pDuration}) {
        p->SetText("");
    }
    m_pRequest->SetText("");
    m_pCountOp->setCurrentIndex(0);
    m_pSizeOp->setCurrentIndex(0);
    // 2 is "MB", the same default as in OnInitDialog.
    m_pSizeUnit->setCurrentIndex(2);
    m_pDurOp->setCurrentIndex(0);
    m_pDurUnit->setCurrentIndex(0);
    if (m_pSettings) {
        m_pSettings->m_nSrchPgDomSel = 0;
    }
    // Selecting by code emits no activated signal, so OnDomainChanged is called by hand to bring
    // the remembered domain, the tooltip and the label colour into line.
    SelectDomain(0);
    OnDomainChanged();
    CheckPathField();
    m_pAfterPick->SetTime(YesterdayMidnight());
    m_pBeforePick->SetTime(std::time(nullptr));
    // The remembered ticks and the boxes are cleared before OnDateModeChanged runs. A box still
    // ticked at that point would be remembered and come back with the next custom range.
    m_bAfterRemembered = m_bBeforeRemembered = false;
    m_pAfter->setChecked(false);
    m_pBefore->setChecked(false);
    m_pDate->setCurrentIndex(0);
    OnDateModeChanged();
    RefreshFieldColors();
}

// Enables the picker to match its box and moves the mode to the custom range. It makes no call to
// OnDateModeChanged, which would replace the tick just made with the remembered state.
void CDlgFilters::OnAfterClicked()
{
    m_pAfterPick->FakeDisable(!m_pAfter->isChecked());
    m_pAfterPick->setFocus();
    if (m_pDate->currentIndex() != 8) {
        m_pDate->setCurrentIndex(8);
    }
    RefreshFieldColors();
}

void CDlgFilters::OnBeforeClicked()
{
    m_pBeforePick->FakeDisable(!m_pBefore->isChecked());
    m_pBeforePick->setFocus();
    if (m_pDate->currentIndex() != 8) {
        m_pDate->setCurrentIndex(8);
    }
    RefreshFieldColors();
}

// Keeps the two boxes and pickers in step with the date mode. With "After" ticked in mode 8, going
// to mode 3 remembers after = true, before = false and unticks both; returning to 8 ticks "After"
// again and enables only its picker.
void CDlgFilters::OnDateModeChanged()
{
    if (m_pDate->currentIndex() == 8) {
        m_pAfter->setChecked(m_bAfterRemembered);
        m_pBefore->setChecked(m_bBeforeRemembered);
        m_pAfterPick->FakeDisable(!m_bAfterRemembered);
        m_pBeforePick->FakeDisable(!m_bBeforeRemembered);
    } else {
        // Going from one preset to another finds both boxes empty. Without this test that would
        // wipe the ticks remembered from the custom range.
        if (m_pAfter->isChecked() || m_pBefore->isChecked()) {
            m_bAfterRemembered = m_pAfter->isChecked();
            m_bBeforeRemembered = m_pBefore->isChecked();
        }
        m_pAfter->setChecked(false);
        m_pBefore->setChecked(false);
        m_pAfterPick->FakeDisable(true);
        m_pBeforePick->FakeDisable(true);
    }
    if (m_bInit) {
        RefreshFieldColors();
    }
}

// Reports the new rank as a title to whoever set the callback; any index but 1 counts as
// "Relevance".
void CDlgFilters::OnRankChanged()
{
    if (m_fnRankTitle) {
        m_fnRankTitle(m_pRank->currentIndex() == 1 ? "Count" : "Relevance");
    }
}

// Turns a button id into its position in the table. Ids from the wide command range that are not
// in the table fall through without effect.
void CDlgFilters::OnSuggestion(int nId)
{
    for (int i = 0; i < 10; ++i) {
        if (s_arrSugIds[i] == nId) {
            ApplySuggestion(i);
            return;
        }
    }
}

// Draws the label and the ten buttons from m_arrSuggestions. Call it after each change to that
// list, to the text or to the theme, since it also chooses the label's colour.
void CDlgFilters::ShowSuggestions()
{
    const bool bShow = !m_arrSuggestions.empty();
    m_pTextLabel->setText(bShow ? "Consider?" : "Text");
    QFont f = m_pTextLabel->font();
    f.setItalic(!bShow);
    m_pTextLabel->setFont(f);
    // With suggestions the label takes the suggestion colour; without them it is dimmed while the
    // search text is blank.
    const QColor crSug =
        bShow ? CTheme::Color(CTheme::kSuggest, m_bDark)
              : CTheme::Color(zu::Trim(m_pText->GetText()).empty() ? CTheme::kForeInactive : CTheme::kFore, m_bDark);
    m_pTextLabel->SetTextColor(crSug);
    // With three suggestions buttons 0 to 2 are shown and 3 to 9 hidden; an eleventh suggestion is
    // not shown at all.
    const int nCount = std::min<int>(10, static_cast<int>(m_arrSuggestions.size()));
    for (int k = 0; k < 10; ++k) {
        FooButton* pBtn = m_arrSugButtons[static_cast<std::size_t>(k)];
        // An empty suggestion hides its own button but leaves the others at their index, so a
        // click still finds the right one.
        if (k < nCount && !m_arrSuggestions[static_cast<std::size_t>(k)].empty()) {
            const QString s = QString::fromStdString(m_arrSuggestions[static_cast<std::size_t>(k)]);
            pBtn->setText(s);
            // Wide enough for the whole word, and never under 30 pixels, so that a very short word
            // can still be hit.
            pBtn->setMinimumWidth(std::max(30, QFontMetrics(font()).horizontalAdvance(s) + 1));
            pBtn->SetTextColor(crSug);
            pBtn->setEnabled(true);
            pBtn->show();
        } else {
            pBtn->hide();
        }
    }
}

// Swaps the word in question for the one on the button, without starting a search here. The word
// is taken from the button's text, so it is the one the user saw.
void CDlgFilters::ApplySuggestion(int nIndex)
{
    if (nIndex < 0 || nIndex >= 10) {
        return;
    }
    const std::string sSug = m_arrSugButtons[static_cast<std::size_t>(nIndex)]->text().toStdString();
    m_pText->AddNewItem(zu::mainwnd::ReplaceToken(m_pText->GetText(), m_sReplacedWord, sSug));
    // The suggestion is now the word to replace next. In "teh cat" with "teh" in question, "the"
    // gives "the cat", and a following click on "ten" replaces "the" and gives "ten cat".
    m_sReplacedWord = sSug;
}

void CDlgFilters::SetRequestText(const std::string& sText)
{
    m_pRequest->SetText(sText);
    // An empty box is no message: it goes (it is the panel's last row, so nothing above it moves).
    m_pRequest->setVisible(m_nMode == 2 && !sText.empty());
}

std::string CDlgFilters::RequestText() const
{
    return m_pRequest->GetText();
}

// Can hide the box at any time, but shows it only in Advanced mode and with text in it.
void CDlgFilters::ShowRequestBox(bool bShow)
{
    m_pRequest->setVisible(bShow && m_nMode == 2 && !m_pRequest->GetText().empty());
}

// Switches the panel to another mode. m_nMode is stored first because the calls below read it
// rather than take it as a parameter. Modes 1 and 3 use the pill: a text field at most 500 wide
// and at least 38 high.
void CDlgFilters::RefreshForMode(int nMode)
{
    m_nMode = nMode;
    ShowFieldsForMode();
    UpdateLaunchButton(m_nResultRows);
    const bool bPill = nMode == 1 || nMode == 3;
    m_pText->setMaximumWidth(bPill ? 500 : QWIDGETSIZE_MAX);
    m_pText->setMinimumHeight(bPill ? 38 : 0);
    // In the pill modes the label appears only to introduce suggestions.
    m_pTextLabel->setVisible(!bPill || !m_arrSuggestions.empty());
    // Where suggestions can come (after a search), their row keeps its height with or without them, so
    // that they never push the field down under the mouse; Home shows none, and no empty row.
    const int nRow = std::max(m_pTextLabel->sizeHint().height(), m_arrSugButtons[0]->sizeHint().height());
    m_pSuggestRow->setFixedHeight(nMode == 3 ? 0 : nRow);
    m_pOuter->setContentsMargins(10, bPill ? 16 : 8, 10, bPill ? 10 : 8);
    // Comes last because the pill's look depends on the mode as well as on the theme.
    ApplyTheme(m_bDark);
}

// Shows what belongs to the current mode: the filter fields in mode 2, the title and recent
// searches in mode 3. ApplyHistoryItem calls it too, since a new text can enable the count rule.
void CDlgFilters::ShowFieldsForMode()
{
    const bool bAdvanced = m_nMode == 2;
    m_pFields->setVisible(bAdvanced);
    const bool bText = !zu::Trim(m_pText->GetText()).empty();
    // The count rule stands in Advanced mode whether or not there is a text (it counts only with one),
    // so that typing never moves the fields below it.
    m_pCountRow->setVisible(bAdvanced);
    m_pCountRow->setEnabled(bText);
    // The engine and indexing duration fields are diagnostics: they need Advanced mode and the
    // setting switched on, and stay hidden without settings.
    const bool bDiag = m_pSettings && m_pSettings->m_nShowSearchDiag > 0;
    m_pEngineLabel->setVisible(bAdvanced && bDiag);
    m_pEngine->setVisible(bAdvanced && bDiag);
    for (QWidget* p : std::initializer_list<QWidget*>{m_pDurLabel, m_pDurOp, m_pDuration, m_pDurUnit}) {
        p->setVisible(bAdvanced && bDiag);
    }
    m_pHome->setVisible(m_nMode == 3);
    m_pHomeTitle->setVisible(m_nMode == 3);
    if (m_pHomeGap) {
        m_pHomeGap->changeSize(0, m_nMode == 3 ? 18 : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
        // A layout does not notice that one of its spacers changed size; it has to be invalidated
        // to lay itself out again.
        m_pOuter->invalidate();
    }
}

// Fills the list only when it is shown, with the current search text as its filter.
void CDlgFilters::ShowHistoryHome(bool bShow)
{
    m_pHome->setVisible(bShow);
    if (bShow) {
        RefreshHistoryHome(m_pText->GetText());
    }
}

// The pointers are handed over on each fill, so a history or settings object set after the panel
// was built still reaches the view.
void CDlgFilters::RefreshHistoryHome(const std::string& sText)
{
    m_pHome->m_pHistory = m_pHistory;
    m_pHome->m_pSettings = m_pSettings;
    m_pHome->m_pMainWnd = m_pMainWnd;
    m_pHome->Fill(zu::Trim(sText));
}

// Looks the item up and runs it. Ids below 1, an unknown id or no history at all give false and
// leave the fields untouched.
bool CDlgFilters::ApplyHistoryItemById(int nID)
{
    const CSearchHistoryItem* pItem = m_pHistory && nID > 0 ? m_pHistory->Find(nID) : nullptr;
    if (!pItem) {
        return false;
    }
    const CSearchHistoryItem copy = *pItem; // applying may record a run, which can reorder the store
    return ApplyHistoryItem(copy, true);
}

// Lets the user pick a recent search and runs it, with part of the filters disabled until it is
// done. The inner block destroys the dialog before the search is applied.
void CDlgFilters::OnLoadHistory()
{
    EnableFilters(false);
    // Stays -1 when the dialog is cancelled, and then nothing is run.
    int nID = -1;
    {
        CDlgSearchHistory dlg(m_pHistory, m_bDark, window());
        if (dlg.DoModal() == IDOK) {
            nID = dlg.ChosenId();
        }
    }
    if (nID > 0) {
        // Sent, not posted, because the answer is needed: 0 means the main window did not take the
        // item, and the panel applies it itself.
        const LRESULT nDone = m_pMainWnd ? MDialog::SendMessage(m_pMainWnd, WMU_RUN_HISTORY_ITEM, nID, 1) : 0;
        if (nDone == 0) {
            ApplyHistoryItemById(nID);
        }
    }
    EnableFilters(true);
}

// Recolours the panel for a light or dark theme. m_bDark is stored first, as the colour helpers
// called below read it.
void CDlgFilters::ApplyTheme(bool bDark)
{
    m_bDark = bDark;
    // Sets the present look and tooltip once more, to get the browse button's colour for the new
    // theme without checking the path again.
    SetPathLook({m_ePathLook, m_pBrowse->toolTip().toStdString()});
    const bool bPill = m_nMode == 1 || m_nMode == 3;
    m_pText->SetSearchPillMode(bPill, CTheme::Color(CTheme::kLeftMenu, bDark),
                               bDark ? CTheme::Color(CTheme::kLeftMenuCtrl, bDark) : QColor(255, 255, 255),
                               CTheme::Color(CTheme::kPillFrame, bDark));
    m_pText->SetCueBanner("Enter search terms");
    m_pRequest->SetColors(CTheme::Color(CTheme::kLeftMenu, bDark), CTheme::Color(CTheme::kForeInactive, bDark));
    m_pRankLabel->SetTextColor(CTheme::Color(CTheme::kFore, bDark));
    m_pEngineLabel->SetTextColor(CTheme::Color(CTheme::kFore, bDark));
    m_pHomeTitle->SetTextColor(CTheme::Color(CTheme::kFore, bDark));
    m_pHome->ApplyTheme(bDark);
    RefreshFieldColors();
    ShowSuggestions();
}

// Gives one widget the active or the dimmed text colour by the means its type offers. The check
// boxes are neither static nor combo and take the last branch.
void CDlgFilters::ColorLabel(QWidget* pLabel, bool bActive)
{
    const QColor cr = CTheme::Color(bActive ? CTheme::kFore : CTheme::kForeInactive, m_bDark);
    if (auto* pStatic = qobject_cast<MStatic*>(pLabel)) {
        pStatic->SetTextColor(cr);
    } else if (auto* pCombo = qobject_cast<MComboBox*>(pLabel)) {
        pCombo->SetTextColor(cr);
    } else {
        CTheme::SetTextColor(pLabel, cr);
    }
}

// Dims or lights the label and helper controls of one field, depending on whether the field has a
// value. Numbers without a case here are ignored.
void CDlgFilters::RefreshFieldColor(int nCombo)
{
    switch (nCombo) {
    case kComboText:
    // Text and count are handled together, because the count rule is enabled only while there is a
    // search text.
    case kComboCount: {
        const bool bText = !zu::Trim(m_pText->GetText()).empty();
        if (!m_arrSuggestions.empty()) {
            // ColorLabel would paint over the suggestion colour, so the label is redrawn with its
            // suggestions instead.
            ShowSuggestions();
        } else {
            ColorLabel(m_pTextLabel, bText);
        }
        m_pCountRow->setEnabled(bText);
        // Only a number above zero makes a count rule: "3" lights it up, while "0", "abc" and an
        // empty field leave it dimmed.
        const bool bCount = std::atoi(zu::Trim(m_pCount->GetText()).c_str()) > 0;
        ColorLabel(m_pCount, bCount);
        ColorLabel(m_pCountOp, bCount);
        break;
    }
    case kComboFileName:
        ColorLabel(m_pFileNameLabel, !zu::Trim(m_pFileName->GetText()).empty());
        break;
    case kComboPath:
        RefreshPathColors();
        break;
    case kComboSize: {
        const bool b = !zu::Trim(m_pSize->GetText()).empty();
        ColorLabel(m_pSizeLabel, b);
        ColorLabel(m_pSizeOp, b);
        ColorLabel(m_pSizeUnit, b);
        break;
    }
    case kComboDuration: {
        const bool b = !zu::Trim(m_pDuration->GetText()).empty();
        ColorLabel(m_pDurLabel, b);
        ColorLabel(m_pDurOp, b);
        ColorLabel(m_pDurUnit, b);
        break;
    }
    case kComboDomain:
        ColorLabel(m_pDomainLabel, m_pDomain->currentIndex() > 0);
        break;
    default:
        break;
    }
}

void CDlgFilters::RefreshFieldColors()
{
    // Covers calls made before the controls exist.
    if (!m_pDate) {
        return;
    }
    ColorLabel(m_pDateLabel, m_pDate->currentIndex() > 0);
    ColorLabel(m_pAfter, m_pAfter->isChecked());
    ColorLabel(m_pBefore, m_pBefore->isChecked());
    // The count field is missing from this list because the text case refreshes it as well.
    for (int n : {kComboDomain, kComboFileName, kComboPath, kComboText, kComboDuration, kComboSize}) {
        RefreshFieldColor(n);
    }
}

// Covers only the operator lists, the units, rank, Clear and the date pickers; the text fields,
// the domain and the search button stay as they are.
void CDlgFilters::EnableFilters(bool bEnable)
{
    for (QWidget* p : std::initializer_list<QWidget*>{m_pSizeOp, m_pSizeUnit, m_pDurOp, m_pDurUnit, m_pRank, m_pClear,
                                                      m_pAfterPick, m_pBeforePick}) {
        p->setEnabled(bEnable);
    }
}

// Takes a snapshot of all fields and changes nothing. A list without a selection reports -1, which
// the limits below turn into the default: 0 for most, 2 ("MB") for the size unit and 1 for the
// engine.
CFilterValues CDlgFilters::ReadValues() const
{
    CFilterValues v;
    v.nMode = m_nMode;
    v.sText = m_pText->GetText();
    v.sCountText = m_pCount->GetText();
    v.nCountOp = std::max(0, m_pCountOp->currentIndex());
    // Read from the settings, not from the list, whose current row may for a moment be
    // "<Configure>".
    v.nDomainID = m_pSettings ? m_pSettings->m_nSrchPgDomSel : 0;
    v.sDomainName = m_pDomain->currentText().toStdString();
    v.sFileName = m_pFileName->GetText();
    v.sPath = m_pPath->GetText();
    v.sSizeText = m_pSize->GetText();
    v.nSizeOp = std::max(0, m_pSizeOp->currentIndex());
    v.nSizeUnit = m_pSizeUnit->currentIndex() < 0 ? 2 : m_pSizeUnit->currentIndex();
    v.sDurText = m_pDuration->GetText();
    v.nDurOp = std::max(0, m_pDurOp->currentIndex());
    v.nDurUnit = std::max(0, m_pDurUnit->currentIndex());
    v.nDateMode = std::max(0, m_pDate->currentIndex());
    v.bAfterOn = m_pAfter->isChecked();
    v.bBeforeOn = m_pBefore->isChecked();
    v.tAfter = m_pAfterPick->GetTime();
    v.tBefore = m_pBeforePick->GetTime();
    v.nRankMode = std::max(0, m_pRank->currentIndex());
    v.nEngine = m_pEngine->currentIndex() < 0 ? 1 : m_pEngine->currentIndex();
    return v;
}

// Adds the current filters to an item that already carries its search text. Without settings the
// item stays as it was.
void CDlgFilters::FillHistoryItem(CSearchHistoryItem& item) const
{
    if (!m_pSettings) {
        return;
    }
    // ReadValues brings the text now in the field, so the item's own text is set aside and put
    // back afterwards.
    const std::string sText = item.sText;
    ReadValues().FillHistoryItem(item);
    item.sText = sText;
}

// Fills the panel from a stored search and, if asked, posts the search. It starts from the current
// values, so whatever the item does not set keeps its present value. Returns false, with nothing
// changed, when there are no settings.
bool CDlgFilters::ApplyHistoryItem(const CSearchHistoryItem& item, bool bSearchNow)
{
    if (!m_pSettings) {
        return false;
    }
    CFilterValues v = ReadValues();
    // The dates start from their defaults, so an item that sets none does not inherit those left
    // in the pickers.
    v.tAfter = YesterdayMidnight();
    v.tBefore = std::time(nullptr);
    v.ApplyHistoryItem(item);
    m_pText->SetText(v.sText);
    m_pFileName->SetText(v.sFileName);
    m_pPath->SetText(v.sPath);
    // Set before the list is loaded, because a first load selects its row from this setting.
    m_pSettings->m_nSrchPgDomSel = v.nDomainID;
    LoadDomainCombo(false);
    SelectDomain(v.nDomainID);
    m_pCount->SetText(v.sCountText);
    m_pCountOp->setCurrentIndex(v.nCountOp);
    m_pSize->SetText(v.sSizeText);
    m_pSizeOp->setCurrentIndex(v.nSizeOp);
    m_pSizeUnit->setCurrentIndex(v.nSizeUnit);
    m_pDuration->SetText(v.sDurText);
    m_pDurOp->setCurrentIndex(v.nDurOp);
    m_pDurUnit->setCurrentIndex(v.nDurUnit);
    m_pRank->setCurrentIndex(v.nRankMode);
    m_pEngine->setCurrentIndex(m_pEngine->count() > 1 ? v.nEngine : 0);
    m_pAfterPick->SetTime(v.tAfter);
    m_pBeforePick->SetTime(v.tBefore);
    // Cleared first, so OnDateModeChanged neither restores nor remembers ticks from the search
    // shown before.
    m_bAfterRemembered = m_bBeforeRemembered = false;
    m_pAfter->setChecked(false);
    m_pBefore->setChecked(false);
    m_pDate->setCurrentIndex(v.nDateMode);
    OnDateModeChanged();
    // OnDateModeChanged has just set the boxes from the cleared memory, so the item's own ticks
    // must be applied after it.
    if (v.nDateMode == 8) {
        m_bAfterRemembered = v.bAfterOn;
        m_bBeforeRemembered = v.bBeforeOn;
        m_pAfter->setChecked(v.bAfterOn);
        m_pBefore->setChecked(v.bBeforeOn);
        m_pAfterPick->FakeDisable(!v.bAfterOn);
        m_pBeforePick->FakeDisable(!v.bBeforeOn);
    }
    // Read back from the lists, so the settings hold what is really selected.
    m_pSettings->m_nSearchEngine = m_pEngine->currentIndex();
    m_pSettings->m_nRankMode = m_pRank->currentIndex();
    // The rules must be loaded before the check; without them ValidatePathFilter returns at once
    // and the path would keep its old look.
    LoadPathRules();
    CheckPathField();
    RefreshFieldColors();
    OnRankChanged();
    ShowFieldsForMode();
    if (bSearchNow && m_pMainWnd) {
        // Posted only now, with all fields and settings filled in.
        MDialog::PostMessage(m_pMainWnd, WMU_SEARCH_NOW, 0, 0);
    }
    return true;
}

// ---- The path field ----------------------------------------------------------------------------------

void CDlgFilters::LoadPathRules()
{
    // Without settings the loaded flag stays false, so a later call can still load the rules.
    if (m_bPathRulesLoaded || !m_pSettings) {
        return;
    }
    m_pSettings->m_PathMgr.Reload(m_pSettings->m_pDb);
    m_bPathRulesLoaded = true;
}

// Shows the result of a path check as the browse button's colour and as the tooltip of button and
// field. The look is kept for ApplyTheme.
void CDlgFilters::SetPathLook(const CPathCheck::CResult& result)
{
    m_ePathLook = result.eLook;
    switch (result.eLook) {
    case CPathCheck::ELook::Blue:
        m_pBrowse->SetFaceColor(CTheme::Color(CTheme::kStaleBk, m_bDark));
        break;
    case CPathCheck::ELook::Red:
        m_pBrowse->SetFaceColor(CTheme::Color(CTheme::kMissingBk, m_bDark));
        break;
    default:
        // An invalid QColor stands for no special colour.
        m_pBrowse->SetFaceColor(QColor());
        break;
    }
    std::string sTip = result.sTip.empty() ? CPathCheck::kDefaultTip : result.sTip;
    // Turns each "\r\n" into a single "\n": in "a\r\nb" the pair is found at 1, replaced, and the
    // search goes on from there until none is left.
    for (std::size_t n = 0; (n = sTip.find("\r\n", n)) != std::string::npos;) {
        sTip.replace(n, 2, "\n");
    }
    m_pBrowse->setToolTip(QString::fromStdString(sTip));
    m_pPath->setToolTip(QString::fromStdString(sTip));
}

void CDlgFilters::RefreshPathColors()
{
    const bool bPath = !zu::Trim(m_pPath->GetText()).empty();
    ColorLabel(m_pPathLabel, bPath);
    const QColor crText = CTheme::Color(bPath ? CTheme::kFore : CTheme::kForeInactive, m_bDark);
    m_pBrowse->SetTextColor(crText);
    m_pBrowse->SetMenuFrame(CTheme::Color(CTheme::kFrame, m_bDark));
    m_pLaunch->SetTextColor(crText);
}

// Checks the path and shows the outcome. The check may rewrite sPath, which CheckPathField relies
// on to correct the letter case. Nothing happens in mode 0 or before LoadPathRules has succeeded.
void CDlgFilters::ValidatePathFilter(std::string& sPath)
{
    if (m_nMode == 0 || !m_bPathRulesLoaded || !m_pSettings) {
        return;
    }
    SetPathLook(m_pathCheck.Check(sPath, m_pSettings->m_pDb, m_pSettings->m_PathMgr));
    RefreshPathColors();
}

// Run after each change to the path field: replaces the history entry, validates a trimmed copy,
// takes over corrected letter case and updates the launch button.
void CDlgFilters::CheckPathField()
{
    if (zu::Trim(m_pPath->GetText()) == MRegComboStack::kHistoryEntry) {
        // The history entry stands for the entry last chosen from the history.
        m_pPath->SetText(m_pPath->GetLastSel());
    }
    const std::string sField = m_pPath->GetText();
    std::string sCopy = zu::Trim(sField);
    ValidatePathFilter(sCopy);
    // "/home/docs" returned as "/home/Docs" is still 10 characters long and is written back. A
    // result of another length is more than a change of case and leaves the field alone.
    if (!sCopy.empty() && sCopy != zu::Trim(sField) && sCopy.size() == zu::Trim(sField).size()) {
        // Only the letter case changed: write it back and keep the caret and selection where they were.
        QLineEdit* pEdit = m_pPath->lineEdit();
        const int nCursor = pEdit->cursorPosition();
        const int nSelStart = pEdit->selectionStart();
        const int nSelLen = static_cast<int>(pEdit->selectedText().size());
        const std::size_t nLead = sField.find_first_not_of(" \t");
        std::string sNew = sField;
        // Replaces only the path inside the field: in "  /home/docs" it starts at 2, so the blanks
        // typed around it survive and the caret still fits.
        sNew.replace(nLead == std::string::npos ? 0 : nLead, sCopy.size(), sCopy);
        m_pPath->SetText(sNew);
        const int nLen = static_cast<int>(pEdit->text().size());
        if (nSelStart >= 0 && nSelLen > 0) {
            // Start and length are limited to the new text. selectionStart is -1 without a
            // selection, in which case only the caret is restored.
            pEdit->setSelection(std::min(nSelStart, nLen), std::min(nSelLen, nLen - std::min(nSelStart, nLen)));
        } else {
            pEdit->setCursorPosition(std::min(nCursor, nLen));
        }
    }
    // The row count is unchanged; the button is judged again because the path may have become
    // empty or been filled.
    UpdateLaunchButton(m_nResultRows);
}

// Sets the path from code. An empty path just clears the field; any other joins the combo's
// entries and is checked, with the rules loaded first so the check takes effect.
void CDlgFilters::SetPathFilter(const std::string& sPath)
{
    if (sPath.empty()) {
        m_pPath->SetText("");
    } else {
        m_pPath->AddNewItem(sPath);
        LoadPathRules();
        CheckPathField();
    }
    RefreshPathColors();
}

void CDlgFilters::UpdateLaunchButton(int nRows)
{
    // Remembered, so that a change of mode or path can judge the button again without knowing the
    // results.
    m_nResultRows = nRows;
    m_pLaunch->setVisible(m_nMode == 2 && nRows > 0 && !zu::Trim(m_pPath->GetText()).empty());
}

void CDlgFilters::ShowLaunchMenu()
{
    CLaunchAtMenu::Show(m_pLaunch, m_pPath->GetText(), m_pSettings && m_pSettings->m_bAutoIndex, m_bDark);
}

// Asks for a folder and puts it into the path field. m_fnPickFolder, if set, takes the place of
// the settings' own folder dialog; with neither, nothing is chosen and the field stays.
void CDlgFilters::OnBrowsePath()
{
    LoadPathRules();
    std::string sChosen;
    if (m_fnPickFolder) {
        std::string sStart = zu::Trim(m_pPath->GetText());
        if (sStart == MRegComboStack::kHistoryEntry) {
            sStart.clear(); // the history entry names no folder to start in
        }
        sChosen = m_fnPickFolder(sStart);
    } else if (m_pSettings) {
        m_pSettings->BrowseFolderFromHistory(true, sChosen, "Select path to search", m_pPath->BrowseHistory());
    }
    sChosen = zu::Trim(sChosen);
    if (sChosen.empty()) {
        return; // Cancel changes nothing
    }
    // A plain folder gets a closing slash, so "/srv/logs" becomes "/srv/logs/"; a wildcard pattern
    // is kept as typed. back() needs the test for an empty string above.
    if (!CPathCheck::IsWildcard(sChosen) && sChosen.back() != '/') {
        sChosen += '/';
    }
    m_pPath->AddNewItem(sChosen);
    CheckPathField();
    RefreshPathColors();
}

// ---- The domain field --------------------------------------------------------------------------------

void CDlgFilters::SelectDomain(int nData)
{
    const int nIndex = m_pDomain->findData(nData);
    // An id that is not in the list selects the blank entry, whose data is 0.
    m_pDomain->setCurrentIndex(nIndex >= 0 ? nIndex : m_pDomain->findData(0));
}

// Fills the domain list from the settings and selects the saved domain. It runs once unless bForce
// is set, and does not count as loaded while there are no settings.
void CDlgFilters::LoadDomainCombo(bool bForce)
{
    if ((m_bDomainLoaded && !bForce) || !m_pSettings) {
        return;
    }
    // The row shown now has to be noted before clear() drops it.
    const int nKeep = m_pDomain->currentIndex() >= 0 ? m_pDomain->currentData().toInt() : -1;
    m_pSettings->LoadDomainMaps();
    std::vector<std::pair<std::string, int>> arrDomains(m_pSettings->m_mapDomainGroups.begin(),
                                                        m_pSettings->m_mapDomainGroups.end());
    std::sort(arrDomains.begin(), arrDomains.end(), [](const auto& a, const auto& b) {
        // Ignoring case puts "archive" before "Code"; a plain byte comparison would put all
        // capitals first.
        return QString::fromStdString(a.first).compare(QString::fromStdString(b.first), Qt::CaseInsensitive) < 0;
    });
    // Clearing and refilling would otherwise signal index changes while the list is half built.
    m_pDomain->blockSignals(true);
    m_pDomain->clear();
    for (const auto& [sName, nId] : arrDomains) {
        m_pDomain->addItem(QString::fromStdString(sName), nId);
    }
    m_pDomain->addItem("", 0);
    m_pDomain->addItem("<Configure>", kDomainConfigure);
    m_pDomain->blockSignals(false);
    if (m_pSettings->m_nSrchPgDomSel < 1) {
        m_pSettings->m_nSrchPgDomSel = 0;
    }
    // The saved choice wins over the one shown before; a choice that is gone falls back to none.
    SelectDomain(m_pSettings->m_nSrchPgDomSel > 0 ? m_pSettings->m_nSrchPgDomSel : std::max(nKeep, 0));
    if (m_pDomain->currentData().toInt() == kDomainConfigure) {
        SelectDomain(0);
    }
    m_pSettings->m_nSrchPgDomSel = m_pDomain->currentData().toInt();
    m_nPrevDomain = m_pSettings->m_nSrchPgDomSel;
    UpdateDomainTip();
    RefreshFieldColor(kComboDomain);
    m_bDomainLoaded = true;
}

// Takes over the domain the user picked. m_nPrevDomain follows each real choice, so there is one
// to return to.
void CDlgFilters::OnDomainChanged()
{
    if (!m_pSettings) {
        return;
    }
    const int nData = m_pDomain->currentIndex() >= 0 ? m_pDomain->currentData().toInt() : 0;
    if (nData == kDomainConfigure) {
        // "<Configure>" is not a choice: the domain chosen before stays, and the search with it.
        SelectDomain(m_nPrevDomain);
        m_pSettings->m_nSrchPgDomSel = m_nPrevDomain;
        return;
    }
    m_pSettings->m_nSrchPgDomSel = nData;
    m_nPrevDomain = nData;
    UpdateDomainTip();
    RefreshFieldColor(kComboDomain);
}

// Rebuilds the extension data and the tooltip for the selected domain. Both members are emptied
// first, so without settings no values of an earlier domain remain.
void CDlgFilters::UpdateDomainTip()
{
    m_arrDomainExtIds.clear();
    m_sDomainExtText.clear();
    const int nDomain = m_pSettings ? m_pSettings->m_nSrchPgDomSel : 0;
    if (nDomain >= 0 && m_pSettings) {
        m_sDomainExtText = zu::mainwnd::DomainExtensionText(nDomain, m_pSettings->m_mapDomainExts, m_arrDomainExtIds);
    }
    std::string sTip = zu::mainwnd::DomainTip(m_pDomain->currentText().toStdString(), m_sDomainExtText);
    // The tooltip gets plain "\n" line ends, as in SetPathLook.
    for (std::size_t n = 0; (n = sTip.find("\r\n", n)) != std::string::npos;) {
        sTip.replace(n, 2, "\n");
    }
    m_pDomain->setToolTip(QString::fromStdString(sTip));
}
