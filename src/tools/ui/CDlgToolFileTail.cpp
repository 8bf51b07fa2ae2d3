// The File Tail tool's window.
#include "tools/ui/CDlgToolFileTail.h"

#include "app/CProcessLauncher.h"
#include "app/CZubrick2App.h"
#include "app/ZuMessages.h"
#include "base/util/CFormatNumeric.h"
#include "base/util/ZuStrings.h"
#include "kit/CListMenu.h"
#include "kit/CTheme.h"
#include "kit/KitTheme.h"
#include "kit/MMessageBox.h"
#include "kit/MStatic.h"
#include "platform/CRecycleFile.h"
#include "platform/CRegStore.h"
#include "viewer/ui/CMarkupEdit.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <chrono>

namespace {

// Watches a list of files and shows the end of the selected one. On a timer, StartPoll copies the
// rows' ids and paths into a job for the worker, which takes each file's size and stamp and, on a
// reload or a changed size, reads the tail. The result is queued back to OnPollDone, which updates
// the rows and then the text. Widgets are touched on the UI thread alone; m_bPollPending keeps one
// poll under way, and m_nGeneration drops text read for a file that is no longer the chosen one.
constexpr const char* kRegSection = "SOFTWARE\\VelbroSoft\\Zu-Finder\\FileTail";
// In KB: a file of exactly 8096 KB (8290304 bytes) opens without a question, one byte more makes
// OnOpen ask first.
constexpr int kLargeOpenKB = 8096;

enum
{
    // This column's text is the full path and also the row's key: FindRow, SaveList and
    // OpenSelected read the path back from it, so it must not be shortened for display.
    kColFile,
    kColSize,
    kColModified
};
// Kept on the file column: a number from m_nNextId that stays with the row when sorting moves it,
// and that ties poll results and m_Fade to it.
constexpr int kRoleId = Qt::UserRole;
// Kept on the size column: the byte count behind the formatted text, used for sorting and for the
// limit in OnOpen.
constexpr int kRoleBytes = Qt::UserRole + 1;
// Kept on the modified column: the stamp text of the last poll. It is unset until a row's first
// result arrives.
constexpr int kRoleStamp = Qt::UserRole + 2;

// Sizes sort as sizes; the other columns as their texts (the date text sorts in time order).
class CTailItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Compared as texts, "10" would come before "9", hence the byte counts. A row not polled yet
    // has no count and sorts as 0. An item outside a tree has no sort column and falls back to the
    // path.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int nCol = treeWidget() != nullptr ? treeWidget()->sortColumn() : 0;
        if (nCol == kColSize) {
            return data(kColSize, kRoleBytes).toLongLong() < other.data(kColSize, kRoleBytes).toLongLong();
        }
        return text(nCol) < other.text(nCol);
    }
};

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

// Filled by the worker and handed to the UI thread through a shared pointer; the worker does not
// touch it after posting. The row facts are there in each result, the text part only when bRead is
// set.
struct CDlgToolFileTail::PollResult
{
    std::vector<std::pair<int, CFileTailEngine::FileFacts>> arrFacts; // by row id
    // The value of m_nGeneration when the poll started; if the dialog's own value has moved on,
    // OnPollDone ignores the text.
    int nGeneration = 0;
    // Also set when the read failed, so read.status has to be checked before the figures are used.
    bool bRead = false; // the tail was read (sText and the figures are valid)
    CFileTailEngine::TailRead read;
    CMarkupEdit::CPreparedText prepared;
    // Covers the reading and the preparing of the text, not the time the result waits in the event
    // queue.
    double dSeconds = 0;
};

// The string goes in as the start path and comes out as the choice. An empty result makes AddFile
// give up without touching the list.
std::function<std::string(QWidget*, const std::string&)> CDlgToolFileTail::s_fnPickFile =
    [](QWidget*, const std::string& sStart) {
        std::string sFile = sStart;
        theApp.m_Settings.BrowseFolder(false, sFile, "Select File To Tail", true, false, ".log, .txt, .csv");
        return sFile;
    };

// Makes no widgets; OnInitDialog does that later, which is why SaveState has to cope with a
// missing list.
CDlgToolFileTail::CDlgToolFileTail(bool bDark, const std::string& sCmdFile, QWidget* pParent)
    : MDialog(pParent), m_sCmdFile(sCmdFile), m_pWorker(std::make_unique<CToolJobThread>())
{
    SetDarkMode(bDark);
    setObjectName("CDlgToolFileTail");
}

CDlgToolFileTail::~CDlgToolFileTail()
{
    // The worker goes first, so no job is running while the state is saved and the members are
    // destroyed. SaveState still finds its widgets here, because Qt deletes the children only in
    // the base destructor; it does nothing if OnDestroy has saved already.
    m_pWorker.reset();
    SaveState();
}

