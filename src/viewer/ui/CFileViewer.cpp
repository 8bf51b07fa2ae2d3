// The file viewer panel.
#include "viewer/ui/CFileViewer.h"

#include "app/CAppSettings.h"
#include "app/CReg.h"
#include "base/db/MLiteDb.h"
#include "base/index/CFullTextTypes.h"
#include "base/index/CTextCache.h"
#include "base/text/ZuText.h"
#include "base/util/ZuStrings.h"
#include "kit/CTitleImage.h"
#include "kit/KitTheme.h"
#include "viewer/CViewerLoad.h"
#include "viewer/ui/CMarkupEdit.h"
#include "viewer/ui/CMediaPanel.h"
#include "viewer/ui/CPictureView.h"
#include "viewer/ui/CShowMenu.h"
#include "viewer/ui/CViewerActions.h"
#include "viewer/ui/CViewerToolStrip.h"

#include <fmt/format.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>

namespace {

constexpr const char* kViewerKey = "SOFTWARE\\VelbroSoft\\Zu-Finder\\DlgFileViewer";
// Applies both when the stored history is read and when Enter adds a text to it.
constexpr int kFindHistoryMax = 20;

// The loaders the loader combo offers (caption, FtsAppID).
const std::pair<const char*, int> kLoaders[] = {
    {"None", 0},
    {"Text", 100},
    {"Text-HTML", 101},
    {"Binary exe", 400},
    {"Binary doc", 401},
    {"Media", 500},
    {"Any installed filter", 700},
    {"Docx", 800},
    {"Archive: Contained Filenames", 801},
    {"Open Office", 802},
    {"Apple Pages", 803},
    {"7z Archive: Contained Filenames", 804},
    {"Rtf", 805},
    {"PDF", 1000},
    {"Msg", 1010},
    {"Xml", 1020},
    {"Xml keys and tags", 1021},
};

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

std::string LowerAscii(std::string s)
{
    // The lambda takes an unsigned char because tolower is undefined for negative values, which
    // bytes above 0x7F would be where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Folds both sides with the key function that the markup's term table uses, so two terms count as
// equal here when the markup would file them under one case-blind key.
bool EqualNoCase(const std::string& a, const std::string& b)
{
    return CTermMarkup::TermKey(a, false) == CTermMarkup::TermKey(b, false);
}

QString ColourCss(COLORREF cr)
{
    return QString("rgb(%1,%2,%3)").arg(GetRValue(cr)).arg(GetGValue(cr)).arg(GetBValue(cr));
}

} // namespace

// The position in this table is the button index that MarkupTerm, SetTermButton and
// LayoutTermButtons work with: 0 is "Clear", 1 is "Markup" and the terms start at 2. The ids are
// not consecutive, so a button cannot be found by adding to the first id.
const int CFileViewer::kTermButtonIds[kTermButtons] = {1275, 1493, 1276, 1278, 1496, 1280, 1497, 1499, 1501,
                                                       1503, 1282, 1284, 1286, 1288, 1505, 1508, 1291, 1293,
                                                       1510, 1512, 1295, 1299, 1514, 1516, 1300};

// Makes the two helper objects and no controls; those come from OnInitDialog. The entry points
// that touch controls therefore call Create() first.
CFileViewer::CFileViewer(QWidget* pParent)
    : MDialog(pParent), m_pActions(std::make_unique<CViewerActions>(*this)),
      m_pShowMenu(std::make_unique<CShowMenu>(*this))
{
    // A child panel, not a window of its own.
    setWindowFlags(Qt::Widget);
    setObjectName("FileViewer");
    setSizeGripEnabled(false);
}

// The disposer set in BuildContent captures this panel and hands documents to m_loader. Members
// are destroyed before the QWidget base deletes its child controls, so without this reset the edit
// could call into a loader that no longer exists.
CFileViewer::~CFileViewer()
{
    if (m_pEdit != nullptr) {
        m_pEdit->SetDocumentDisposer(nullptr); // the loader goes before the control
    }
}

// Gives the owner's settings when it has set them, else a private set made on first use. Call it
// again each time instead of keeping the reference, since the answer changes once m_pSettings is
// set.
CAppSettings& CFileViewer::S()
{
    if (m_pSettings != nullptr) {
        return *m_pSettings;
    }
    if (!m_pOwnSettings) {
        m_pOwnSettings = std::make_unique<CAppSettings>();
    }
    return *m_pOwnSettings;
}

// Gives the text cache that lies beside the open database, or null when none is open. It is shared
// so that a load under way keeps its cache alive even if another database replaces m_pTextCache
// meanwhile.
std::shared_ptr<CTextCache> CFileViewer::TextCache()
{
    MLiteDb* pDb = m_pDb;
    if (pDb == nullptr || !pDb->IsOpen()) {
        return nullptr;
    }
    const std::string sFile = CTextCache::FileBeside(pDb->GetDbPathFile());
    if (!m_pTextCache || m_pTextCache->File() != sFile) {
        m_pTextCache = std::make_shared<CTextCache>(sFile);
    }
    return m_pTextCache;
}

const CFullTextIndexer& CFileViewer::Indexer() const
{
    return m_ownIndexer;
}

// Ties the posted messages to their handlers. Much of the panel's own work comes this way, for
// example tab changes, finished selections and load notes, so that it runs after the code that
// posted it has gone on.
void CFileViewer::BuildMessageMap(MMessageMap& map)
{
    MDialog::BuildMessageMap(map);
    map.Message(WMU_VIEWER_LOADFULL, &CFileViewer::OnLoadLargeFile)
        .Message(WMU_VIEWER_LOADNOTE, &CFileViewer::OnLoadNote)
        .Message(WMU_VIEWER_FIND_FOCUS, &CFileViewer::OnFindFocus)
        .Message(WMU_VIEWER_SAME_FILE, &CFileViewer::OnSameFile)
        .Message(WMU_VIEWER_SELECTION, &CFileViewer::OnSelectionTerm)
        .Message(WMU_VIEWER_REMARKUP, &CFileViewer::OnReMarkup)
        .Message(WMU_TERM_BUTTON_RCLICK, &CFileViewer::OnTermButtonRClick)
        .Message(WMU_VIEWER_TAB_SELECTED, &CFileViewer::OnTabSelected)
        .Message(WMU_VIEWER_EXPLORE_PATH, &CFileViewer::OnExplorePath)
        .Message(WMU_MEDIA_ENDED, &CFileViewer::OnMediaEnded);
}

// Builds the rows from top to bottom, and the order matters. BuildFindGroup adds to the strip that
// BuildToolbar makes, BuildMediaRow adds a page to the stack that BuildContent makes, and the
// settings below need the edit and the font combo to exist.
bool CFileViewer::OnInitDialog()
{
    auto* pRoot = new QVBoxLayout(this);
    pRoot->setContentsMargins(2, 2, 2, 2);
    pRoot->setSpacing(2);

    BuildToolbar();
    BuildFindGroup();
    pRoot->addWidget(m_pToolStrip);
    BuildTermButtons(pRoot);
    BuildTabStrip(pRoot);
    BuildContent(pRoot);
    BuildMediaRow(pRoot);
    BuildStatusRow(pRoot);

    m_pEdit->InitFontCombo(m_pFontCombo);
    m_pEdit->SetLineNumbers(S().m_nLineNum != 0);
    m_pEdit->SetWordWrap(S().m_nWordWrap != 0);
    m_pEdit->SetPrettyPrint(S().m_nPrettyPrint != 0);
    // The font combo follows FontSize from the start.
    const int nFontIdx = m_pFontCombo->findText(QString("Font %1").arg(S().m_nFontSize));
    // A size that the combo does not offer leaves its present entry selected, and SetFontFromCombo
    // below then applies that one. The three sizes it returns are not needed here.
    if (nFontIdx >= 0) {
        m_pFontCombo->setCurrentIndex(nFontIdx);
    }
    int nPts = 0, nPx = 0, n8 = 0;
    m_pEdit->SetFontFromCombo(nPts, nPx, n8);
    LoadFindHistory();
    m_bStatusBarOn = S().m_bFVShowStatusBar;
    // The forced call skips the line count test, so the row starts in mode 2 whatever the setting
    // is.
    ShowStatusBar(m_bStatusBarOn, true);
    ApplyViewOptions();
    ApplyLoadLimits();
    ApplyTheme();
    UpdateTabStrip();
    // False means not busy, but as no tab exists yet the file actions, the file arrows and the
    // loader combo all come out disabled.
    EnableToolbar(false);
    return true;
}

void CFileViewer::BuildToolbar()
{
    // The toolbar: its groups fold into the "more" menu, least used first, when the panel is narrow.
    m_pToolStrip = new CViewerToolStrip(this);
    m_pToolStrip->setObjectName("ViewerToolbar");
    // The tool lambda below captures pBar by reference. Assigning a new group to pBar therefore
    // sends the buttons made after that into the new group, so the order of these statements is
    // the layout of the toolbar.
    QHBoxLayout* pBar = m_pToolStrip->AddGroup(0);
    auto tool = [&](int nId, QStyle::StandardPixmap nIcon, const char* pszTip, const char* pszName) {
        auto* b = new QToolButton(this);
        b->setIcon(style()->standardIcon(nIcon));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        SetCtrlId(b, nId, pszName);
        AddToolTip(b, pszTip);
        pBar->addWidget(b);
        return b;
    };
    // The order is also an index: EnableToolbar reaches Copy as entry 7, counted from 0 for Show.
    // A button put in before Copy would shift that, and the wrong button would follow
    // m_bTextShown.
    m_arrFileActions = {
        tool(IDC_SHOW, QStyle::SP_FileDialogDetailedView, "Show...", "BtnShow"),
        tool(1178, QStyle::SP_DialogOpenButton, "Open this file using your associated application", "BtnOpen"),
        tool(1524, QStyle::SP_FileDialogInfoView, "Properties for this file", "BtnProperties"),
        tool(1182, QStyle::SP_DirOpenIcon, "Explore this file's folder", "BtnExplore"),
        tool(1180, QStyle::SP_DialogYesButton, "Email", "BtnEmail"),
        tool(1006, QStyle::SP_DialogApplyButton, "Advanced Email", "BtnAdvEmail"),
        tool(1204, QStyle::SP_DriveFDIcon, "Print this file using your associated application", "BtnPrint"),
        tool(1450, QStyle::SP_FileIcon, "Copy", "BtnCopy"),
        tool(1186, QStyle::SP_FileLinkIcon, "Advanced Copy", "BtnAdvCopy"),
        tool(1011, QStyle::SP_DialogSaveButton, "Export To Text Editor", "BtnExport"),
    };
    // Kept in a member of its own because ApplyLoadLimits shows it only at a diagnostic level
    // above 0. It is in the list of file actions as well, so that it is disabled together with
    // them.
    m_pExamine = tool(IDC_EXAMINE, QStyle::SP_FileDialogContentsView, "Examine File Index (Diagnostic)", "BtnExamine");
    m_arrFileActions.push_back(m_pExamine);
    CViewerActions& act = *m_pActions;
    const std::pair<int, std::function<void(QToolButton*)>> arrActions[] = {
        {IDC_SHOW, [this](QToolButton* b) { m_pShowMenu->OnShowMenu(b); }},
        {1178, [&act](QToolButton*) { act.OnOpenFile(); }},
        {1524, [&act](QToolButton*) { act.OnFileProperties(); }},
        {1182, [&act](QToolButton*) { act.OnExploreFile(); }},
        {1180, [&act](QToolButton*) { act.OnEmail(); }},
        {1006, [&act](QToolButton* b) { act.OnAdvancedEmail(b); }},
        {1204, [&act](QToolButton*) { act.OnPrintFile(); }},
        {1450, [&act](QToolButton*) { act.OnCopy(); }},
        {1186, [&act](QToolButton* b) { act.OnAdvancedCopy(b); }},
        {1011, [&act](QToolButton* b) { act.OnExportMenu(b); }},
        {IDC_EXAMINE, [&act](QToolButton*) { act.OnExamineFileIndex(); }},
    };
    for (const auto& [nId, fn] : arrActions) {
        auto* b = GetDlgItemAs<QToolButton>(nId);
        // The function is copied into the connection because arrActions is a local array that is
        // gone when this method returns. The button is passed on so that a menu action can place
        // its menu beside it.
        connect(b, &QToolButton::clicked, this, [b, fn = fn] { fn(b); });
    }
    m_pToolStrip->AddSpacing(6);
    // Group -1 does not fold away, as for "Clear" and "Markup" in the term row, so the match
    // buttons stay in reach on a narrow panel.
    pBar = m_pToolStrip->AddGroup(-1);
    // The entries are used by position: 0 first, 1 previous, 2 next, 3 last. The connections below
    // and the two title images in ApplyTheme rely on that order.
    m_arrNavButtons = {
        tool(IDC_FIRST, QStyle::SP_MediaSkipBackward, "Go to first matching term", "BtnFirstMatch"),
        tool(IDC_PREV, QStyle::SP_ArrowUp, "Go to previous matching term (Ctrl+F3)", "BtnPrevMatch"),
        tool(IDC_NEXT, QStyle::SP_ArrowDown, "Go to next matching term (F3)", "BtnNextMatch"),
        tool(IDC_LAST, QStyle::SP_MediaSkipForward, "Go to last matching term", "BtnLastMatch"),
    };
    connect(m_arrNavButtons[0], &QToolButton::clicked, this, [this] { m_pEdit->GoToFirstMatch(); });
    connect(m_arrNavButtons[1], &QToolButton::clicked, this, [this] { m_pEdit->GoToPrevMatch(); });
    connect(m_arrNavButtons[2], &QToolButton::clicked, this, [this] { m_pEdit->GoToNextMatch(); });
    connect(m_arrNavButtons[3], &QToolButton::clicked, this, [this] { m_pEdit->GoToLastMatch(); });
    m_pToolStrip->AddSpacing(6);
    pBar = m_pToolStrip->AddGroup(2);
    m_arrFileNav = {tool(IDC_PREVFILE, QStyle::SP_ArrowLeft, "Previous File", "BtnPrevFile"),
                    tool(IDC_NEXTFILE, QStyle::SP_ArrowRight, "Next File", "BtnNextFile")};
    // The panel does not know the result list, so it asks the owner to move: wParam 0 for the
    // previous file and 1 for the next. The owner then decides what to show.
    connect(m_arrFileNav[0], &QToolButton::clicked, this,
            [this] { MDialog::PostMessage(m_pNotify, WMU_VIEWER_NEXTFILE, 0, 0); });
    connect(m_arrFileNav[1], &QToolButton::clicked, this,
            [this] { MDialog::PostMessage(m_pNotify, WMU_VIEWER_NEXTFILE, 1, 0); });
    m_pToolStrip->AddSpacing(6);
    pBar = m_pToolStrip->AddGroup(3);

    m_pLoaderCombo = new QComboBox(this);
    SetCtrlId(m_pLoaderCombo, IDC_LOADER, "LoaderCombo");
    // The combo must be filled before its list is measured below, or the width would come from an
    // empty list.
    FillLoaderCombo();
    // As wide as a short loader name; the list opens as wide as the longest.
    m_pLoaderCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_pLoaderCombo->setMinimumContentsLength(10);
    m_pLoaderCombo->view()->setMinimumWidth(m_pLoaderCombo->view()->sizeHintForColumn(0) + 24);
    m_pLoaderCombo->setEnabled(false);
    AddToolTip(m_pLoaderCombo, "The loader that reads this file");
    // The activated signal comes from a choice by the user, not from setCurrentIndex in code.
    // LoadFile sets this combo to the loader it determined, and with currentIndexChanged that
    // would start a second load from within the first.
    connect(m_pLoaderCombo, qOverload<int>(&QComboBox::activated), this, [this](int n) { OnLoaderChanged(n); });
    pBar->addWidget(m_pLoaderCombo);

    m_pFontCombo = new QComboBox(this);
    SetCtrlId(m_pFontCombo, IDC_FONT, "FontCombo");
    // As activated is silent for changes made in code, the Ctrl + wheel handler in eventFilter
    // calls OnFontSizeChanged itself after moving the index.
    connect(m_pFontCombo, qOverload<int>(&QComboBox::activated), this, [this](int) { OnFontSizeChanged(); });
    AddToolTip(m_pFontCombo, "Font size");
    pBar->addWidget(m_pFontCombo);
    pBar = m_pToolStrip->AddGroup(1);

    auto check = [&](int nId, const char* pszCaption, const char* pszTip, const char* pszName, bool bOn) {
        auto* b = new QToolButton(this);
        b->setText(pszCaption);
        b->setCheckable(true);
        // The state is set before the signal is connected. Otherwise a button that starts checked
        // would run OnViewCheck now, which uses m_pEdit before BuildContent has made it and saves
        // the settings for nothing.
        b->setChecked(bOn);
        b->setFocusPolicy(Qt::NoFocus);
        SetCtrlId(b, nId, pszName);
        AddToolTip(b, pszTip);
        connect(b, &QToolButton::toggled, this, [this, nId](bool b) { OnViewCheck(nId, b); });
        pBar->addWidget(b);
        return b;
    };
    m_pLineNum = check(IDC_LINENUM, "#", "Show Line #s", "BtnLineNum", S().m_nLineNum != 0);
    m_pWordWrap = check(IDC_WORDWRAP, "W", "Word Wrap", "BtnWordWrap", S().m_nWordWrap != 0);
    m_pPretty =
        check(IDC_PRETTY, "P", "Pretty Print: Tabs to spaces (TabSize=4)", "BtnPretty", S().m_nPrettyPrint != 0);
    m_pToolStrip->AddSpacing(6);
}

void CFileViewer::BuildFindGroup()
{
    QHBoxLayout* pBar = m_pToolStrip->AddGroup(-1, 1);
    m_pFindCombo = new QComboBox(this);
    m_pFindCombo->setEditable(true);
    // The combo must not add typed text by itself, because OnFindEnter keeps the history: it
    // removes the old copy, puts the text on top and limits the length.
    m_pFindCombo->setInsertPolicy(QComboBox::NoInsert);
    m_pFindCombo->setMinimumWidth(110);
    m_pFindCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_pFindCombo->setMinimumContentsLength(12);
    m_pFindCombo->lineEdit()->setPlaceholderText("Find");
    SetCtrlId(m_pFindCombo, IDC_FIND, "FindCombo");
    // Typing marks the text at once. The signal is textEdited rather than textChanged, so
    // NewBookmark and LoadFindHistory can empty the box without running ApplyFindText.
    connect(m_pFindCombo->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& s) { ApplyFindText(s.toLower().toStdString(), false); });
    connect(m_pFindCombo->lineEdit(), &QLineEdit::returnPressed, this, [this] { OnFindEnter(); });
    // Picking a history entry is not an edit of the line, so textEdited does not report it and it
    // needs a connection of its own.
    connect(m_pFindCombo, qOverload<int>(&QComboBox::activated), this,
            [this](int) { ApplyFindText(m_pFindCombo->currentText().toLower().toStdString(), false); });
    pBar->addWidget(m_pFindCombo, 1);
    m_pFindOptions = new QToolButton(this);
    m_pFindOptions->setText("Options");
    SetCtrlId(m_pFindOptions, IDC_FINDOPTIONS, "BtnFindOptions");
    AddToolTip(m_pFindOptions, "Find options");
    connect(m_pFindOptions, &QToolButton::clicked, this, [this] { ShowFindOptions(); });
    pBar->addWidget(m_pFindOptions);
    m_pNewBookmark = new QToolButton(this);
    m_pNewBookmark->setText("New");
    SetCtrlId(m_pNewBookmark, IDC_NEWBOOKMARK, "BtnNewBookmark");
    AddToolTip(m_pNewBookmark, "Bookmark this keyword, and create a new one.");
    connect(m_pNewBookmark, &QToolButton::clicked, this, [this] { NewBookmark(); });
    pBar->addWidget(m_pNewBookmark);
}