void CDlgToolFileTail::BuildMessageMap(MMessageMap& map)
{
    MDialog::BuildMessageMap(map);
    map.Clicked(IDC_ADD, &CDlgToolFileTail::OnAdd)
        .Clicked(IDC_REMOVE, &CDlgToolFileTail::RemoveSelected)
        .Clicked(IDC_OPEN, &CDlgToolFileTail::OnOpen)
        .Clicked(IDC_EXPLORE, &CDlgToolFileTail::OnExplore)
        .Clicked(IDC_DELETE_FILE, &CDlgToolFileTail::DeleteSelected)
        .Clicked(IDC_PAUSE, &CDlgToolFileTail::OnPauseResume)
        .Clicked(IDC_PIN, &CDlgToolFileTail::OnPin)
        .Registered(zu::kMsgExitNow, &CDlgToolFileTail::OnExitNow);
}

// Ends the dialog the same way as an accepted close, so the usual saving takes place.
LRESULT CDlgToolFileTail::OnExitNow(WPARAM, LPARAM)
{
    OnOK();
    return 0;
}

// The order matters: BuildTailAndFooter fills the font combo that BuildFieldRow makes, SetTabOrder
// looks up controls by id and needs them all, and the timer starts only when the list is in place.
bool CDlgToolFileTail::OnInitDialog()
{
    MDialog::OnInitDialog();
    const bool bDark = GetDarkMode();
    setWindowTitle("File Tail");
    m_sTitle = "File Tail";
    setMinimumSize(420, 200);
    setSizeGripEnabled(true);

    auto* pMain = new QVBoxLayout(this);
    BuildTitleRow(pMain);
    BuildWatchList(pMain);
    BuildCommandRow(pMain);
    BuildFieldRow(pMain);
    BuildTailAndFooter(pMain, bDark);
    // The fields are followed once the tail has filled the font combo.
    connect(m_pHighlight, &QLineEdit::textChanged, this, [this] { OnHighlightChanged(); });
    connect(m_pTailKB, &QLineEdit::textChanged, this, [this] { OnTailSizeChanged(); });
    connect(m_pFont, &QComboBox::currentIndexChanged, this, [this] { OnFontChanged(); });
    SetTabOrder();
    setStyleSheet(CTheme::WindowStyleSheet(bDark));
    zu::kit::ApplyTheme(this, bDark);

    // Has to come before the list is loaded, since it decides m_bSingleFile.
    ReadCommandFile();
    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    std::string sGeom;
    if (pStore && pStore->GetString(kRegSection, "WindowPos", sGeom) && !sGeom.empty()) {
        // The geometry is binary, so it is kept as base64 text in the store; with none stored the
        // window opens at 800 by 600.
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(sGeom)));
    } else {
        resize(800, 600);
    }
    UpdateControls(false);
    // A window opened for one file neither loads nor saves the watch list, so the stored list
    // stays as it was.
    if (!m_bSingleFile) {
        LoadList();
    }
    m_pFont->setFocus();
    SetTimer(kTimerRefresh, kRefreshMs);
    return true;
}

void CDlgToolFileTail::BuildTitleRow(QVBoxLayout* pMain)
{
    auto* pTop = new QHBoxLayout;
    auto* pTitle = MakeTitleLabel(this, "File Tail");
    SetCtrlId(pTitle, IDC_TITLE, "title");
    m_pStatus = new QLabel(this);
    m_pStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SetCtrlId(m_pStatus, IDC_STATUS, "status");
    m_pPin = AddButton("Pin", IDC_PIN, "pin", "Compact view: only the tail, on top of other windows");
    m_pPin->setCheckable(true);
    pTop->addWidget(pTitle);
    pTop->addWidget(m_pStatus, 1);
    pTop->addStretch();
    pTop->addWidget(m_pPin);
    pMain->addLayout(pTop);
}

void CDlgToolFileTail::BuildWatchList(QVBoxLayout* pMain)
{
    m_pList = new QTreeWidget(this);
    m_pList->setColumnCount(3);
    m_pList->setHeaderLabels({"File", "Size", "Modified"});
    m_pList->setRootIsDecorated(false);
    m_pList->setUniformRowHeights(true);
    m_pList->header()->resizeSection(kColFile, 561);
    m_pList->header()->resizeSection(kColSize, 126);
    m_pList->header()->resizeSection(kColModified, 181);
    // With sorting on, a row's index can change when rows are added or their texts are set, so an
    // index must not be kept across polls.
    m_pList->setSortingEnabled(true);
    m_pList->sortByColumn(kColFile, Qt::AscendingOrder);
    m_pList->setMinimumHeight(80);
    m_pList->setMaximumHeight(200);
    SetCtrlId(m_pList, IDC_FILES, "files");
    connect(m_pList, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
    // The watch list's default menu; a row removed leaves the watch list (the file stays).
    auto fnRowPath = [this] {
        return m_pList->currentItem() ? m_pList->currentItem()->text(kColFile).toStdString() : std::string();
    };
    CListMenu::Attach(
        m_pList, [] { return CListMenu::DefaultItems(); },
        [this, fnRowPath](int nCode) {
            // The branches of the chain must share one type, so the result of ShowProperties is
            // cast to void; a code not named here does nothing.
            nCode == CListMenu::kOpen         ? OnOpen()
            : nCode == CListMenu::kExplore    ? OnExplore()
            : nCode == CListMenu::kProperties ? void(CListMenu::ShowProperties(this, fnRowPath()))
            : nCode == CListMenu::kRemove     ? RemoveSelected()
                                              : void();
        },
        fnRowPath);
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, [this] { OnOpen(); });
    pMain->addWidget(m_pList);
}