void CFileViewer::BuildTermButtons(QVBoxLayout* pRoot)
{
    // A row that folds its last terms into a "more" menu when they need more room than the panel has
    // ("Clear" and "Markup" stay).
    m_pTermStrip = new CViewerToolStrip(this);
    m_pTermStrip->setObjectName("TermButtonRow");
    m_pTermStrip->MoreButton()->setObjectName("BtnMoreTerms");
    m_pTermStrip->MoreButton()->setToolTip("More terms");
    m_pTermStrip->SetMenuShowsText(true);
    for (int i = 0; i < kTermButtons; ++i) {
        auto* b = new QToolButton(this);
        b->setCheckable(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumWidth(70);
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        SetCtrlId(b, kTermButtonIds[i], fmt::format("TermButton{}", i).c_str());
        AddToolTip(b, "Markup only this term (Right-click to hide)");
        connect(b, &QToolButton::clicked, this, [this, i] { MarkupTerm(i); });
        // The click is posted with the button's index, and OnTermButtonRClick opens the menu
        // later, outside the button's own event. That menu can change the very row the button
        // stands in.
        connect(b, &QToolButton::customContextMenuRequested, this,
                [this, i](const QPoint&) { MDialog::PostMessage(WMU_TERM_BUTTON_RCLICK, i, 0); });
        // Stays hidden until LayoutTermButtons has a label for it.
        b->hide();
        // The number falls from 23 for button 2 to 1 for button 24, so the last terms fold first;
        // the first two get -1 and do not fold.
        m_pTermStrip->AddGroup(i < 2 ? -1 : kTermButtons - i)->addWidget(b);
        m_arrTermButtons.push_back(b);
    }
    m_pTermStrip->AddGroup(-1, 1); // the rest of the row
    pRoot->addWidget(m_pTermStrip);
}

void CFileViewer::BuildTabStrip(QVBoxLayout* pRoot)
{
    m_pTabBar = new QTabBar(this);
    m_pTabBar->setExpanding(false);
    m_pTabBar->setDocumentMode(true);
    SetCtrlId(m_pTabBar, IDC_TABS, "TabStrip");
    // Adding, removing or selecting a tab in code raises this signal too, so such code sets
    // m_bTabSignalsBlocked around the change. The index is not passed on: the handler reads the
    // tab bar's current index when the message arrives.
    connect(m_pTabBar, &QTabBar::currentChanged, this, [this](int) {
        if (!m_bTabSignalsBlocked) {
            MDialog::PostMessage(WMU_VIEWER_TAB_SELECTED, 0, 0);
        }
    });
    m_pTabBar->hide();
    pRoot->addWidget(m_pTabBar);
}

void CFileViewer::BuildContent(QVBoxLayout* pRoot)
{
    m_pStack = new QStackedWidget(this);
    m_pEdit = new CMarkupEdit(this);
    SetCtrlId(m_pEdit, IDC_EDIT, "MarkupEdit");
    // Wheel events over a scroll area reach its viewport, not the control, so eventFilter must
    // watch the viewport to see Ctrl + wheel.
    m_pEdit->viewport()->installEventFilter(this);
    // The last file's document is freed on the loading thread, after any load that waits.
    m_pEdit->SetDocumentDisposer([this](CMarkupEdit::DocumentPtr pDoc) {
        // The shared holder lets the lambda below be copied while there is still one document. The
        // reset inside the lambda is what frees it, and that runs where m_loader runs its work.
        auto pHeld = std::make_shared<CMarkupEdit::DocumentPtr>(std::move(pDoc));
        m_loader.Dispose([pHeld] { pHeld->reset(); });
    });
    connect(m_pEdit, &CMarkupEdit::SelectionDone, this, [this] { MDialog::PostMessage(WMU_VIEWER_SELECTION, 0, 0); });
    connect(m_pEdit, &CMarkupEdit::FindFocus, this, [this] { MDialog::PostMessage(WMU_VIEWER_FIND_FOCUS, 0, 0); });
    connect(m_pEdit, &CMarkupEdit::LinkClicked, this,
            [this](const std::string& sFolder, const std::string& sName, bool bWeb) {
                OnLinkClicked(sFolder, sName, bWeb);
            });
    // The stack shows one page at a time: the text, the picture with its EXIF list, the message,
    // and the video area that BuildMediaRow adds. Code that switches pages also has to keep
    // m_bTextShown right, since Copy and the find controls go by it.
    m_pStack->addWidget(m_pEdit);
    m_pPicturePage = new QWidget(this);
    auto* pPic = new QHBoxLayout(m_pPicturePage);
    pPic->setContentsMargins(0, 0, 0, 0);
    m_pPicture = new CPictureView(m_pPicturePage);
    SetCtrlId(m_pPicture, IDC_PICTURE, "PictureView");
    pPic->addWidget(m_pPicture, 1);
    m_pExifList = new QTreeWidget(m_pPicturePage);
    SetCtrlId(m_pExifList, IDC_EXIF, "ExifList");
    m_pExifList->setColumnCount(2);
    m_pExifList->setHeaderLabels({"EXIF Entry", "Value"});
    m_pExifList->setRootIsDecorated(false);
    m_pExifList->setFixedWidth(300);
    m_pExifList->header()->resizeSection(0, 119);
    m_pExifList->hide();
    pPic->addWidget(m_pExifList);
    m_pStack->addWidget(m_pPicturePage);
    // This first text is set on the label alone. m_sMessage stays empty, so ShowsMessage does not
    // take it for a message about a file.
    m_pMessage = new QLabel("No File Viewer", this);
    m_pMessage->setAlignment(Qt::AlignCenter);
    m_pMessage->setWordWrap(true);
    m_pMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SetCtrlId(m_pMessage, IDC_MESSAGE, "MessageStatic");
    m_pStack->addWidget(m_pMessage);
    m_pStack->setCurrentWidget(m_pMessage);
    pRoot->addWidget(m_pStack, 1);
}

void CFileViewer::BuildMediaRow(QVBoxLayout* pRoot)
{
    m_pMedia = new CMediaPanel(*this);
    m_pStack->addWidget(m_pMedia->VideoArea());
    pRoot->addWidget(m_pMedia->Row());
}

void CFileViewer::BuildStatusRow(QVBoxLayout* pRoot)
{
    m_pStatusRow = new QWidget(this);
    m_pStatusRow->setAutoFillBackground(true);
    auto* pStatus = new QHBoxLayout(m_pStatusRow);
    pStatus->setContentsMargins(4, 1, 4, 1);
    m_pStatus = new QLabel(m_pStatusRow);
    SetCtrlId(m_pStatus, IDC_STATUS, "StatusLine");
    m_pStatus->setCursor(Qt::PointingHandCursor);
    // A label has no clicked signal; eventFilter catches the mouse release and asks for the entire
    // file.
    m_pStatus->installEventFilter(this);
    m_pPath = new QLabel(m_pStatusRow);
    SetCtrlId(m_pPath, IDC_PATH, "PathLine");
    m_pPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pPath->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pPath, &QLabel::customContextMenuRequested, this, [this](const QPoint& pt) {
        QMenu menu(this);
        // The choice is posted, so the folder is opened after the menu and its exec call are done.
        menu.addAction("Explore", this, [this] { MDialog::PostMessage(WMU_VIEWER_EXPLORE_PATH, 0, 0); });
        menu.exec(m_pPath->mapToGlobal(pt));
    });
    pStatus->addWidget(m_pStatus, 1);
    pStatus->addWidget(m_pPath, 1);
    pRoot->addWidget(m_pStatusRow);
}

void CFileViewer::FillLoaderCombo()
{
    // The loaders of the index (table FtsApp through its export file), each caption cut at its first '|';
    // without an index the built-in list.
    std::map<int, std::string> mapLoaders;
    if (m_pDb != nullptr) {
        CMapStrToInt map;
        // The export file may not be there yet. The first try failing makes the database write its
        // files, and the second try reads the result; if that fails as well, the map stays empty
        // and the built-in list is used.
        if (!m_pDb->ImportToMap("FtsApp.dat", map, false)) {
            m_pDb->ExportDatFiles();
            m_pDb->ImportToMap("FtsApp.dat", map, true);
        }
        // Turning the map round sorts the combo by loader id instead of by caption. Of several
        // captions with one id, the last one read is kept. A caption without '|' is taken whole,
        // since find then returns npos.
        for (const auto& [sCaption, nId] : map) {
            mapLoaders[nId] = zu::Trim(sCaption.substr(0, sCaption.find('|')));
        }
    }
    if (mapLoaders.empty()) {
        for (const auto& [psz, nId] : kLoaders) {
            mapLoaders[nId] = psz;
        }
    }
    m_pLoaderCombo->clear();
    for (const auto& [nId, sCaption] : mapLoaders) {
        // The id travels as the item's data. LoadFile finds the entry by it and OnLoaderChanged
        // reads it back, so neither depends on the position or the caption.
        m_pLoaderCombo->addItem(Q(sCaption), nId);
    }
}

void CFileViewer::Bind()
{
    Create();
    ReloadFileTypes();
    int nPts = 0, nPx = 0, n8 = 0;
    m_pEdit->SetFontFromCombo(nPts, nPx, n8);
    ApplyLoadLimits();
}

// Reads the file types again into the panel's own indexer, which LoadFile asks for a name's
// extension and loader. When Init fails the buffering is skipped.
void CFileViewer::ReloadFileTypes()
{
    if (m_ownIndexer.Init(m_pDb, nullptr)) {
        m_ownIndexer.BufferFileTypes(true);
    }
}

void CFileViewer::ApplyLoadLimits()
{
    // Null until BuildToolbar has run, so a call that comes earlier does nothing.
    if (m_pExamine != nullptr) {
        m_pExamine->setVisible(S().m_nShowSearchDiag > 0);
    }
}

void CFileViewer::ApplyViewOptions()
{
    Create();
    m_pLoaderCombo->setVisible(S().m_bFVShowViewerSel);
    // Compared with the last applied setting, not with what is visible. A row that
    // ShowStatusMessage brought up for a message is therefore not hidden by an unrelated change of
    // options.
    if (S().m_bFVShowStatusBar != m_bStatusBarOn) {
        m_bStatusBarOn = S().m_bFVShowStatusBar;
        ShowStatusBar(m_bStatusBarOn, false);
    }
}

void CFileViewer::ShowStatusBar(bool bShow, bool bForce)
{
    Create();
    // Mode 0 or 1 records a hide or show made while a text of more than 10,000 lines is loaded.
    // Clear looks for these two values, hides the row and returns to mode 2, the state for all
    // other cases.
    const bool bExplicit = !bForce && m_pEdit->LineCount() > 10000;
    if (!bExplicit) {
        m_nStatusBarMode = 2;
    } else {
        m_nStatusBarMode = bShow ? 1 : 0;
    }
    m_pStatusRow->setVisible(bShow);
}

bool CFileViewer::IsAVFileExt(const std::string& sExt)
{
    return CFullTextTypes::IsMediaFileExt(sExt);
}

// ---- Status and path lines -----------------------------------------------------------------------

void CFileViewer::SetStatus(const std::string& sText)
{
    m_pStatus->setText(Q(sText));
}

void CFileViewer::SetStatusLabel(const std::string& sText)
{
    Create();
    SetStatus(sText);
}

// The page alone is not enough: the start text and the title of a playing audio file use the same
// label while m_sMessage is empty. Both conditions together mean that there is a real message.
bool CFileViewer::ShowsMessage() const
{
    return m_pStack != nullptr && m_pStack->currentWidget() == m_pMessage && !m_sMessage.empty();
}

std::string CFileViewer::StatusText() const
{
    return m_pStatus ? m_pStatus->text().toStdString() : std::string();
}

std::string CFileViewer::PathText() const
{
    // The trim takes off the four blanks that LoadFile puts after the path.
    return m_pPath ? zu::Trim(m_pPath->text().toStdString()) : std::string();
}

std::string CFileViewer::MessageText() const
{
    return m_pMessage ? m_pMessage->text().toStdString() : std::string();
}

void CFileViewer::ApplyStatusColours()
{
    const bool bDark = S().m_bDarkTheme;
    // One palette goes to the row and to both labels, so that text and background change together.
    // The highlight has the same two colours in the dark and the light theme.
    QPalette pal = m_pStatusRow->palette();
    const QColor crBack = m_bStatusHighlighted ? QColor(255, 215, 0)
                          : bDark              ? QColor(29, 36, 37)
                                               : QColor(228, 234, 238);
    const QColor crText = m_bStatusHighlighted ? QColor(0, 0, 0) : bDark ? QColor(160, 166, 176) : QColor(70, 74, 80);
    pal.setColor(QPalette::Window, crBack);
    pal.setColor(QPalette::WindowText, crText);
    m_pStatusRow->setPalette(pal);
    m_pStatus->setPalette(pal);
    m_pPath->setPalette(pal);
}

// Takes back the highlight but not the text. Callers that want the earlier status back must set it
// themselves, as OnTimer does with m_sSavedStatus.
void CFileViewer::RestoreStatusColors()
{
    m_bStatusHighlighted = false;
    ApplyStatusColours();
}

void CFileViewer::ShowStatusMessage(const std::string& sText, bool bTimed)
{
    m_bStatusHighlighted = true;
    ApplyStatusColours();
    // The present text is kept so that OnTimer can put it back, so this must come before SetStatus
    // writes the message over it.
    m_sSavedStatus = StatusText();
    SetStatus(sText);
    // A message must be seen even when the status row is switched off. Mode 2 tells Clear that
    // there is no recorded choice to undo; m_bStatusBarOn keeps the user's setting.
    if (!m_pStatusRow->isVisible()) {
        m_nStatusBarMode = 2;
        m_pStatusRow->show();
    }
    // A timed message goes after 4 seconds, and a timer that already runs is not started again. An
    // untimed one, such as a load note, stays until something else resets the status.
    if (bTimed && !IsTimerSet(kTimerStatusMsg)) {
        SetTimer(kTimerStatusMsg, 4000);
    }
}

void CFileViewer::OnTimer(int nIdEvent)
{
    if (nIdEvent == kTimerStatusMsg) {
        // Killing the timer first makes it fire once per message; it would repeat otherwise.
        KillTimer(kTimerStatusMsg);
        RestoreStatusColors();
        SetStatus(m_sSavedStatus);
    }
}

// Writes, for example, "12 Lines, 1 Match", or just "12 Lines" without matches. The match count
// comes from the control, so call this after the markup has been applied, or the old count is
// shown.
void CFileViewer::UpdateStatusLine()
{
    const int nMatches = m_pEdit->MatchCount();
    std::string sMatch;
    if (nMatches > 0) {
        sMatch = ", " + zu::GroupThousands(nMatches) + (nMatches == 1 ? " Match" : " Matches");
    }
    const int nLines = m_pEdit->LineCount();
    SetStatus(zu::GroupThousands(nLines) + (nLines == 1 ? " Line" : " Lines") + sMatch);
}

// ---- Loading -------------------------------------------------------------------------------------

void CFileViewer::ShowFile(int nFileId, const std::string& sFolder, const std::string& sName, int /*nIgnored*/,
                           int nLineHint, bool bNewTab)
{
    Create();
    // Linux names are case-sensitive: "Notes.txt" beside "notes.txt" is another file.
    if (m_pCurTab != nullptr && m_pCurTab->name == sName && m_pCurTab->folder == sFolder) {
        return; // the same file: caret and markup stay
    }
    // A message timer left over from the last file would fire later and write that file's saved
    // status over the new one.
    if (IsTimerSet(kTimerStatusMsg)) {
        KillTimer(kTimerStatusMsg);
        RestoreStatusColors();
    }
    OpenInTab(bNewTab ? 1 : 0, nFileId, sFolder, sName, 0, nullptr, false, nLineHint, nullptr);
    UpdateTabStrip();
    EnableToolbar(false);
}

void CFileViewer::OpenInTab(int nMode, int nFileId, const std::string& sFolder, const std::string& sName,
                            int nForcedLoader, CViewerTab* pExisting, bool bReuse, int nLineHint,
                            const std::string* pText)
{
    // Modes 0 and 2 keep the first tab alone. A new tab in mode 1 closes the tabs to the right of
    // the current one, as a browser drops its forward pages. Showing an existing tab closes none
    // and saves the tab being left.
    if (nMode == 0 || nMode == 2) {
        CloseTabsFrom(1);
    } else if (m_nLastTab >= 0 && pExisting != nullptr) {
        // By now the tab bar may already stand on the new tab, while the control still holds the
        // text and selection of the one before. That is why m_nLastTab is used and not the current
        // index.
        SaveTabState(m_nLastTab);
    } else if (pExisting == nullptr) {
        CloseTabsFrom(m_pTabBar->currentIndex() + 1);
    }
    const int nCount = TabCount();
    const int nSelected = m_pTabBar->currentIndex();
    CViewerTab* pRec = nullptr;
    int nSlot = -1;
    std::unique_ptr<CViewerTab> pNew;
    if (pExisting != nullptr) {
        nSlot = nSelected >= 0 ? nSelected : nCount - 1;
        pRec = pExisting;
        // The state comes back from the record, so that a tab that was cut short can still be
        // loaded in full after a switch.
        m_nLoadState = pExisting->loadState;
    } else if (nCount == 1 && nMode != 1) {
        // The first tab's record is reused at the same address. A pointer to it thus cannot tell
        // the old file from the new one; the load generation has to.
        pRec = m_arrTabs[0].get();
        *pRec = CViewerTab();
        pRec->fileId = nFileId;
        pRec->lineHint = nLineHint;
        pRec->folder = sFolder;
        pRec->name = sName;
        zu::viewer::CollapseParentRefs(pRec->folder);
        nSlot = 0;
    } else {
        pNew = std::make_unique<CViewerTab>();
        pNew->fileId = nFileId;
        pNew->lineHint = nLineHint;
        if (nMode == 1 && nSelected >= 0) {
            // Must happen before LoadFile, which empties the control that the text and the
            // selection are taken from.
            SaveTabState(nSelected);
        }
        pNew->folder = sFolder;
        pNew->name = sName;
        if (pText != nullptr) {
            // Generated text has no path of its own to tidy, so its folder is kept as given.
            pNew->isTextTab = true;
        } else {
            zu::viewer::CollapseParentRefs(pNew->folder);
        }
        // pRec stays valid when pNew is moved into m_arrTabs below, since moving a unique_ptr does
        // not move the object. The load job compares this same pointer at its end.
        pRec = pNew.get();
    }
    if (pExisting == nullptr) {
        m_nLoadState = 0;
    }
    // A note message may still be waiting from the last file. OnLoadNote finds the text empty and
    // then shows nothing.
    m_sLoadNote.clear();
    if (m_bStatusHighlighted) {
        RestoreStatusColors();
    }
    const auto t0 = std::chrono::steady_clock::now();
    // True can also mean that a load has just been started. Its end arrives through the event
    // queue, so FinishLoadJob runs after the code below has set m_pCurTab, and it sets
    // m_bLastLoadOk anew.
    m_bLastLoadOk = LoadFile(nMode, nForcedLoader, pRec, pExisting, bReuse, pText);

    m_bTabSignalsBlocked = true;
    if (pExisting != nullptr) {
        m_pCurTab = pExisting;
        // A text tab keeps the loader in its record, whatever loader was used to show it this
        // time.
        if (!pExisting->isTextTab) {
            pExisting->loader = m_nLoader;
        }
    } else {
        pRec->loader = m_nLoader;
        // An end of 0 means there is nothing to go back to: the selection is restored for an end
        // above 0 only.
        pRec->selStart = pRec->selEnd = 0;
        if (nSlot >= 0) {
            m_pTabBar->setTabText(nSlot, Q(pRec->name));
            m_pTabBar->setCurrentIndex(nSlot);
        } else {
            m_arrTabs.push_back(std::move(pNew));
            m_pTabBar->addTab(Q(pRec->name));
            m_pTabBar->setCurrentIndex(TabCount() - 1);
        }
        m_pCurTab = pRec;
    }
    m_bTabSignalsBlocked = false;
    // CloseTabsFrom may have set this to -1. It is set again once the tab bar is final, so that
    // the next switch saves the right record.
    m_nLastTab = m_pTabBar->currentIndex();
    if (Loading()) {
        // The load's end writes the status.
    } else if (!m_bLastLoadOk) {
        SetStatus("File Not Loaded");
    } else if (S().m_nShowSearchDiag > 0) {
        const double dSec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        SetStatus(StatusText() + fmt::format(" (Loaded in {:.3f})", dSec));
    }
    ApplyStatusColours();
}