void CDlgToolFileTail::BuildCommandRow(QVBoxLayout* pMain)
{
    auto* pButtons = new QHBoxLayout;
    // Buttons made through this are also noted in m_arrFullOnly, the list UpdateControls hides in
    // the compact view.
    const auto addButton = [&](const char* pszText, int nId, const char* pszName, const char* pszTip) {
        m_arrFullOnly.push_back(AddButton(pszText, nId, pszName, pszTip, pButtons));
    };
    addButton("&Add", IDC_ADD, "add", "Add File to your WatchList");
    addButton("Remove", IDC_REMOVE, "remove", "Remove File from your WatchList");
    addButton("&Open", IDC_OPEN, "open", "Open this file using your associated editor");
    addButton("&Explore", IDC_EXPLORE, "explore", "Explore Folder");
    addButton("&Delete File", IDC_DELETE_FILE, "deleteFile", "Delete File from your Filesystem");
    pButtons->addStretch();
    m_pPause = AddButton("Pause", IDC_PAUSE, "pause", "Pause file monitoring");
    m_pPause->setCheckable(true);
    m_pPause->setChecked(true); // down: monitoring runs
    pButtons->addWidget(m_pPause);
    m_arrFullOnly.push_back(m_pPause);
    pMain->addLayout(pButtons);
}

void CDlgToolFileTail::BuildFieldRow(QVBoxLayout* pMain)
{
    auto* pFields = new QHBoxLayout;
    // The buddy link lets the label's Alt key move the focus to the field, so the fields are
    // created before their labels.
    auto addLabel = [&](const char* pszText, QWidget* pBuddy) {
        auto* p = new QLabel(pszText, this);
        p->setBuddy(pBuddy);
        pFields->addWidget(p);
        m_arrFullOnly.push_back(p);
    };
    m_pHighlight = new QLineEdit(this);
    SetCtrlId(m_pHighlight, IDC_HIGHLIGHT, "highlight");
    m_pHighlight->setPlaceholderText("text to mark");
    // Free text: nothing is checked while typing, StartPoll passes it through ClampTailKB whenever
    // a poll starts.
    m_pTailKB = new QLineEdit("10", this);
    m_pTailKB->setMaximumWidth(80);
    SetCtrlId(m_pTailKB, IDC_TAIL_KB, "tailKB");
    AddToolTip(m_pTailKB, "How much of the file's end to show, 1 to 20480 KB");
    m_pFont = new QComboBox(this);
    SetCtrlId(m_pFont, IDC_FONT, "font");
    addLabel("&Highlight", m_pHighlight);
    pFields->addWidget(m_pHighlight, 1);
    addLabel("&Tail (KB)", m_pTailKB);
    pFields->addWidget(m_pTailKB);
    addLabel("&Font", m_pFont);
    pFields->addWidget(m_pFont);
    m_arrFullOnly.push_back(m_pHighlight);
    m_arrFullOnly.push_back(m_pTailKB);
    m_arrFullOnly.push_back(m_pFont);
    pMain->addLayout(pFields);
}

void CDlgToolFileTail::BuildTailAndFooter(QVBoxLayout* pMain, bool bDark)
{
    m_pTail = new CMarkupEdit(this);
    m_pTail->setReadOnly(true);
    m_pTail->SetDarkMode(bDark);
    m_pTail->InitFontCombo(m_pFont);
    // Both the editor and its viewport are watched, because a scroll area receives wheel events
    // through its viewport.
    m_pTail->installEventFilter(this);
    m_pTail->viewport()->installEventFilter(this);
    SetCtrlId(m_pTail, IDC_TAIL, "tail");
    pMain->addWidget(m_pTail, 1);

    auto* pBottom = new QHBoxLayout;
    m_pFooter = new QLabel(this);
    SetCtrlId(m_pFooter, IDC_FOOTER, "footer");
    pBottom->addWidget(m_pFooter, 1);
    AddButton("Close", IDOK, "close", nullptr, pBottom, EButton::kDefault);
    pMain->addLayout(pBottom);
}

void CDlgToolFileTail::SetTabOrder()
{
    const int arrOrder[] = {IDC_FILES,     IDC_ADD,     IDC_REMOVE, IDC_OPEN, IDC_EXPLORE, IDC_DELETE_FILE, IDC_PAUSE,
                            IDC_HIGHLIGHT, IDC_TAIL_KB, IDC_FONT,   IDC_TAIL, IDOK,        IDC_PIN};
    // Links each control to the one before it, so 13 ids give 12 links. Pin is created early but
    // comes last in the order.
    for (std::size_t i = 1; i < std::size(arrOrder); ++i) {
        setTabOrder(GetDlgItem(arrOrder[i - 1]), GetDlgItem(arrOrder[i]));
    }
}

// Three cases: a lone quote turns off the start picker, an empty text leaves m_bBrowseOnStart as
// it is, and anything else selects single-file mode. " /tmp/a.log " is trimmed to "/tmp/a.log" and
// opens alone.
void CDlgToolFileTail::ReadCommandFile()
{
    // The command line's file: a lone quote means "no file, no picker".
    const std::string s = zu::Trim(m_sCmdFile, " \t");
    m_sCmdFile = s;
    if (s == "\"") {
        m_bBrowseOnStart = false;
        m_sCmdFile.clear();
    } else if (!s.empty()) {
        m_bSingleFile = true;
    }
}

void CDlgToolFileTail::OnFirstPaint()
{
    // After the window is on screen: the picker or the compact mode.
    if (m_bSingleFile) {
        AddFile(m_sCmdFile);
        // OnPin toggles, so calling it when the view is already compact would switch back to the
        // full one.
        if (!IsCompact()) {
            m_pPin->setChecked(true);
            OnPin();
        }
    } else if (m_bBrowseOnStart && m_pList->topLevelItemCount() == 0) {
        // An empty path asks AddFile to show the picker; with stored files in the list this is
        // skipped.
        AddFile("");
    }
    // The three figures are only required by the call; what matters is that the combo's font
    // reaches the tail even if the user never changes it.
    int nPoints = 0, nPixels = 0, nEighths = 0;
    m_pTail->SetFontFromCombo(nPoints, nPixels, nEighths);
}

// Splits the stored text at line feeds. For "/a\n/b" the first break is at 2, giving "/a" and a
// new start of 3; no further break sets the end to 5, giving "/b", and the start of 6 ends the
// loop. Empty entries and duplicates are skipped before an id is used up.
void CDlgToolFileTail::LoadList()
{
    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    std::string sFiles;
    if (!pStore || !pStore->GetString(kRegSection, "\\Files", sFiles)) {
        return;
    }
    size_t nStart = 0;
    while (nStart < sFiles.size()) {
        size_t nEnd = sFiles.find('\n', nStart);
        if (nEnd == std::string::npos) {
            nEnd = sFiles.size();
        }
        const std::string sPath = sFiles.substr(nStart, nEnd - nStart);
        nStart = nEnd + 1;
        if (sPath.empty() || FindRow(sPath) != nullptr) {
            continue;
        }
        auto* pItem = new CTailItem(QStringList{Q(sPath), QString(), QString()});
        pItem->setData(kColFile, kRoleId, m_nNextId);
        m_Fade.Add(m_nNextId++);
        m_pList->addTopLevelItem(pItem);
    }
    if (m_pList->topLevelItemCount() > 0) {
        // Row 0 is the first in sort order, not in stored order. Making it current reaches
        // OpenSelected through the selection signal and so starts the first read.
        m_pList->setCurrentItem(m_pList->topLevelItem(0));
    }
}

// Writes the paths in the order now shown. An empty list is written as an empty text, so removing
// the last file lasts beyond this run.
void CDlgToolFileTail::SaveList()
{
    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    if (!pStore) {
        return;
    }
    std::string sFiles;
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
        if (!sFiles.empty()) {
            sFiles += '\n';
        }
        sFiles += m_pList->topLevelItem(i)->text(kColFile).toStdString();
    }
    pStore->SetString(kRegSection, "\\Files", sFiles);
}

void CDlgToolFileTail::OnDestroy()
{
    // Stopped first, so that no new poll starts while the window closes; one already under way is
    // ended by the destructor.
    KillTimer(kTimerRefresh);
    SaveState();
    MDialog::OnDestroy();
}

void CDlgToolFileTail::SaveState()
{
    // OnDestroy and the destructor both come here; the flag makes the first call the one that
    // counts.
    if (m_bSaved || m_pList == nullptr) {
        return; // saved already, or never set up
    }
    m_bSaved = true;
    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    // The compact window's geometry is not stored, so the position last saved for the full view
    // remains.
    if (pStore && !IsCompact()) {
        pStore->SetString(kRegSection, "WindowPos", saveGeometry().toBase64().toStdString());
    }
    if (!m_bSingleFile) {
        SaveList();
    }
}

// Compares the exact text, with case: "/a/b" and "/a//b" count as two files. Returns null when the
// path is not listed.
QTreeWidgetItem* CDlgToolFileTail::FindRow(const std::string& sPath) const
{
    const QString q = Q(sPath);
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
        if (m_pList->topLevelItem(i)->text(kColFile) == q) {
            return m_pList->topLevelItem(i);
        }
    }
    return nullptr;
}