// A file read on the loading thread: what it needs (copied, so that the thread touches nothing of the
// panel) and what it made.
struct CFileViewer::CLoadJob
{
    // A text of this many units or more has its matches found on a thread of their own.
    static constexpr std::size_t kFindAsideUnits = 256 * 1024;

    // The value of m_nLoadGen at the start. FinishLoadJob drops the job when this no longer equals
    // m_nLoadingGen.
    uint64_t nGen = 0;
    CViewerTab* pTab = nullptr; // compared only, never followed, off the UI thread
    int nMode = 0;
    int nLoader = 0;
    std::string sPath;
    int64_t nFirstLoadBytes = 0;
    bool bPicture = false; // a picture and its EXIF list, not a text
    bool bShowExif = false;
    bool bGivenText = false; // a text in memory (a text tab's, a tab's kept text), not a file's
    std::string sGivenText;
    int nGivenLoadState = 0;
    const std::atomic<bool>* pCancel = nullptr; // the loader's: set once this job is out of date
    int nGivenEncoding = 0;
    bool bEntire = false;
    std::shared_ptr<CTextCache> pTextCache; // the index's kept texts (none: extract)
    bool bAfterEntire = false;              // "load entire file": its status steps follow the load
    bool bHasTerms = false;
    CStringArray arrTerms;
    CStringArray arrWordTerms; // the search's terms: they mark whole words
    bool bWholeWord = false;
    CTermMarkup markup;                   // a copy of the control's term table; gets the text and its matches
    CMarkupEdit::CDocumentStyle docStyle; // the control's font and text options, for its document
    QThread* pUiThread = nullptr;         // where the document goes when it is built
    std::chrono::steady_clock::time_point t0;

    // Made on the loading thread.
    bool bMissing = false;
    // These results are written before the job's end is posted and read after it arrives, so they
    // need no lock. Until then the UI thread must not look at them.
    CViewerLoadResult load;
    std::unordered_map<std::string, CFullTextIndexer::WordEntry> mapWords;
    bool bWordsKnown = false;
    CMapStrToInt mapTermModes;
    CMarkupEdit::CPreparedText text;
    QImage image;            // the picture, null when it could not be read
    std::string sImageError; // the image reader's message then
    ExifSummary exif;
    std::vector<std::pair<std::string, std::string>> arrExifRows; // empty without EXIF fields

    // Takes one of three ways: a text already in memory is just prepared, a picture is decoded
    // with its EXIF list, and any other file is read by its loader and then prepared. It reports
    // through the result fields and touches no control.
    void Run()
    {
        if (bGivenText) {
            load.sText = std::move(sGivenText);
            load.nLoadState = nGivenLoadState;
            load.nEncoding = nGivenEncoding;
            // A text in memory cannot fail to load. Without this status, Prepare and FinishLoadJob
            // would depend on whatever the result object starts with.
            load.status = zu::Status::Success();
            Prepare();
            return;
        }
        std::error_code ec;
        // The overload with an error code does not throw; a path that cannot be examined counts as
        // missing too.
        if (!std::filesystem::exists(sPath, ec)) {
            bMissing = true;
            return;
        }
        if (bPicture) {
            CExifReader reader(exif);
            // The EXIF fields are read only when the setting asks for them. If there are none the
            // row list stays empty, and ShowPicture then hides the list.
            if (bShowExif && reader.ReadJpegFile(sPath)) {
                arrExifRows = CExifReader::FillList(exif);
            }
            image = CPictureView::ReadPicture(sPath, sImageError);
            return;
        }
        CViewerLoadLimits limits;
        limits.pCancel = pCancel;
        // The raw cache pointer is good for the whole call because the job holds a shared
        // reference to the cache.
        load = zu::viewer::LoadViewerText(nLoader, sPath, nFirstLoadBytes, bEntire, pTextCache.get(), limits);
        Prepare();
    }

    // The text made ready for the control: its words, its terms' modes, its document and its matches.
    void Prepare()
    {
        // Splitting the whole text into words costs time, so it is done only when a wildcard needs
        // them: "sp?n" does, "spin*" does not.
        if (bHasTerms && CViewerTermList::NeedsWordMap(arrTerms)) {
            CFullTextIndexer::Tokenize(load.sText, mapWords);
            bWordsKnown = true;
        }
        if (bHasTerms) {
            // Null says that the words are unknown, which differs from an empty map. With null the
            // plain terms are kept; with an empty map beside a wildcard they would all be dropped.
            CViewerTermList::BuildTermModes(arrTerms, bWordsKnown ? &mapWords : nullptr, bWholeWord, mapTermModes,
                                            &arrWordTerms);
        }
        if (load.status.Ok()) {
            // The display text moves on to the markup in the next step, and what else PrepareText
            // produced stays in text for BuildDocument. The matches must be searched in this
            // prepared text, since their positions refer to what the control shows.
            text = CMarkupEdit::PrepareText(load.sText);
            markup.SetText(std::move(text.sText));
            markup.termModes = mapTermModes;
            // The matches are found beside the document's build (each takes tens of milliseconds for a
            // manual of some megabytes); the markup and the document share nothing.
            std::future<void> found;
            // From 262,144 units on, a thread of its own is worth its start. Shorter texts, and
            // texts without any term modes, are handled in line.
            if (!markup.termModes.empty() && markup.Text().size() >= kFindAsideUnits) {
                found = std::async(std::launch::async, [this] { markup.FindOccurrences(false); });
            } else {
                markup.FindOccurrences(false);
            }
            CMarkupEdit::BuildDocument(text, docStyle, pUiThread);
            // Waits for the matches, because the job must be complete when it is posted back. An
            // exception from the search comes out of get() here and reaches the catch in
            // StartLoadJob.
            if (found.valid()) {
                found.get();
            }
        }
    }
};

// Picks the loader and either starts a job on the loading thread or shows the result at once. True
// means shown or under way, so callers ask Loading() to tell the two apart; false means that a
// message is on show or there was no tab.
bool CFileViewer::LoadFile(int nMode, int nForcedLoader, CViewerTab* pTab, CViewerTab* pExisting, bool bReuse,
                           const std::string* pText)
{
    (void)bReuse;
    // Generation 0 makes FinishLoadJob turn away a result that is already queued, while
    // CancelRunning stops one still being read. Both are needed, as a job can finish between the
    // two.
    m_nLoadingGen = 0; // whatever is on its way is out of date now
    m_loader.CancelRunning();
    ++m_nLoadGen;
    SetStatus("");
    if (pTab == nullptr) {
        return false;
    }
    m_pPicture->Close();
    m_pExifList->hide();
    const std::string sPath = zu::viewer::CurrentFilePath(*pTab);
    SetStatus("Loading...");
    // The label gets trailing blanks but the tooltip the bare path, because ShowMedia takes the
    // file to open from the tooltip.
    m_pPath->setText(Q(sPath + "    "));
    m_pPath->setToolTip(Q(sPath));

    std::string sExt;
    int nLoader = Indexer().GetExt_DetermineLoader(pTab->name, sExt);
    sExt = LowerAscii(sExt);
    if (nForcedLoader != 0) {
        // Zero already means that no loader is forced, so a chosen "None" has to arrive as a
        // negative number.
        nLoader = nForcedLoader < 0 ? zu::viewer::kLoaderNone : nForcedLoader; // -1: "None" was chosen
    } else if (pTab->isTextTab) {
        nLoader = zu::viewer::kLoaderText;
        m_pLoaderCombo->setCurrentIndex(m_pLoaderCombo->findData(nLoader));
    }
    // A file's text is read on the loading thread, unless the tab shows its kept text again.
    const bool bFileText = pText == nullptr && !pTab->isTextTab;
    // A kept text is used when an existing tab is shown again in mode 1. "Load entire file" and a
    // change of loader pass no existing tab, and so they read the file afresh.
    const bool bKeptText = pExisting != nullptr && nMode == 1 && !pExisting->savedText.empty();
    const bool bReadText = nLoader != zu::viewer::kLoaderNone && nLoader != zu::viewer::kLoaderMedia;
    // A picture is read and decoded on the loading thread too, its EXIF fields with it.
    const bool bPicture = bFileText && nLoader == zu::viewer::kLoaderMedia && !IsAVFileExt(sExt);
    // The job tests for a missing file itself. This test covers the cases where no job reads the
    // file: audio and video, the "None" loader, and a tab that shows its kept text.
    if (bFileText && !bPicture && !(bReadText && !bKeptText)) {
        std::error_code ec;
        if (!std::filesystem::exists(sPath, ec)) {
            ShowMessage(fmt::format("Cannot find: [{}], please reindex.", sPath));
            m_nLoader = 0;
            LayoutTermButtons(nullptr);
            return false;
        }
    }
    if (nForcedLoader == 0 && !pTab->isTextTab) {
        // A loader that the combo does not list gives -1 from findData, and the first entry is
        // selected instead.
        m_pLoaderCombo->setCurrentIndex(std::max(0, m_pLoaderCombo->findData(nLoader)));
    }
    // Set before TermsForButtons is called below, which decides by m_nLoader whether terms apply
    // at all.
    m_nLoader = nLoader;
    m_sExt = sExt;
    m_pEdit->ClearMatches();
    m_mapTermModes.clear();
    m_sMessage.clear();
    m_bLoadFailed = false;

    CStringArray arrTerms;
    const bool bHasTerms = TermsForButtons(pTab, arrTerms);
    if (bPicture) {
        auto pJob = std::make_shared<CLoadJob>();
        pJob->pTab = pTab;
        pJob->nMode = nMode;
        pJob->nLoader = nLoader;
        pJob->sPath = sPath;
        pJob->bPicture = true;
        pJob->bShowExif = S().m_bFVShowExif;
        // The request for the entire file holds for one load. It is dropped here so that it cannot
        // leak into the next text.
        m_bLoadEntireNext = false;
        m_pExifList->clear();
        pJob->t0 = std::chrono::steady_clock::now();
        StartLoadJob(pJob);
        return true;
    }
    // A text in memory (the text tab's, or the tab's kept text when the tab is shown again) is prepared
    // and marked on the loading thread as a file's text is; a file's text is read there first.
    const bool bGivenText =
        pText != nullptr || (pExisting != nullptr && nMode == 1 && (bKeptText || pExisting->isTextTab));
    if (bReadText) {
        auto pJob = std::make_shared<CLoadJob>();
        pJob->pTab = pTab;
        pJob->nMode = nMode;
        pJob->nLoader = nLoader;
        pJob->sPath = sPath;
        if (bGivenText) {
            if (pText != nullptr) {
                pTab->isTextTab = true;
                // The record keeps the text from the start. ShowTextTab may go back to another tab
                // before this job ends, and the text must be there when the tab is opened later.
                pTab->savedText = *pText;
                pTab->loadState = zu::viewer::kLoadEntire;
            }
            pJob->bGivenText = true;
            pJob->sGivenText = pTab->savedText;
            pJob->nGivenLoadState = pTab->loadState;
            pJob->nGivenEncoding = pTab->encoding;
        } else {
            // The first load reads up to this limit, so that a huge file shows something soon; the
            // status line then offers the rest.
            pJob->nFirstLoadBytes = S().m_nFVInitMaxFileSize;
            pJob->pTextCache = TextCache();
            pJob->bEntire = m_bLoadEntireNext; // only "load entire file" asks for it
            // Both fields take the flag before it is cleared: bEntire changes how the file is
            // read, and bAfterEntire which status steps follow.
            pJob->bAfterEntire = m_bLoadEntireNext;
            m_bLoadEntireNext = false;
        }
        pJob->bHasTerms = bHasTerms;
        pJob->arrTerms = arrTerms;
        pJob->arrWordTerms = m_terms.searchTerms;
        // Options and terms are copied into the job now. A change made while it runs does not
        // reach it.
        pJob->bWholeWord = m_pEdit->markup.wholeWord;
        m_pEdit->SetDisplayText("");    // nothing of the last text while this one is made ready
        pJob->markup = m_pEdit->markup; // the term table and the colours, without a text
        pJob->docStyle = m_pEdit->DocumentStyle();
        pJob->pUiThread = thread();
        pJob->t0 = std::chrono::steady_clock::now();
        StartLoadJob(pJob);
        return true;
    }
    // Two cases come here without a job: audio or video, which ShowLoadedText hands to ShowMedia,
    // and the "None" loader, which ends with the message "No Viewer Available.".
    m_mapWords.clear();
    m_bWordsKnown = false;
    return ShowLoadedText(false, bHasTerms, arrTerms, std::string(), nullptr);
}