// With m_bFileOpen off, StartPoll uses -1 as the last length, so a file that exists counts as
// changed at the next poll.
void CDlgToolFileTail::ClearReadState()
{
    m_bFileOpen = false;
    m_nLastLength = 0;
    m_dLoadedKB = 0;
    m_dSkippedKB = 0;
}

void CDlgToolFileTail::AddFile(const std::string& sPath)
{
    UpdateControls(true);
    std::string s = sPath;
    if (s.empty()) {
        // The picker starts from the current file, and the command buttons stay disabled while it
        // is open.
        s = s_fnPickFile(this, m_sCurrentFile);
        if (s.empty()) {
            UpdateControls(false);
            return;
        }
    }
    QTreeWidgetItem* pItem = FindRow(s);
    if (pItem == nullptr) {
        pItem = new CTailItem(QStringList{Q(s), QString(), QString()});
        pItem->setData(kColFile, kRoleId, m_nNextId);
        m_Fade.Add(m_nNextId++);
        m_pList->addTopLevelItem(pItem);
    }
    // A file just added is watched: monitoring runs.
    if (m_bPaused) {
        OnPauseResume();
    }
    m_pList->setCurrentItem(pItem);
    // Selecting the row may have opened it through OnSelectionChanged already; this call also
    // reloads a file that was current before. If both run, the second finds a poll pending and
    // only asks for a reload, and the newer generation makes that reload the one shown.
    OpenSelected();
    UpdateControls(false);
}

void CDlgToolFileTail::RemoveSelected()
{
    QTreeWidgetItem* pItem = m_pList->currentItem();
    if (pItem == nullptr) {
        return;
    }
    // The id is read from the item, so this must come before the delete.
    m_Fade.Remove(pItem->data(kColFile, kRoleId).toInt());
    delete pItem;
    if (m_pList->topLevelItemCount() == 0) {
        m_sCurrentFile.clear();
        // A poll may still bring text for the removed file; the new generation keeps it off the
        // emptied window.
        ++m_nGeneration;
        ClearReadState();
        m_pTail->SetDisplayText("");
        m_pFooter->clear();
        m_pStatus->clear();
        setWindowTitle(Q(m_sTitle));
    } else {
        // Deleting the item took it out of the tree, so this opens whichever row is current now.
        OpenSelected();
    }
}

void CDlgToolFileTail::OnSelectionChanged()
{
    QTreeWidgetItem* pItem = m_pList->currentItem();
    // A signal for the file already shown causes no second read.
    if (pItem != nullptr && pItem->text(kColFile).toStdString() != m_sCurrentFile) {
        OpenSelected();
    }
}

// Raises the generation even without a row, so text still on its way for the former file is
// dropped. The forced poll reads the new file even while monitoring is paused.
void CDlgToolFileTail::OpenSelected()
{
    QTreeWidgetItem* pItem = m_pList->currentItem();
    ++m_nGeneration;
    ClearReadState();
    if (pItem == nullptr) {
        m_sCurrentFile.clear();
        return;
    }
    m_sCurrentFile = pItem->text(kColFile).toStdString();
    setWindowTitle(Q(m_sTitle + " (" + m_sCurrentFile + ")"));
    m_pStatus->setText(Q(m_sCurrentFile));
    StartPoll(true);
}

void CDlgToolFileTail::OnTimer(int nIdEvent)
{
    if (nIdEvent != kTimerRefresh) {
        MDialog::OnTimer(nIdEvent);
        return;
    }
    // A tick that falls into a running poll is skipped, so slow files do not pile up jobs.
    if (!m_bPollPending) {
        StartPoll(false);
    }
}