void CFileViewer::StartLoadJob(const std::shared_ptr<CLoadJob>& pJob)
{
    // Marks this job as the one being waited for. Loading() and the test at the start of
    // FinishLoadJob go by this number.
    pJob->nGen = m_nLoadGen;
    m_nLoadingGen = m_nLoadGen;
    pJob->pCancel = m_loader.RunningCancel();
    // The lambda holds the job by shared pointer, and so does the call posted at its end. The job
    // therefore lives until its result has been taken or dropped, even when a newer load has
    // replaced it.
    m_loader.Start([this, pJob] {
        try {
            pJob->Run();
        } catch (const std::exception& e) {
            // A half-filled result is thrown away first, so that the failure is not shown with a
            // part of the text or a wrong load state.
            pJob->load = CViewerLoadResult();
            pJob->load.status = zu::Status::IoError(std::string("The file could not be read: ") + e.what());
        }
        // Dropped by Qt when the panel is gone before it runs.
        QMetaObject::invokeMethod(
            this, [this, pJob] { FinishLoadJob(pJob); }, Qt::QueuedConnection);
    });
}

// Runs on the UI thread when a job is done. It moves the results into the tab and the panel, shows
// them, restores the selection and writes the status, in that order, since each step uses what the
// one before has set.
void CFileViewer::FinishLoadJob(const std::shared_ptr<CLoadJob>& pJob)
{
    if (pJob->nGen != m_nLoadingGen || m_nLoadingGen == 0) {
        return; // another file, tab or load was asked for since
    }
    // Cleared before anything is shown, so that Loading() is false for the calls below.
    m_nLoadingGen = 0;
    CViewerTab* pTab = m_pCurTab;
    // The tab was closed or changed without a newer load. The waiting is over all the same, so
    // LoadDone is still sent.
    if (pTab == nullptr || pTab != pJob->pTab) {
        emit LoadDone();
        return;
    }
    if (pJob->bMissing) {
        ShowMessage(fmt::format("Cannot find: [{}], please reindex.", pJob->sPath));
        m_nLoader = 0;
        LayoutTermButtons(nullptr);
        m_bLastLoadOk = false;
        SetStatus("File Not Loaded");
        ApplyStatusColours();
        UpdateTabStrip();
        EnableToolbar(m_bBusy);
        emit LoadDone();
        return;
    }
    CViewerLoadResult& r = pJob->load;
    m_sMessage = r.status.Ok() ? std::string() : r.status.sMessage;
    m_nLoadState = r.nLoadState;
    m_sLoadNote = r.sNote;
    pTab->loadState = r.nLoadState;
    pTab->encoding = r.nEncoding;
    // Every fresh read replaces the tab's cached text, so switching back to the tab shows what was read
    // last (the entire file, or the text of another loader), never an older capped text.
    if (!pJob->bGivenText) {
        pTab->savedText = std::move(r.sText); // a manual's text is megabytes: moved, not copied here
    }
    // For a file the job's string has just been moved from and is no longer the text, so the
    // reference must go to the tab's copy. A given text is still in the job.
    const std::string& sText = pJob->bGivenText ? r.sText : pTab->savedText;
    m_mapWords = std::move(pJob->mapWords);
    m_bWordsKnown = pJob->bWordsKnown;
    m_mapTermModes = std::move(pJob->mapTermModes);
    const bool bOk = m_sMessage.empty();
    m_bLastLoadOk = ShowLoadedText(bOk, pJob->bHasTerms, pJob->arrTerms, sText, pJob.get());
    // m_nRestoreSelGen is set by ActivateTab for this one load. A fresh load of the same tab, for
    // example with another loader, has another number and starts without the old selection.
    if (m_bLastLoadOk && pJob->nGen == m_nRestoreSelGen && pTab->selStart >= 0 && pTab->selEnd > 0) {
        m_pEdit->ScrollTo_SetPos(pTab->selStart, pTab->selEnd); // a tab shown again: where it was left
    }
    if (!m_bLastLoadOk) {
        SetStatus("File Not Loaded");
    } else if (pJob->bAfterEntire) {
        AfterEntireLoad(pJob->t0);
    } else if (S().m_nShowSearchDiag > 0) {
        const double dSec = std::chrono::duration<double>(std::chrono::steady_clock::now() - pJob->t0).count();
        SetStatus(StatusText() + fmt::format(" (Loaded in {:.3f})", dSec));
    }
    ApplyStatusColours();
    UpdateTabStrip();
    // Passes the stored state on rather than false, since a finished load must not end a busy
    // state that something else set. AfterEntireLoad has already ended its own.
    EnableToolbar(m_bBusy);
    emit LoadDone();
}

// Puts the loaded result on the right page of the stack and brings the term buttons and the media
// controls in line with it. It serves the end of a job as well as the direct path of LoadFile,
// where pJob is null.
bool CFileViewer::ShowLoadedText(bool bOk, bool bHasTerms, const CStringArray& arrTerms, const std::string& sText,
                                 CLoadJob* pJob)
{
    const int nLoader = m_nLoader;
    bool bShown = false;
    // Media comes in without a text, and the two binary loaders show the edit even when the read
    // reported a failure. For other loaders a failure goes on to the message page.
    if (bOk || nLoader == zu::viewer::kLoaderMedia || nLoader == zu::viewer::kLoaderBinaryExe ||
        nLoader == zu::viewer::kLoaderBinaryDoc) {
        if (nLoader == zu::viewer::kLoaderMedia) {
            m_bTextShown = false;
            if (pJob != nullptr && pJob->bPicture) {
                bShown = ShowPicture(*pJob);
            } else if (IsAVFileExt(m_sExt)) {
                bShown = ShowMedia();
            }
        } else {
            if (pJob != nullptr && bOk) {
                // The prepared path takes over the document and the matches that the loading
                // thread made. ApplyFoundMarkup below belongs to it and does not search again; the
                // other path needs the full ApplyMarkup.
                m_pEdit->SetPreparedText(std::move(pJob->text), &pJob->markup);
            } else {
                m_pEdit->SetDisplayText(sText);
            }
            m_pEdit->markup.termModes = m_mapTermModes;
            if (!m_sLoadNote.empty()) { // a partial load, or what a reader read before it gave up
                // Posted rather than shown here, because UpdateStatusLine and the end of the load
                // still write to the status line and would cover the note.
                MDialog::PostMessage(WMU_VIEWER_LOADNOTE, 0, 0);
            }
            if (pJob != nullptr && bOk) {
                m_pEdit->ApplyFoundMarkup(true);
            } else {
                m_pEdit->ApplyMarkup(true);
            }
            m_pStack->setCurrentWidget(m_pEdit);
            m_bTextShown = true;
            bShown = true;
            UpdateStatusLine();
        }
    }
    // Comes after the markup, since the labels take their counts and colours from it.
    LayoutTermButtons(bHasTerms ? &arrTerms : nullptr);
    if (bOk) {
        // Only the term buttons, from index 2 on, are looked at. If one was pressed before the
        // load, the new text is marked for that term alone too.
        for (int i = 2; i < kTermButtons; ++i) {
            if (m_arrTermButtons[i]->isChecked() && !m_arrTermButtons[i]->isHidden()) {
                MarkupTerm(i);
            }
        }
    }
    if (bShown) {
        // The player is left running only when the new content is itself audio or video. A text or
        // a picture stops it and takes its controls away.
        if (!m_pMedia->Shown() || !IsAVFileExt(m_sExt) || nLoader != zu::viewer::kLoaderMedia) {
            m_pMedia->StopForLoad();
            m_pMedia->ShowMediaControls(false, false);
            m_bAudioShown = m_bAlbumArtShown = false;
        }
        return true;
    }
    m_pMedia->StopForLoad();
    m_pMedia->ShowMediaControls(false, false);
    m_bAudioShown = m_bAlbumArtShown = false;
    m_bLoadFailed = true;
    m_bTextShown = false;
    m_pEdit->SetDisplayText("");
    // A message from the loader or the image reader has priority; this text fills in when none was
    // given.
    if (m_sMessage.empty()) {
        m_sMessage = "No Viewer Available.";
    }
    m_pMessage->setText(Q(m_sMessage));
    m_pStack->setCurrentWidget(m_pMessage);
    return false;
}

bool CFileViewer::ShowMedia()
{
    // The path line's tooltip holds the path of the file being loaded.
    const std::string sPath = m_pPath->toolTip().toStdString();
    SetStatus("");
    if (!m_pMedia->OpenForLoad(sPath)) {
        return false;
    }
    const bool bAudio = CFullTextTypes::IsAudioFileExt(m_sExt);
    m_pMedia->ShowMediaControls(true, bAudio);
    m_bAudioShown = bAudio;
    m_bAlbumArtShown = false;
    if (bAudio) {
        // Audio plays without a picture area: the panel shows the folder's cover, else what plays.
        const std::filesystem::path path(sPath);
        bool bChanged = false;
        std::string sArt;
        // Find reports whether the cover differs from the last one. Files played in a row from one
        // folder can then share the decoded image, and a null image is tried again.
        if (m_albumArt.Find(path.parent_path().string() + "/", bChanged, sArt)) {
            if (bChanged || m_albumImage.isNull()) {
                m_albumImage = QImage(QString::fromStdString(sArt));
            }
        } else {
            // Drops the cover of the last folder, which would otherwise be shown for this file.
            m_albumImage = QImage();
        }
        if (!m_albumImage.isNull()) {
            ShowArt(m_albumImage);
        } else {
            m_pMessage->setText(Q("\u266A  " + path.filename().string()));
            m_pStack->setCurrentWidget(m_pMessage);
        }
    } else {
        m_pStack->setCurrentWidget(m_pMedia->VideoArea());
    }
    return true;
}

void CFileViewer::ShowArt(const QImage& image)
{
    m_pExifList->setVisible(false);
    m_pPicture->SetPicture(image);
    m_pStack->setCurrentWidget(m_pPicturePage);
    m_bAlbumArtShown = true;
}

// A picture that arrives when no audio is on show any more is ignored, so it cannot replace the
// text or picture opened since.
void CFileViewer::ShowEmbeddedArt(const QImage& image)
{
    if (m_bAudioShown && m_pMedia->Shown() && !image.isNull()) {
        ShowArt(image);
    }
}

LRESULT CFileViewer::OnMediaEnded(WPARAM, LPARAM)
{
    if (m_pNotify != nullptr) {
        // Asks the owner for the next file, with lParam 1 where the Next File button sends 0, so
        // the owner can tell the end of a track from a click.
        MDialog::PostMessage(m_pNotify, WMU_VIEWER_NEXTFILE, 1, 1);
    }
    return 0;
}

bool CFileViewer::ShowPicture(CLoadJob& job)
{
    m_exif = job.exif;
    m_pExifList->clear();
    for (const auto& [sEntry, sValue] : job.arrExifRows) {
        auto* pItem = new QTreeWidgetItem(m_pExifList);
        pItem->setText(0, Q(sEntry));
        pItem->setText(1, QString::fromUtf8(sValue.data(), static_cast<qsizetype>(sValue.size())));
    }
    m_pExifList->setVisible(!job.arrExifRows.empty());
    // Returning false leads ShowLoadedText to its message page, which then shows the image
    // reader's text.
    if (job.image.isNull()) {
        m_sMessage = job.sImageError;
        return false;
    }
    m_pPicture->SetPicture(std::move(job.image));
    m_pStack->setCurrentWidget(m_pPicturePage);
    // Taken from the control because the job's image has been moved into it; a picture of 640 by
    // 480 gives "640 x 480".
    const QSize sz = m_pPicture->PictureSize();
    SetStatus(fmt::format("{} x {}", sz.width(), sz.height()));
    return true;
}

void CFileViewer::ShowMessage(const std::string& sText)
{
    m_pExifList->hide();
    m_bTextShown = false;
    // Empties the edit as well, so that no text of the last file remains behind the message for a
    // copy or a search.
    m_pEdit->SetDisplayText("");
    m_sMessage = sText;
    m_pMessage->setText(Q(sText)); // shown verbatim, never used as a format
    m_pStack->setCurrentWidget(m_pMessage);
}

void CFileViewer::Clear(bool bCloseTabs)
{
    Create();
    m_nLoadingGen = 0; // a load on its way is not shown, and is stopped
    m_loader.CancelRunning();
    m_sMessage.clear();
    m_pMessage->clear();
    RestoreStatusColors();
    LayoutTermButtons(nullptr);
    if (m_pCurTab != nullptr) {
        // ShowFile returns early when name and folder equal those of the current tab. With both
        // emptied, the same file can be opened again after a clear.
        m_pCurTab->name.clear();
        m_pCurTab->folder.clear();
    }
    m_pEdit->SetDisplayText("");
    // Undoes a show or hide that was recorded over a long text; in mode 2 the row is left as it
    // is.
    if (m_nStatusBarMode == 0 || m_nStatusBarMode == 1) {
        ShowStatusBar(false, false);
        m_nStatusBarMode = 2;
    }
    if (bCloseTabs) {
        CloseTabsFrom(0);
        SetStatus("");
        m_pPath->clear();
    }
    m_pPicture->Close();
    m_pMedia->OnViewerCleared();
    m_bTextShown = false;
    m_nLoader = 0;
    m_pStack->setCurrentWidget(m_pMessage);
    // Comes last, because it decides from m_pCurTab and m_bTextShown, which are settled above.
    EnableToolbar(m_bBusy);
}

LRESULT CFileViewer::OnLoadNote(WPARAM, LPARAM)
{
    if (!m_sLoadNote.empty()) {
        ShowStatusMessage(m_sLoadNote, false);
    }
    return 0;
}

void CFileViewer::LoadEntireFile()
{
    // A click on the status line comes here for any content; only a text cut short by the first
    // limit has more to load.
    if (m_nLoadState != zu::viewer::kLoadPartial || m_pCurTab == nullptr) {
        return;
    }
    // True means busy: the buttons stay disabled until AfterEntireLoad, or OnLoadLargeFile without
    // a tab, ends that state.
    EnableToolbar(true);
    m_pEdit->ClearMatches();
    m_pEdit->SetDisplayText("");
    RestoreStatusColors();
    SetStatus("Loading Entire File, Please Wait....");
    MDialog::PostMessage(WMU_VIEWER_LOADFULL, 0, 0);
}

LRESULT CFileViewer::OnLoadLargeFile(WPARAM, LPARAM)
{
    // The tab may have been closed between the click and this message. The busy state is ended
    // here, since no load will do it.
    if (m_pCurTab == nullptr) {
        EnableToolbar(false);
        return 0;
    }
    const auto t0 = std::chrono::steady_clock::now();
    m_bLoadEntireNext = true;
    // The tab's own loader is forced, so a choice made in the combo also holds for the entire
    // file. No existing tab is passed, which keeps LoadFile from showing the short text it has
    // kept.
    m_bLastLoadOk = LoadFile(0, m_pCurTab->loader, m_pCurTab, nullptr, false, nullptr);
    if (Loading()) {
        return 0; // the load's end follows up
    }
    AfterEntireLoad(t0);
    return 0;
}

// The closing steps of "load entire file", run by FinishLoadJob after a job or by OnLoadLargeFile
// when no job was needed. Marking the state as entire makes further clicks on the status line do
// nothing.
void CFileViewer::AfterEntireLoad(std::chrono::steady_clock::time_point t0)
{
    if (m_pCurTab != nullptr) {
        m_pCurTab->loadState = zu::viewer::kLoadEntire;
    }
    m_nLoadState = zu::viewer::kLoadEntire;
    UpdateStatusLine();
    if (S().m_nShowSearchDiag > 0) {
        const double dSec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        SetStatus(StatusText() + fmt::format(" (Loaded in {:.3f})", dSec));
    }
    RestoreStatusColors();
    // The note about the partial load may have brought up a row that the user has switched off; it
    // is hidden again.
    if (!m_bStatusBarOn) {
        ShowStatusBar(false, false);
    }
    EnableToolbar(false);
}

void CFileViewer::OnLoaderChanged(int nIndex)
{
    if (m_pCurTab == nullptr) {
        return;
    }
    const int nLoader = m_pLoaderCombo->itemData(nIndex).toInt();
    m_nLoadState = 0;
    m_bLastLoadOk = LoadFile(2, nLoader == 0 ? -1 : nLoader, m_pCurTab, nullptr, true, nullptr);
    // Stores -1 for "None" as well. ActivateTab passes this value on as the forced loader, where 0
    // would let the file name decide again.
    m_pCurTab->loader = m_nLoader == 0 ? -1 : m_nLoader;
    EnableToolbar(false);
}

// ---- Tabs ----------------------------------------------------------------------------------------

void CFileViewer::SaveTabState(int nIndex)
{
    if (nIndex < 0 || nIndex >= TabCount() || !m_arrTabs[nIndex]) {
        return;
    }
    CViewerTab& tab = *m_arrTabs[nIndex];
    // A text that is already kept is not replaced, so this copy is taken at most once per kept
    // text.
    if (tab.savedText.empty() && !Loading()) { // while a load is out the control shows nothing of the tab
        tab.savedText = m_pEdit->DisplayTextUtf8();
    }
    tab.selStart = m_pEdit->SelectionStart();
    tab.selEnd = m_pEdit->SelectionEnd();
}

void CFileViewer::DeleteTab(int nIndex)
{
    if (nIndex < 0 || nIndex >= TabCount()) {
        return;
    }
    // The pointer must be cleared before the record is erased, as the erase destroys the tab it
    // points to.
    if (m_arrTabs[nIndex].get() == m_pCurTab) {
        m_pCurTab = nullptr;
    }
    m_arrTabs.erase(m_arrTabs.begin() + nIndex);
    m_bTabSignalsBlocked = true;
    m_pTabBar->removeTab(nIndex);
    m_bTabSignalsBlocked = false;
}

void CFileViewer::CloseTabsFrom(int nIndex)
{
    Create();
    // Goes from right to left, so that removing a tab does not shift the ones still to be closed.
    for (int i = TabCount() - 1; i >= std::max(0, nIndex); --i) {
        DeleteTab(i);
    }
    if (nIndex <= 0 || TabCount() == 0) {
        m_pCurTab = nullptr;
    }
    // No tab counts as the last one shown until OpenInTab sets it again, so the state is not saved
    // into a record that has gone or moved.
    m_nLastTab = -1;
}

int CFileViewer::UpdateTabStrip()
{
    const int nCount = TabCount();
    // A single file needs no strip; it appears with the second tab.
    m_pTabBar->setVisible(nCount > 1);
    UpdateFindControls();
    return nCount;
}

int CFileViewer::FindTextTab(const std::string& sName) const
{
    for (int i = 0; i < TabCount(); ++i) {
        if (m_arrTabs[i]->name == sName) {
            return i;
        }
    }
    return -1;
}

void CFileViewer::ActivateTab(const std::string* pText)
{
    const int nSel = m_pTabBar->currentIndex();
    if (nSel < 0 || nSel >= TabCount() || !m_arrTabs[nSel]) {
        return;
    }
    CViewerTab* pRec = m_arrTabs[nSel].get();
    // When the tab shown again is also the last one shown, OpenInTab saves the control's selection
    // into this same record. The copies keep the stored values and are written back afterwards.
    const int nSelStart = pRec->selStart;
    const int nSelEnd = pRec->selEnd;
    OpenInTab(1, pRec->fileId, pRec->folder, pRec->name, pRec->loader, pRec, false, -1, pText);
    UpdateTabStrip();
    pRec->selStart = nSelStart;
    pRec->selEnd = nSelEnd;
    if (Loading()) {
        // The text is not in the control yet, so the selection cannot be set now. Noting the
        // generation lets FinishLoadJob do it for this load and no other.
        m_nRestoreSelGen = m_nLoadingGen; // the load's end goes back to the selection
    } else if (m_bLastLoadOk && pRec->selStart >= 0 && pRec->selEnd > 0) {
        m_pEdit->ScrollTo_SetPos(pRec->selStart, pRec->selEnd);
    }
}

void CFileViewer::SelectTab(int nIndex)
{
    if (nIndex >= 0 && nIndex < TabCount() && nIndex != m_pTabBar->currentIndex()) {
        m_bTabSignalsBlocked = true;
        m_pTabBar->setCurrentIndex(nIndex);
        m_bTabSignalsBlocked = false;
        // Called directly, since the blocked signal posts nothing; when this method returns, the
        // tab is current and its load has been started.
        OnTabSelected(0, 0);
    }
}

LRESULT CFileViewer::OnTabSelected(WPARAM, LPARAM)
{
    if (IsTimerSet(kTimerStatusMsg)) {
        KillTimer(kTimerStatusMsg);
        RestoreStatusColors();
    }
    ActivateTab(nullptr);
    EnableToolbar(m_bBusy);
    return 0;
}

void CFileViewer::OnLinkClicked(const std::string& sFolder, const std::string& sName, bool bWeb)
{
    // Web addresses and folders open in the desktop's programs; a file opens in a new tab after the
    // current one.
    if (bWeb || sName.empty()) {
        m_pActions->ShellExecVerb("open", bWeb ? sFolder + sName : sFolder);
        return;
    }
    // The file comes from a link and not from the result list, so it has no file id; -1 stands for
    // that.
    OpenInTab(1, -1, sFolder, sName, 0, nullptr, false, -1, nullptr);
    UpdateTabStrip();
    EnableToolbar(m_bBusy);
}

void CFileViewer::ShowTextInTab(const std::string& sName, const std::string& sFolder, const std::string* pText)
{
    // A report shown again under the same name replaces the text in its tab instead of adding
    // another one.
    const int nIdx = FindTextTab(sName);
    if (nIdx >= 0) {
        m_bTabSignalsBlocked = true;
        m_pTabBar->setCurrentIndex(nIdx);
        m_bTabSignalsBlocked = false;
        ActivateTab(pText);
    } else {
        // The line hint is 0 on purpose: above 0, CurrentFilePath would take the part after the
        // last '>', while a text tab's name is to be cut before its first "->".
        OpenInTab(1, -1, sFolder, sName, zu::viewer::kLoaderArchive, nullptr, false, 0, pText);
        UpdateFindControls();
    }
}

void CFileViewer::ShowTextTab(const std::string& sText, const std::string& sTabName, bool bActivate, bool bRedraw)
{
    Create();
    // Remembered before the new tab is opened, to return to it when the caller does not want the
    // text tab in front.
    const int nSel = m_pCurTab != nullptr ? m_pTabBar->currentIndex() : -1;
    const std::string sFolder = m_pCurTab != nullptr ? m_pCurTab->folder : std::string();
    // Going to the text tab and back would flicker, so drawing is off until the final tab is set
    // up.
    setUpdatesEnabled(false);
    ShowTextInTab(sTabName, sFolder, &sText);
    if (m_pCurTab != nullptr) {
        m_pCurTab->loader = zu::viewer::kLoaderArchive;
    }
    if (!bActivate && nSel >= 0 && nSel < TabCount()) {
        m_bTabSignalsBlocked = true;
        m_pTabBar->setCurrentIndex(nSel);
        m_bTabSignalsBlocked = false;
        m_pCurTab = m_arrTabs[nSel].get();
        // Starts a new load, which puts the text tab's job out of date. Nothing is lost by that,
        // as its text is already kept in its record.
        ActivateTab(nullptr);
    }
    UpdateTabStrip();
    // Drawing comes back on in either case: Qt keeps no drawing that an owner would have to switch on.
    (void)bRedraw;
    setUpdatesEnabled(true);
    EnableToolbar(m_bBusy);
}

// ---- Terms ---------------------------------------------------------------------------------------

void CFileViewer::SetSearchTerms(const CStringArray& arrTerms)
{
    Create();
    // Goes through the panel's own method, which also empties the markup's tables and the last
    // find text; the term list alone would leave those of the last search.
    ClearSearchTerms();
    m_terms.SetSearchTerms(arrTerms, S().m_nShowSearchDiag);
}