void CDlgToolFileTail::StartPoll(bool bReload)
{
    if (m_bPollPending) {
        // One poll at a time; the reload follows when this one is back.
        m_bReloadWanted = m_bReloadWanted || bReload;
        return;
    }
    // The job gets plain copies of all it needs, because the widgets and members belong to the UI
    // thread.
    std::vector<std::pair<int, std::string>> arrFiles;
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* p = m_pList->topLevelItem(i);
        arrFiles.emplace_back(p->data(kColFile, kRoleId).toInt(), p->text(kColFile).toStdString());
    }
    const std::string sFile = m_sCurrentFile;
    const int nTailKB = CFileTailEngine::ClampTailKB(m_pTailKB->text().toStdString());
    const int64_t nLastLength = m_bFileOpen ? m_nLastLength : -1;
    const bool bPaused = m_bPaused;
    const int nGeneration = m_nGeneration;
    m_bPollPending = true;
    QPointer<CDlgToolFileTail> pThis(this);
    m_pWorker->Post([=](std::stop_token stop) {
        auto pResult = std::make_shared<PollResult>();
        pResult->nGeneration = nGeneration;
        int64_t nCurrentSize = -1;
        for (const auto& [nId, sPath] : arrFiles) {
            // A stopped job posts no result, so m_bPollPending stays set and polling ends for this
            // dialog.
            if (stop.stop_requested()) {
                return;
            }
            pResult->arrFacts.emplace_back(nId, CFileTailEngine::StatFile(sPath));
            if (sPath == sFile && pResult->arrFacts.back().second.bOk) {
                nCurrentSize = pResult->arrFacts.back().second.nSize;
            }
        }
        // Growing and shrinking both count. If a 5000-byte file disappears, -1 differs from 5000
        // and one read is tried; when that fails, the last length becomes -1 too and the error
        // text stays without further reads, until the file is back with a size of 0 or more.
        // Pausing stops only these reads, not the row facts and not a requested reload.
        const bool bChanged = nCurrentSize != nLastLength && !bPaused;
        if (!sFile.empty() && (bReload || bChanged)) {
            const auto tStart = std::chrono::steady_clock::now();
            pResult->read = CFileTailEngine::ReadTail(sFile, nTailKB);
            if (pResult->read.status.Ok()) {
                // Done on the worker to spare the UI thread. From here on the prepared form
                // carries the text, and read keeps only its status and figures.
                pResult->prepared = CMarkupEdit::PrepareText(pResult->read.sText);
                pResult->read.sText.clear();
            }
            pResult->dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tStart).count();
            pResult->bRead = true;
        }
        // Queued, so OnPollDone runs from the dialog's event loop; the pointer is tested again
        // there because the dialog may have gone in the meantime.
        QMetaObject::invokeMethod(
            pThis.data(),
            [pThis, pResult] {
                if (pThis) {
                    pThis->OnPollDone(pResult);
                }
            },
            Qt::QueuedConnection);
    });
}

void CDlgToolFileTail::OnPollDone(const std::shared_ptr<PollResult>& pResult)
{
    // Cleared before anything else, since the StartPoll at the end would otherwise only note
    // another reload.
    m_bPollPending = false;
    // The list: new facts, a fading highlight on the files that changed.
    bool bAnyChanged = false;
    const QColor crBk = CTheme::Color(CTheme::kBk, GetDarkMode());
    const QColor crBlue(40, 110, 255);
    for (const auto& [nId, facts] : pResult->arrFacts) {
        QTreeWidgetItem* pItem = nullptr;
        // The row is looked up by id, as it may have been moved or deleted since the poll started.
        for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
            if (m_pList->topLevelItem(i)->data(kColFile, kRoleId).toInt() == nId) {
                pItem = m_pList->topLevelItem(i);
                break;
            }
        }
        if (pItem == nullptr) {
            continue; // removed meanwhile
        }
        // The first result of a row only sets its stamp, so a file just added is not marked as
        // changed.
        const bool bSeen = pItem->data(kColModified, kRoleStamp).isValid();
        // Time and size together: "100:512" turning into "100:600" or "200:512" is a change, and
        // so is going to or from "missing".
        const QString sStamp = facts.bOk ? QString("%1:%2").arg(facts.nStampNs).arg(facts.nSize) : QString("missing");
        const bool bChanged = bSeen && pItem->data(kColModified, kRoleStamp).toString() != sStamp;
        pItem->setData(kColModified, kRoleStamp, sStamp);
        pItem->setText(kColModified, Q(facts.sModified));
        pItem->setText(kColSize, facts.bOk ? Q(CFileTailEngine::SizeText(facts.nSize)) : QString());
        pItem->setData(kColSize, kRoleBytes, static_cast<qlonglong>(facts.nSize));
        // Called for unchanged rows as well, so each poll gives every listed file its step.
        const unsigned nFade = m_Fade.Step(nId, bChanged);
        bAnyChanged = bAnyChanged || bChanged;
        const double dStrength = CTailFade::Strength(nFade);
        for (int c = 0; c < 3; ++c) {
            if (dStrength > 0) {
                pItem->setBackground(c, CTheme::Blend(crBk, crBlue, dStrength));
            } else {
                // Removes the row's own colour instead of painting the theme's, so the list's
                // normal background shows again.
                pItem->setData(c, Qt::BackgroundRole, QVariant());
            }
        }
    }
    if (bAnyChanged) {
        // New sizes or dates may have altered the order. The list is sorted again by the column
        // and direction in use, with painting held back until it is done.
        m_pList->setUpdatesEnabled(false);
        m_pList->sortByColumn(m_pList->sortColumn(), m_pList->header()->sortIndicatorOrder());
        m_pList->setUpdatesEnabled(true);
    }
    // The row facts above apply whatever is selected, but the text is taken only if no other file
    // was opened since the poll began.
    if (pResult->bRead && pResult->nGeneration == m_nGeneration) {
        const CFileTailEngine::TailRead& r = pResult->read;
        if (r.status.Ok()) {
            m_bFileOpen = true;
            // The length seen by the read itself, not the one taken before it: if the file grew in
            // between, the next poll does not read the same data again.
            m_nLastLength = r.nLength;
            m_dLoadedKB = r.dLoadedKB;
            m_dSkippedKB = r.dSkippedKB;
            m_dSeconds = pResult->dSeconds;
            m_pTail->SetPreparedText(std::move(pResult->prepared));
            ++m_nReads;
            // Needs the new text and the figures set above, because it searches the one and ends
            // by writing the other into the footer.
            ApplyHighlight();
            m_pTail->moveCursor(QTextCursor::End);
            m_pTail->ensureCursorVisible();
        } else {
            ClearReadState();
            m_pTail->SetDisplayText(r.status.sMessage);
            m_pFooter->clear();
        }
    }
    // Requests made during a poll shrink to one reload, which uses the file and tail size that are
    // current now.
    if (m_bReloadWanted) {
        m_bReloadWanted = false;
        StartPoll(true);
    }
}