void CFileViewer::SetSearchTerms(const CStringArray& arrTerms, const CMapStrToInt& mapAlias)
{
    Create();
    ClearSearchTerms();
    m_terms.SetSearchTerms(arrTerms, mapAlias, S().m_nShowSearchDiag);
}

void CFileViewer::ClearSearchTerms()
{
    Create();
    m_terms.ClearSearchTerms();
    // With this emptied, typing the same find text as before the new search is applied again and
    // not skipped as unchanged.
    m_sLastFindText.clear();
    m_pEdit->markup.termModes.clear();
    m_pEdit->markup.termIds.clear();
    m_pEdit->markup.idSlots.clear();
    m_mapTermModes.clear();
}

void CFileViewer::ResetTermButtons()
{
    Create();
    for (int i = 0; i < kTermButtons; ++i) {
        m_arrTermButtons[i]->setText("");
        m_arrTermButtons[i]->setChecked(i == 0);
        m_arrTermButtons[i]->hide();
    }
    m_nLastTermButton = -1;
    m_arrButtonTerms.clear();
}

QToolButton* CFileViewer::TermButton(int nIndex) const
{
    return nIndex >= 0 && nIndex < static_cast<int>(m_arrTermButtons.size()) ? m_arrTermButtons[nIndex] : nullptr;
}

// Chooses the terms that belong to a tab: the text-tab terms, or the search terms with the
// bookmarks. False means that terms do not apply, and arrOut is then left alone. It also sets the
// markup's term numbers, so call it before marking.
bool CFileViewer::TermsForButtons(const CViewerTab* pTab, CStringArray& arrOut)
{
    m_bTextTabTermsUsed = false;
    if (m_nLoader == zu::viewer::kLoaderNone || m_nLoader == zu::viewer::kLoaderMedia) {
        return false;
    }
    const CViewerTab* p = pTab != nullptr ? pTab : m_pCurTab;
    if (p != nullptr && p->isTextTab) {
        m_bTextTabTermsUsed = true;
        arrOut = m_terms.textTabTerms;
    } else {
        arrOut = m_terms.AllTerms();
    }
    // The names of one alias-map number (an alias and its table) share a colour; a file's terms have none.
    m_pEdit->markup.termIds = m_bTextTabTermsUsed ? m_terms.textTabIds : CMapStrToInt();
    return true;
}

void CFileViewer::PushTermModes(bool bRemark, bool bScroll)
{
    // The markup works on its own copy of the modes, so a change of m_mapTermModes has no effect
    // until it is pushed.
    m_pEdit->markup.termModes = m_mapTermModes;
    if (bRemark) {
        m_pEdit->ReMarkup(bScroll);
    }
}

// Labels one button and adds its term to m_arrButtonTerms. That list is read by button index, so
// the calls must run in index order from 0 without a gap, after the list has been emptied.
void CFileViewer::SetTermButton(int nIndex, const std::string& sText, int nKind)
{
    QToolButton* b = m_arrTermButtons[nIndex];
    std::string sLabel;
    QString sCss;
    if (nKind != 0) {
        sLabel = sText;
    } else {
        // A wildcard term's marks are those of the words it stands for: its count and colour are theirs.
        CTermMarkup& markup = m_pEdit->markup;
        // For "spin*" the key is the stem "spin"; for "sp?n" it is the words found, such as "span"
        // and "spin", whose counts are added up.
        const std::vector<std::string> arrKeys = CViewerTermList::MarkKeys(sText, markup.termModes, markup.matchCase);
        int nCount = 0;
        for (const std::string& sKey : arrKeys) {
            const auto it = markup.matchCounts.find(sKey);
            nCount += it == markup.matchCounts.end() ? 0 : it->second;
        }
        // A wildcard that matched nothing has no keys, so its colour is asked for under the term
        // itself.
        const COLORREF cr =
            markup.GetTermColor(arrKeys.empty() ? CTermMarkup::TermKey(sText, markup.matchCase) : arrKeys.front());
        sLabel = CViewerTermList::TermButtonLabel(sText, nCount);
        const bool bDark = S().m_bDarkTheme;
        sCss = QString("QToolButton{background:%1;color:%2;border:1px solid %3;border-radius:2px;padding:1px 6px;}"
                       "QToolButton:checked{border:2px solid %4;}")
                   .arg(ColourCss(cr), bDark ? "rgb(13,16,17)" : "white", bDark ? "rgb(60,60,60)" : "rgb(200,205,206)",
                        bDark ? "white" : "black");
    }
    m_arrButtonTerms.push_back(sText);
    b->setStyleSheet(sCss);
    if (sLabel.empty()) {
        b->hide();
        return;
    }
    b->setText(Q(sLabel));
    b->show();
}

void CFileViewer::LayoutTermButtons(const CStringArray* pTerms)
{
    // Null hides the row completely, for content without terms; an empty list instead goes through
    // the steps below.
    if (pTerms == nullptr) {
        for (auto* b : m_arrTermButtons) {
            b->hide();
        }
        m_arrButtonTerms.clear();
        m_nLastTermButton = -1;
        m_bMarkupButtonShown = false;
        m_pTermStrip->Refold();
        return;
    }
    CStringArray arrSorted = *pTerms;
    arrSorted.erase(std::remove(arrSorted.begin(), arrSorted.end(), std::string()), arrSorted.end());
    // Sorted without regard to case, to be found quickly by eye. The stable sort keeps terms that
    // differ only in case in their given order.
    std::stable_sort(arrSorted.begin(), arrSorted.end(), [](const std::string& a, const std::string& b) {
        return CTermMarkup::TermKey(a, false) < CTermMarkup::TermKey(b, false);
    });
    m_nLastTermButton = -1;
    m_arrButtonTerms.clear();
    m_arrTermButtons[0]->setChecked(false);
    SetTermButton(0, "Clear", 1);
    m_arrTermButtons[0]->setToolTip("Clear all terms");
    // SetTermButton has just shown the button, so it is hidden again when there is nothing to
    // clear. The call was still needed, as it fills place 0 of m_arrButtonTerms.
    m_arrTermButtons[0]->setVisible(!arrSorted.empty());
    int nFirst = 1;
    if (!arrSorted.empty()) {
        m_bMarkupButtonShown = true;
        m_arrTermButtons[1]->setChecked(false);
        SetTermButton(1, "Markup", 2);
        m_arrTermButtons[1]->setToolTip("Markup all terms");
        nFirst = 2;
    } else {
        m_arrTermButtons[1]->hide();
        m_bMarkupButtonShown = false;
    }
    std::size_t k = 0;
    // There is room for 23 terms, the 25 buttons less "Clear" and "Markup". Further terms get no
    // button, though they stay in the lists and are still marked.
    for (int i = nFirst; i < kTermButtons; ++i) {
        if (k < arrSorted.size()) {
            SetTermButton(i, arrSorted[k++], 0);
            if (!m_arrTermButtons[i]->isHidden()) {
                m_nLastTermButton = i;
            }
        } else {
            m_arrTermButtons[i]->hide();
        }
    }
    // Needed after buttons were shown or hidden, so that the row works out anew which of them fit.
    m_pTermStrip->Refold();
}

void CFileViewer::MarkupTerm(int nIndex)
{
    // Makes the buttons behave as a group in which at most one is pressed.
    for (int i = 0; i < kTermButtons; ++i) {
        m_arrTermButtons[i]->setChecked(i == nIndex);
    }
    if (nIndex == 0) {
        // The terms are forgotten, not just unmarked. The text must be marked again afterwards,
        // because ClearSearchTerms empties the tables without redrawing.
        ClearSearchTerms();
        LayoutTermButtons(nullptr);
        m_pEdit->ReMarkup(false);
        UpdateStatusLine();
        return;
    }
    if (nIndex == 1 && m_bMarkupButtonShown) {
        // "Markup" is an action and not a state, so it does not stay pressed; all terms are marked
        // again and the view may scroll.
        m_arrTermButtons[1]->setChecked(false);
        const CStringArray arrTerms = m_bTextTabTermsUsed ? m_terms.textTabTerms : m_terms.AllTerms();
        CViewerTermList::BuildTermModes(arrTerms, m_bWordsKnown ? &m_mapWords : nullptr, m_pEdit->markup.wholeWord,
                                        m_mapTermModes, &m_terms.searchTerms);
        PushTermModes(true, true);
        UpdateStatusLine();
        return;
    }
    if (nIndex < static_cast<int>(m_arrButtonTerms.size())) {
        // The words of the file too, so that a wildcard button marks (and counts) the words it matched.
        CViewerTermList::BuildTermModes({m_arrButtonTerms[nIndex]}, m_bWordsKnown ? &m_mapWords : nullptr,
                                        m_pEdit->markup.wholeWord, m_mapTermModes, &m_terms.searchTerms);
        PushTermModes(true, false);
        int nFirst = 0;
        int nLast = 0;
        m_pEdit->VisibleRange(nFirst, nLast);
        // Finds the first match at or after the top of the visible part. If there is none, or it
        // lies below the visible part, the view jumps to the first match; otherwise it stays where
        // the reader is.
        const int nRank = m_pEdit->markup.matches.LowerBound(nFirst);
        const CMatch* m = m_pEdit->markup.matches.GetAt(nRank);
        if (m == nullptr || m->start > nLast) {
            if (!m_pEdit->GoToFirstMatch()) {
                // nothing to show: GoToFirstMatch has beeped
            }
        }
        UpdateStatusLine();
    }
}

LRESULT CFileViewer::OnTermButtonRClick(WPARAM wParam, LPARAM)
{
    const int nIndex = static_cast<int>(wParam);
    // Indexes below 2 are "Clear" and "Markup", which have no term to hide. The upper test guards
    // against a row that was laid out anew after the click was posted.
    if (nIndex < 0 || nIndex >= static_cast<int>(m_arrButtonTerms.size()) || nIndex < 2) {
        return 0;
    }
    QMenu menu(this);
    QAction* pHide = menu.addAction("Hide this term");
    QToolButton* b = m_arrTermButtons[nIndex];
    if (menu.exec(b->mapToGlobal(QPoint(0, b->height()))) == pHide) {
        const std::string sTerm = m_arrButtonTerms[nIndex];
        auto drop = [&](CStringArray& arr) {
            arr.erase(
                std::remove_if(arr.begin(), arr.end(), [&](const std::string& s) { return EqualNoCase(s, sTerm); }),
                arr.end());
        };
        // The term is taken from all three lists, whatever its case. If it stayed in one of them,
        // it would be back with the next layout.
        drop(m_terms.searchTerms);
        drop(m_terms.bookmarks);
        drop(m_terms.textTabTerms);
        CStringArray arr;
        if (TermsForButtons(nullptr, arr)) {
            LayoutTermButtons(&arr);
        }
    }
    return 0;
}

void CFileViewer::ApplyFindText(const std::string& sTextIn, bool bForce)
{
    const std::string sText = zu::Trim(sTextIn);
    // Repeated calls with the same text are skipped. The force flag is for a change of the find
    // options, where the text is the same but the result is not.
    if (!bForce && sText == m_sLastFindText) {
        return;
    }
    m_sLastFindText = sText;
    CStringArray arrTerms;
    if (!TermsForButtons(nullptr, arrTerms)) {
        return;
    }
    // The find box edits the bookmark at bookmarkIndex; a search term is not bookmarked twice.
    auto& bm = m_terms.bookmarks;
    const bool bIsSearchTerm = std::any_of(m_terms.searchTerms.begin(), m_terms.searchTerms.end(),
                                           [&](const std::string& s) { return EqualNoCase(s, sText); });
    // Typing edits one bookmark in place. With the index on "b", typing on replaces it with "bi";
    // emptying the box, or typing a search term, removes it.
    if (m_terms.bookmarkIndex < static_cast<int>(bm.size())) {
        if (sText.empty() || bIsSearchTerm) {
            bm.erase(bm.begin() + m_terms.bookmarkIndex);
        } else {
            bm[m_terms.bookmarkIndex] = sText;
        }
    } else if (!sText.empty() && !bIsSearchTerm) {
        // Starts a new bookmark at the index. With "a" stored and index 1, typing "b" gives "a",
        // "b" and leaves the index at 1. Empty fillers made by the resize are removed, and the
        // index then points to the last entry.
        bm.resize(m_terms.bookmarkIndex + 1);
        bm[m_terms.bookmarkIndex] = sText;
        bm.erase(std::remove(bm.begin(), bm.end(), std::string()), bm.end());
        m_terms.bookmarkIndex = static_cast<int>(bm.size()) - 1;
    }
    // Fetched again because the bookmarks have changed since the first call, which served as the
    // test whether terms apply.
    TermsForButtons(nullptr, arrTerms);
    CViewerTermList::BuildTermModes(arrTerms, m_bWordsKnown ? &m_mapWords : nullptr, m_pEdit->markup.wholeWord,
                                    m_mapTermModes, &m_terms.searchTerms);
    // Marks before the buttons are laid out and the status is written, as both show the new
    // counts.
    PushTermModes(true, false);
    LayoutTermButtons(&arrTerms);
    EnableMatchNav();
    UpdateStatusLine();
    const std::string sKey = CTermMarkup::TermKey(sText, m_pEdit->markup.matchCase);
    const auto it = m_pEdit->markup.matchCounts.find(sKey);
    // A message already on show is left alone; a second one would also store the first as the
    // status to go back to.
    if (!sText.empty() && (it == m_pEdit->markup.matchCounts.end() || it->second == 0) && !m_bStatusHighlighted) {
        ShowStatusMessage("No Matches for: " + sText, true);
    }
    UpdateFindControls();
}

void CFileViewer::OnFindEnter()
{
    const QString s = m_pFindCombo->currentText().trimmed();
    if (!s.isEmpty()) {
        // The text moves to the top of the history instead of appearing twice. It was copied into
        // s beforehand, since removing the current entry can change what the box holds.
        const int nOld = m_pFindCombo->findText(s);
        if (nOld >= 0) {
            m_pFindCombo->removeItem(nOld);
        }
        m_pFindCombo->insertItem(0, s);
        while (m_pFindCombo->count() > kFindHistoryMax) {
            m_pFindCombo->removeItem(m_pFindCombo->count() - 1);
        }
        SaveFindHistory();
        m_pEdit->markup.findText = s.toLower().toStdString();
        // The same text may have been applied while it was typed; the call then returns at once
        // and just the step to the next match remains.
        ApplyFindText(m_pEdit->markup.findText, false);
        m_pEdit->GoToNextMatch();
    }
    NewBookmark();
}

void CFileViewer::NewBookmark()
{
    // Moves on only when the index stands on a stored bookmark: with one bookmark, index 0 becomes
    // 1, the place for the next. At the free place it stays, so pressing Enter repeatedly leaves
    // no gaps.
    if (m_terms.bookmarkIndex < static_cast<int>(m_terms.bookmarks.size())) {
        ++m_terms.bookmarkIndex;
    }
    m_sLastFindText.clear();
    m_pFindCombo->setCurrentIndex(-1);
    m_pFindCombo->setEditText("");
    m_pFindCombo->setFocus();
    UpdateFindControls();
}

void CFileViewer::UpdateFindControls()
{
    // The find combo keeps its place in the toolbar; it takes input only while a text is shown.
    const bool bText = m_pCurTab != nullptr && !m_bLoadFailed && m_bTextShown;
    m_pFindCombo->setEnabled(bText);
    m_pFindOptions->setVisible(bText);
    m_pNewBookmark->setVisible(bText && m_terms.bookmarkIndex < static_cast<int>(m_terms.bookmarks.size()));
}

void CFileViewer::EnableMatchNav()
{
    // The buttons are on when there are terms or marked matches, so a text with terms but without
    // a match still offers them.
    const bool bTerms = !m_terms.AllTerms().empty() || m_pEdit->MatchCount() > 0;
    const bool bOn = bTerms && m_pCurTab != nullptr && !m_bBusy && m_bTextShown;
    for (auto* b : m_arrNavButtons) {
        b->setEnabled(bOn);
    }
}

void CFileViewer::ShowFindOptions()
{
    if (m_nLoader == 0 && m_sMessage.empty()) {
        return;
    }
    QMenu menu(this);
    menu.setTitle("Find Options");
    QAction* pWhole = menu.addAction("Match whole word only");
    QAction* pCase = menu.addAction("Match case");
    pWhole->setCheckable(true);
    pCase->setCheckable(true);
    pWhole->setChecked(m_pEdit->markup.wholeWord);
    pCase->setChecked(m_pEdit->markup.matchCase);
    const bool bEnable = m_nLoader != 0 && m_nLoader != zu::viewer::kLoaderMedia;
    pWhole->setEnabled(bEnable);
    pCase->setEnabled(bEnable);
    // Gives null when the menu is closed without a choice; the last branch below then returns
    // without marking anything again.
    QAction* pChosen = menu.exec(m_pFindOptions->mapToGlobal(QPoint(0, m_pFindOptions->height())));
    if (pChosen == pWhole) {
        m_pEdit->markup.wholeWord = !m_pEdit->markup.wholeWord;
    } else if (pChosen == pCase) {
        m_pEdit->markup.matchCase = !m_pEdit->markup.matchCase;
    } else {
        return;
    }
    // Forced, because the text in the box is unchanged and would be skipped otherwise.
    ApplyFindText(m_pFindCombo->currentText().toLower().toStdString(), true);
}

void CFileViewer::LoadFindHistory()
{
    CReg reg;
    std::string s;
    if (reg.OpenReadOnly(kViewerKey) && reg.ReadString("CtrlF", s)) {
        QStringList arr = Q(s).split('\n', Qt::SkipEmptyParts);
        // A stored list that is longer than the limit loses its last, oldest entries.
        while (arr.size() > kFindHistoryMax) {
            arr.removeLast();
        }
        m_pFindCombo->addItems(arr);
        // An empty combo selects the first entry added to it, so the box is emptied again to start
        // with its placeholder.
        m_pFindCombo->setCurrentIndex(-1);
        m_pFindCombo->setEditText("");
    }
}

void CFileViewer::SaveFindHistory()
{
    QStringList arr;
    for (int i = 0; i < m_pFindCombo->count(); ++i) {
        // Line breaks separate the stored entries, so one inside an entry would split it in two on
        // the next start.
        arr << m_pFindCombo->itemText(i).replace('\n', ' ');
    }
    CReg reg;
    if (reg.Create(kViewerKey)) {
        reg.WriteString("CtrlF", arr.join('\n').toStdString());
    }
}

LRESULT CFileViewer::OnFindFocus(WPARAM, LPARAM)
{
    m_pFindCombo->setFocus();
    m_pFindCombo->lineEdit()->selectAll();
    return 0;
}

LRESULT CFileViewer::OnSameFile(WPARAM, LPARAM)
{
    ShowStatusMessage("You are currently viewing this file", true);
    return 0;
}

LRESULT CFileViewer::OnSelectionTerm(WPARAM, LPARAM)
{
    std::string s = zu::Trim(m_pEdit->SelectedTextUtf8());
    // A selection of fewer than 3 characters is not searched, as it would mark far too much; the
    // control is just drawn again.
    if (zu::CharCount(s) < 3) {
        m_pEdit->viewport()->update();
        return 0;
    }
    // Limits the search text to 100 characters, counted as characters so that none is cut in half.
    // The key function then puts it in lower case, as the find box does with typed text.
    s = std::string(zu::CharPrefix(s, 100));
    ApplyFindText(CTermMarkup::TermKey(s, false), false);
    return 0;
}

LRESULT CFileViewer::OnReMarkup(WPARAM, LPARAM)
{
    m_pEdit->ReMarkup(false);
    return 0;
}

// ---- View options and theme -----------------------------------------------------------------------

void CFileViewer::OnFontSizeChanged()
{
    int nPts = 0, nPx = 0, n8 = 0;
    m_pEdit->SetFontFromCombo(nPts, nPx, n8);
    // Without a usable size nothing is saved and the owner is not told.
    if (nPts <= 0) {
        return;
    }
    S().m_nFontSize = nPts;
    // The sizes are stored together and must agree: 10 points give 20 here, and the third value
    // comes from the control.
    S().m_nFontSize2x = nPts * 2;
    S().m_nFontSize8x = n8;
    S().Save();
    MDialog::PostMessage(m_pNotify, WMU_VIEWER_FONTSIZE, 0, 0);
}

void CFileViewer::OnViewCheck(int nId, bool bOn)
{
    switch (nId) {
    case IDC_LINENUM:
        m_pEdit->SetLineNumbers(bOn);
        S().m_nLineNum = bOn ? 1 : 0;
        break;
    case IDC_WORDWRAP:
        m_pEdit->SetWordWrap(bOn);
        S().m_nWordWrap = bOn ? 1 : 0;
        break;
    case IDC_PRETTY:
        m_pEdit->SetPrettyPrint(bOn);
        S().m_nPrettyPrint = bOn ? 1 : 0;
        break;
    default:
        // An unknown id returns before the save, so the settings are written for the three known
        // switches alone.
        return;
    }
    S().Save();
}

bool CFileViewer::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == m_pStatus && pEvent->type() == QEvent::MouseButtonRelease) {
        LoadEntireFile();
        return true;
    }
    if (m_pEdit != nullptr && pWatched == m_pEdit->viewport() && pEvent->type() == QEvent::Wheel) {
        auto* pWheel = static_cast<QWheelEvent*>(pEvent);
        if (pWheel->modifiers() & Qt::ControlModifier) {
            // Ctrl + wheel steps the font size; at either end nothing changes, and the wheel is still used.
            const int n = m_pFontCombo->currentIndex();
            if (pWheel->angleDelta().y() < 0 && n > 0) {
                m_pFontCombo->setCurrentIndex(n - 1);
                OnFontSizeChanged();
            } else if (pWheel->angleDelta().y() > 0 && n + 1 < m_pFontCombo->count()) {
                m_pFontCombo->setCurrentIndex(n + 1);
                OnFontSizeChanged();
            }
            // Using the event up keeps the edit from scrolling while the size changes.
            return true;
        }
    }
    return MDialog::eventFilter(pWatched, pEvent);
}

void CFileViewer::keyPressEvent(QKeyEvent* pEvent)
{
    // Enter and Escape belong to the owner's window, not to this panel.
    if (pEvent->key() == Qt::Key_Escape || pEvent->key() == Qt::Key_Return || pEvent->key() == Qt::Key_Enter) {
        // An ignored key event goes on to the parent widget, so the owner's window can act on it.
        pEvent->ignore();
        return;
    }
    // The media panel is asked first; a key that it takes does not reach the dialog.
    if (m_pMedia->OnMediaKey(pEvent->key())) {
        return;
    }
    MDialog::keyPressEvent(pEvent);
}

void CFileViewer::EnableToolbar(bool bBusy)
{
    Create();
    // Stored so that later calls can pass m_bBusy to refresh the buttons without changing the
    // state.
    m_bBusy = bBusy;
    EnableMatchNav();
    const bool bTab = m_pCurTab != nullptr && !bBusy;
    for (auto* b : m_arrFileActions) {
        b->setEnabled(bTab);
    }
    // Copy needs a text on show as well, so the state that the loop has just given it is narrowed
    // here.
    m_arrFileActions[7]->setEnabled(bTab && m_bTextShown); // Copy
    for (auto* b : m_arrFileNav) {
        b->setEnabled(bTab);
    }
    m_pLoaderCombo->setEnabled(bTab);
    UpdateFindControls();
}

void CFileViewer::ApplyTheme()
{
    Create();
    const bool bDark = S().m_bDarkTheme;
    SetDarkMode(bDark);
    zu::kit::ApplyTheme(this, bDark);
    CTitleImage::Apply(m_arrNavButtons[0], CTitleImage::kFirstMatch, bDark);
    CTitleImage::Apply(m_arrNavButtons[3], CTitleImage::kLastMatch, bDark);
    m_pEdit->SetDarkMode(bDark);
    m_pPicture->SetBackground(bDark ? QColor(7, 7, 7) : QColor(248, 253, 255));
    QPalette pal = m_pMessage->palette();
    pal.setColor(QPalette::Window, bDark ? QColor(7, 7, 7) : QColor(248, 253, 255));
    pal.setColor(QPalette::WindowText, bDark ? QColor(203, 208, 219) : QColor(0, 0, 0));
    m_pMessage->setAutoFillBackground(true);
    m_pMessage->setPalette(pal);
    QPalette palList = m_pExifList->palette();
    palList.setColor(QPalette::Base, bDark ? QColor(7, 7, 7) : QColor(248, 253, 255));
    palList.setColor(QPalette::Text, bDark ? QColor(203, 208, 219) : QColor(0, 0, 0));
    m_pExifList->setPalette(palList);
    ApplyStatusColours();
    m_pMedia->ApplyTheme(bDark);
    // The edit marks its text again: the colours of new terms follow the theme; old terms keep theirs.
    if (m_bTextShown) {
        m_pEdit->ReMarkup(false);
        CStringArray arr;
        // The buttons carry their colours in style sheets made for one theme, so they are built
        // again after the text has been marked.
        if (TermsForButtons(nullptr, arr)) {
            LayoutTermButtons(&arr);
        }
    }
}

LRESULT CFileViewer::OnExplorePath(WPARAM, LPARAM)
{
    m_pActions->OnExplorePathLine();
    return 0;
}

void CFileViewer::OnDestroy()
{
    // A timer that fired after this would write to a status line that is being taken down. The
    // player is told next, and the tabs with their kept texts go last.
    KillTimer(kTimerStatusMsg);
    m_pMedia->OnViewerCleared();
    CloseTabsFrom(0);
}