void CDlgToolFileTail::ApplyHighlight()
{
    // Blanks at either end are dropped; an empty term leaves no entry, so the search below clears
    // the former marks.
    const std::string sTerm = m_pHighlight->text().trimmed().toStdString();
    m_pTail->markup.termModes.clear();
    m_pTail->markup.termModes.reserve(12101);
    if (!sTerm.empty()) {
        m_pTail->markup.termModes[sTerm] =
            m_pTail->markup.wholeWord ? zu::viewer::kModeWholeWord : zu::viewer::kModeSubstring;
    }
    m_pTail->markup.FindOccurrences(m_pTail->markup.matchCase);
    m_pTail->ApplyFoundMarkup(false);
    // The footer shows the number of matches, so it is written after the search.
    ShowFooter();
}

void CDlgToolFileTail::ShowFooter()
{
    if (!m_bFileOpen) {
        m_pFooter->clear();
        return;
    }
    const bool bHighlight = !m_pHighlight->text().trimmed().isEmpty();
    m_pFooter->setText(
        Q(CFileTailEngine::FooterText(m_dLoadedKB, m_dSkippedKB, bHighlight, m_pTail->MatchCount(), m_dSeconds)));
}

void CDlgToolFileTail::OnHighlightChanged()
{
    // An error message shown in place of a tail is not searched.
    if (m_bFileOpen) {
        ApplyHighlight();
    }
}

void CDlgToolFileTail::OnTailSizeChanged()
{
    if (!m_sCurrentFile.empty()) {
        // Typing "100" asks three times; the first starts a read for 1 KB, and the other two, if
        // it is still running, become a single read for 100 KB.
        StartPoll(true);
    }
}

void CDlgToolFileTail::OnFontChanged()
{
    int nPoints = 0, nPixels = 0, nEighths = 0;
    m_pTail->SetFontFromCombo(nPoints, nPixels, nEighths);
}

void CDlgToolFileTail::StepFont(int nDelta)
{
    const int n = m_pFont->currentIndex() + nDelta;
    // Stops at either end: with 10 entries at index 9, one step up gives 10 and is ignored. A
    // valid step changes the combo, whose signal then calls OnFontChanged.
    if (n >= 0 && n < m_pFont->count()) {
        m_pFont->setCurrentIndex(n);
    }
}

void CDlgToolFileTail::wheelEvent(QWheelEvent* pEvent)
{
    // A step is one combo entry per event, however far the wheel turned; without Ctrl the event
    // goes on to the base class.
    if ((pEvent->modifiers() & Qt::ControlModifier) && pEvent->angleDelta().y() != 0) {
        // Towards the user: one size smaller.
        StepFont(pEvent->angleDelta().y() < 0 ? -1 : 1);
        pEvent->accept();
        return;
    }
    MDialog::wheelEvent(pEvent);
}

bool CDlgToolFileTail::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pEvent->type() == QEvent::Wheel && (pWatched == m_pTail || (m_pTail && pWatched == m_pTail->viewport()))) {
        auto* pWheel = static_cast<QWheelEvent*>(pEvent);
        if ((pWheel->modifiers() & Qt::ControlModifier) && pWheel->angleDelta().y() != 0) {
            StepFont(pWheel->angleDelta().y() < 0 ? -1 : 1);
            // Ends the event here, so the text does not scroll and wheelEvent does not take a
            // second step for the same turn.
            return true;
        }
    }
    return MDialog::eventFilter(pWatched, pEvent);
}

void CDlgToolFileTail::OnOpen()
{
    QTreeWidgetItem* pItem = m_pList->currentItem();
    // Only an absolute path is passed on; anything else, or no row, gives a beep.
    if (pItem == nullptr || m_sCurrentFile.empty() || m_sCurrentFile.front() != '/') {
        QApplication::beep();
        return;
    }
    // Uses the size from the last poll; a row without a result yet counts as 0 and opens without a
    // question.
    const double dKB = static_cast<double>(pItem->data(kColSize, kRoleBytes).toLongLong()) / 1024.0;
    if (dKB > kLargeOpenKB) {
        MMessageBox box(fmt::sprintf("Because this file (%s) is large (%s), opening may take a while or posssibly "
                                     "not succeed.\r\rPlease confirm File Open request.",
                                     m_sCurrentFile, CFormatNumeric::SmartSize(dKB, 2)),
                        GetDarkMode(), MB_OKCANCEL, this);
        if (box.DoSmall() != IDOK) {
            return;
        }
    }
    CProcessLauncher launcher("xdg-open", {m_sCurrentFile});
}

void CDlgToolFileTail::OnExplore()
{
    if (m_sCurrentFile.empty() || m_sCurrentFile.front() != '/') {
        QApplication::beep();
        return;
    }
    const size_t nSlash = m_sCurrentFile.find_last_of('/');
    // Keeps the slash: "/var/log/a.log" has its last one at index 8 and gives "/var/log/", while
    // "/a.log" gives "/".
    CProcessLauncher launcher("xdg-open", {m_sCurrentFile.substr(0, nSlash + 1)});
}

void CDlgToolFileTail::DeleteSelected()
{
    if (m_pList->currentItem() == nullptr || m_sCurrentFile.empty() || m_sCurrentFile.front() != '/') {
        QApplication::beep();
        return;
    }
    // The tail keeps the path, not the file: the Trash takes it whole and a file manager can put it back.
    const std::string sPath = m_sCurrentFile;
    // The question, the move and the error text all use the copied path, even if the current file
    // changes while a box is open.
    MMessageBox ask(fmt::format("Move this file to the Trash?\r\r{}", sPath), GetDarkMode(), MB_YESNO, this);
    if (ask.DoSmall() != IDYES) {
        return;
    }
    CRecycleFile rf;
    if (!rf.Recycle(sPath)) {
        MMessageBox err(fmt::format("The file could not be moved to the Trash.\r\r{}", rf.m_sError), GetDarkMode(),
                        MB_OK, this);
        err.DoSmall();
        return;
    }
    // Reached only after the move succeeded; a refusal or an error leaves the row in the list.
    RemoveSelected();
}

void CDlgToolFileTail::OnPauseResume()
{
    m_bPaused = !m_bPaused;
    // A click has flipped the button already, a call from AddFile has not; setting it from
    // m_bPaused makes both agree. Down means that monitoring runs.
    m_pPause->setChecked(!m_bPaused);
    m_pPause->setText(m_bPaused ? "Resume" : "Pause");
    AddToolTip(m_pPause, m_bPaused ? "Resume file monitoring" : "Pause file monitoring");
    if (!m_bPaused && !m_sCurrentFile.empty()) {
        // Does not wait for the next tick; the tail is read again only if the size changed during
        // the pause.
        StartPoll(false);
    }
}

void CDlgToolFileTail::OnPin()
{
    const bool bCompact = !IsCompact();
    // Sets the button to the real state, whether a click or OnFirstPaint brought the call.
    m_pPin->setChecked(bCompact);
    if (!bCompact) {
        setWindowOpacity(1.0);
    }
    SetTopMost(bCompact);
    if (bCompact) {
        setWindowOpacity(0.85);
    }
    // Comes last, because UpdateControls asks IsCompact again and must see the new state.
    UpdateControls(false);
}

// Sets two separate things: the compact view decides what is visible, and bBusy decides whether
// Add, Remove, Open and Explore can be pressed. The path label appears only in the compact view,
// where the list is hidden.
void CDlgToolFileTail::UpdateControls(bool bBusy)
{
    const bool bCompact = IsCompact();
    m_pStatus->setVisible(bCompact);
    m_pList->setVisible(!bCompact);
    for (QWidget* p : m_arrFullOnly) {
        p->setVisible(!bCompact);
    }
    for (int nId : {int(IDC_ADD), int(IDC_REMOVE), int(IDC_OPEN), int(IDC_EXPLORE)}) {
        if (QWidget* p = GetDlgItem(nId)) {
            p->setEnabled(!bBusy);
        }
    }
}

std::string CDlgToolFileTail::TailText() const
{
    return m_pTail->DisplayTextUtf8();
}

std::string CDlgToolFileTail::FooterText() const
{
    return m_pFooter->text().toStdString();
}

// The row is an index in the current sort order; one out of range gives 0.
unsigned CDlgToolFileTail::RowFade(int nRow) const
{
    const QTreeWidgetItem* p = m_pList->topLevelItem(nRow);
    return p == nullptr ? 0 : m_Fade.Get(p->data(kColFile, kRoleId).toInt());
}

// Hands the command line's path to the dialog and returns 0 however the dialog was closed.
int RunFileTailRole(CZubrick2App& app)
{
    CDlgToolFileTail dlg(app.m_Settings.m_bDarkTheme, app.m_sCmdFolder);
    dlg.DoModal();
    return 0;
}
