// The File Types tool's window.
#include "tools/ui/CDlgToolFileTypes.h"

#include "app/CProcessLauncher.h"
#include "app/CZubrick2App.h"
#include "app/ZuMessages.h"
#include "base/util/CFormatNumeric.h"
#include "base/util/ZuStrings.h"
#include "kit/CPinMenu.h"
#include "kit/CTheme.h"
#include "kit/KitTheme.h"
#include "kit/MMessageBox.h"
#include "kit/MRegComboStack.h"
#include "kit/MStatic.h"
#include "kit/ZuFileTypeDesc.h"
#include "platform/CRegStore.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Holds the window position and the list's header state, both as base64 text. SaveState writes the
// values and OnInitDialog reads them, so a name changed in one place must change in the other. The
// folder history is kept elsewhere, under the key given to LoadFromReg.
constexpr const char* kRegSection = "SOFTWARE\\VelbroSoft\\Zu-Finder\\FileTypes";
// Item data role for the raw number behind a formatted cell. The Count column uses it as well as
// Size.
constexpr int kRoleBytes = Qt::UserRole;

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Counts and sizes sort as numbers, the texts as texts.
class CTypeItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Compares by whichever column the tree is sorted on now, or column 0 for an item that is in
    // no tree. The raw numbers are needed because the cells hold formatted text: as text "1,000"
    // sorts before "999", as numbers 999 comes first.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int nCol = treeWidget() != nullptr ? treeWidget()->sortColumn() : 0;
        if (nCol == CDlgToolFileTypes::kColCount || nCol == CDlgToolFileTypes::kColSize) {
            return data(nCol, kRoleBytes).toULongLong() < other.data(nCol, kRoleBytes).toULongLong();
        }
        return text(nCol).compare(other.text(nCol), Qt::CaseInsensitive) < 0;
    }
};

} // namespace

// Replaceable hook for the folder picker. The result stays empty unless the dialog fills it in,
// and OnSelectFolder takes an empty result as "no choice".
std::function<std::string(QWidget*, const std::vector<std::string>&)> CDlgToolFileTypes::s_fnPickFolder =
    [](QWidget*, const std::vector<std::string>& arrHistory) {
        std::string sFolder;
        theApp.m_Settings.BrowseFolderFromHistory(true, sFolder, "Select Folder", arrHistory);
        return sFolder;
    };

// Replaceable hook through which both the web search and the extension search start their program.
// Each argument is its own string, so the callers add no shell quoting.
std::function<void(const std::string&, const std::vector<std::string>&)> CDlgToolFileTypes::s_fnLaunch =
    [](const std::string& sProgram, const std::vector<std::string>& arrArgs) {
        CProcessLauncher launcher(sProgram, arrArgs);
    };

CDlgToolFileTypes::CDlgToolFileTypes(bool bDark, const std::string& sStartFolder, QWidget* pParent)
    : MDialog(pParent), m_sStartFolder(sStartFolder), m_pWorker(std::make_unique<CToolJobThread>())
{
    SetDarkMode(bDark);
    setObjectName("CDlgToolFileTypes");
}

// The stop request comes first so that a running walk ends early and the worker's teardown does
// not have to wait for the whole tree. SaveState does nothing here if OnDestroy has already saved.
CDlgToolFileTypes::~CDlgToolFileTypes()
{
    if (m_pStop) {
        m_pStop->request_stop();
    }
    m_pWorker.reset();
    SaveState();
}

void CDlgToolFileTypes::BuildMessageMap(MMessageMap& map)
{
    MDialog::BuildMessageMap(map);
    // The Find button has a single handler that both starts and cancels a scan. The Close button
    // carries IDOK and so needs no entry here.
    map.Clicked(IDC_BROWSE, &CDlgToolFileTypes::OnSelectFolder)
        .Clicked(IDC_FIND, &CDlgToolFileTypes::OnFindTypes)
        .Clicked(IDC_WEB, &CDlgToolFileTypes::OnWebSearch)
        .Clicked(IDC_SEARCH, &CDlgToolFileTypes::OnSearchExtension)
        .Registered(zu::kMsgExitNow, &CDlgToolFileTypes::OnExitNow);
}

// Closes the dialog on the application's exit message. This also works during a scan, when the
// Close button is disabled.
LRESULT CDlgToolFileTypes::OnExitNow(WPARAM, LPARAM)
{
    OnOK();
    return 0;
}

bool CDlgToolFileTypes::OnInitDialog()
{
    MDialog::OnInitDialog();
    const bool bDark = GetDarkMode();
    setWindowTitle("File Types");
    setMinimumSize(520, 320);
    setSizeGripEnabled(true);

    auto* pMain = new QVBoxLayout(this);
    auto* pTitle = MakeTitleLabel(this, "File Types");
    SetCtrlId(pTitle, IDC_TITLE, "title");
    pMain->addLayout(CPinMenu::MakeTitleRow(this, pTitle));

    auto* pTop = new QHBoxLayout;
    auto* pPathLabel = new QLabel("Select &Path", this);
    m_pFolder = new MRegComboStack(this);
    m_pFolder->setEditable(true);
    m_pFolder->setMinimumWidth(300);
    // Fills the box from the path history stored under DlgMain, not from this tool's own section;
    // SaveToReg in SaveState writes it back.
    m_pFolder->LoadFromReg("Zu-Finder", "DlgMain", "SeaPath");
    SetCtrlId(m_pFolder, IDC_FOLDER, "folder");
    pPathLabel->setBuddy(m_pFolder);
    m_pBrowse = new QPushButton("&...", this);
    m_pBrowse->setAutoDefault(false);
    m_pBrowse->setMaximumWidth(44);
    SetCtrlId(m_pBrowse, IDC_BROWSE, "browse");
    AddToolTip(m_pBrowse, "Select Path");
    m_pFind = new QPushButton("&Find Types Now", this);
    // Enter in the folder box starts the scan. The other buttons turn autoDefault off, because
    // otherwise a focused one would take over as the default.
    m_pFind->setDefault(true);
    SetCtrlId(m_pFind, IDC_FIND, "find");
    AddToolTip(m_pFind, "Find the File Types in your Path");
    pTop->addWidget(pPathLabel);
    pTop->addWidget(m_pFolder, 1);
    pTop->addWidget(m_pBrowse);
    pTop->addWidget(m_pFind);
    pMain->addLayout(pTop);

    m_pStatus = new QLabel("Results", this);
    SetCtrlId(m_pStatus, IDC_STATUS, "status");
    pMain->addWidget(m_pStatus);

    m_pList = new QTreeWidget(this);
    m_pList->setColumnCount(4);
    m_pList->setHeaderLabels({"Extension", "File Type", "Count", "Size"});
    m_pList->setRootIsDecorated(false);
    m_pList->setUniformRowHeights(true);
    m_pList->header()->resizeSection(kColExt, 199);
    m_pList->header()->resizeSection(kColType, 263);
    m_pList->header()->resizeSection(kColCount, 108);
    m_pList->header()->resizeSection(kColSize, 120);
    m_pList->setSortingEnabled(true);
    m_pList->setContextMenuPolicy(Qt::CustomContextMenu);
    SetCtrlId(m_pList, IDC_LIST, "list");
    connect(m_pList, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& pt) { ShowRowMenu(pt); });
    connect(m_pList, &QTreeWidget::itemActivated, this, [this] { OnSearchExtension(); });
    pMain->addWidget(m_pList, 1);

    auto* pTotals = new QHBoxLayout;
    // Adds a caption and a bold value label that starts at "0", and returns the value label so
    // that OnScanDone can fill it in later.
    auto addTotal = [&](const char* pszLabel, int nId, const char* pszName) {
        pTotals->addWidget(new QLabel(pszLabel, this));
        auto* p = new QLabel("0", this);
        QFont fb = p->font();
        fb.setBold(true);
        p->setFont(fb);
        SetCtrlId(p, nId, pszName);
        pTotals->addWidget(p);
        pTotals->addSpacing(18);
        return p;
    };
    m_pTotalFiles = addTotal("Total Files", IDC_TOTAL_FILES, "totalFiles");
    m_pTotalTypes = addTotal("Total Files Types", IDC_TOTAL_TYPES, "totalTypes");
    m_pTotalSize = addTotal("Total Size", IDC_TOTAL_SIZE, "totalSize");
    pTotals->addStretch();
    pMain->addLayout(pTotals);

    auto* pButtons = new QHBoxLayout;
    m_pWeb = new QPushButton("&Google", this);
    m_pWeb->setAutoDefault(false);
    SetCtrlId(m_pWeb, IDC_WEB, "web");
    AddToolTip(m_pWeb, "Search the internet for information on the selected Extension");
    m_pSearch = new QPushButton("&Zu-Finder", this);
    m_pSearch->setAutoDefault(false);
    SetCtrlId(m_pSearch, IDC_SEARCH, "search");
    AddToolTip(m_pSearch, "Zu-Finder your computer for the selected Extension");
    m_pClose = new QPushButton("&Close", this);
    m_pClose->setAutoDefault(false);
    SetCtrlId(m_pClose, IDOK, "close");
    AddToolTip(m_pClose, "Close This Tool");
    pButtons->addWidget(m_pWeb);
    pButtons->addWidget(m_pSearch);
    pButtons->addStretch();
    pButtons->addWidget(m_pClose);
    pMain->addLayout(pButtons);

    setTabOrder(m_pFolder, m_pBrowse);
    setTabOrder(m_pBrowse, m_pFind);
    setTabOrder(m_pFind, m_pList);
    setTabOrder(m_pList, m_pWeb);
    setTabOrder(m_pWeb, m_pSearch);
    setTabOrder(m_pSearch, m_pClose);

    setStyleSheet(CTheme::WindowStyleSheet(bDark));
    zu::kit::ApplyTheme(this, bDark);

    // Spaces and tabs around the start folder are dropped, so " /home/a " becomes "/home/a". A
    // lone quote is no path: it asks for the picker, which OnFirstPaint opens once the window is
    // visible.
    const std::string s = zu::Trim(m_sStartFolder, " \t");
    m_sStartFolder = s;
    if (s == "\"") {
        m_bAskFolder = true;
        m_sStartFolder.clear();
    } else if (!s.empty()) {
        m_pFolder->SetText(s);
    }

    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    std::string sGeom, sHeader;
    if (pStore && pStore->GetString(kRegSection, "WindowPos", sGeom) && !sGeom.empty()) {
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(sGeom)));
    } else {
        resize(760, 560);
    }
    if (pStore && pStore->GetString(kRegSection, "\\FTypes", sHeader) && !sHeader.empty()) {
        // Replaces the default column widths set above and brings back the sort column and
        // direction. The flag then keeps the first scan from forcing its own order by size.
        m_pList->header()->restoreState(QByteArray::fromBase64(QByteArray::fromStdString(sHeader)));
        m_bSortedOnce = true; // the user's last sort
    }
    // There are no rows yet, so this leaves the web and search buttons disabled until a scan finds
    // something.
    EnableControls(true);
    m_pFolder->setFocus();
    return true;
}

void CDlgToolFileTypes::OnFirstPaint()
{
    // After the window is on screen: the folder picker or the start folder's walk.
    if (m_bAskFolder) {
        // Picking only fills the folder box; the walk waits for the Find button. A start folder is
        // already in the box, which is where OnFindTypes reads it.
        OnSelectFolder();
    } else if (!m_sStartFolder.empty()) {
        OnFindTypes();
    }
}

// Runs at most once, from OnDestroy or the destructor, whichever comes first. A null list means
// OnInitDialog never built the widgets, so there is nothing to save.
void CDlgToolFileTypes::SaveState()
{
    if (m_bSaved || m_pList == nullptr) {
        return;
    }
    m_bSaved = true;
    m_pFolder->SaveToReg();
    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    if (pStore) {
        pStore->SetString(kRegSection, "WindowPos", saveGeometry().toBase64().toStdString());
        pStore->SetString(kRegSection, "\\FTypes", m_pList->header()->saveState().toBase64().toStdString());
    }
}

// Only asks the walk to stop and does not wait for it; the worker itself is torn down in the
// destructor.
void CDlgToolFileTypes::OnDestroy()
{
    if (m_pStop) {
        m_pStop->request_stop();
    }
    SaveState();
    MDialog::OnDestroy();
}

void CDlgToolFileTypes::SetFolderText(const std::string& sFolder)
{
    m_pFolder->SetText(sFolder);
}

// Find is left out on purpose: during a scan it is the Cancel button and must stay clickable. The
// web and search buttons also need at least one row, so m_bHasRows has to be up to date before
// this is called.
void CDlgToolFileTypes::EnableControls(bool bEnable)
{
    for (QWidget* p :
         {static_cast<QWidget*>(m_pFolder), static_cast<QWidget*>(m_pBrowse), static_cast<QWidget*>(m_pClose)}) {
        p->setEnabled(bEnable);
    }
    m_pWeb->setEnabled(bEnable && m_bHasRows);
    m_pSearch->setEnabled(bEnable && m_bHasRows);
}

// Everything, Find included, is disabled while the picker is open, so no scan can start underneath
// it. An empty choice leaves the folder box as it was.
void CDlgToolFileTypes::OnSelectFolder()
{
    EnableControls(false);
    m_pFind->setEnabled(false);
    const std::string s = s_fnPickFolder(this, m_pFolder->BrowseHistory());
    if (!s.empty()) {
        m_pFolder->AddNewItem(s);
    }
    m_pFind->setEnabled(true);
    EnableControls(true);
}

// Starts a scan, or cancels the running one. The walk runs as a job on the worker, which posts
// progress texts and finally the result back to the UI thread, where OnScanDone takes over.
void CDlgToolFileTypes::OnFindTypes()
{
    if (m_bScanning) {
        // Cancel: the walk stops at its next folder.
        if (m_pStop) {
            m_pStop->request_stop();
        }
        // m_bScanning stays true and the button stays disabled until OnScanDone arrives, so a new
        // scan cannot overlap the one still winding down.
        m_pFind->setEnabled(false);
        return;
    }
    // The old rows go before the folder is checked, so an empty path also leaves an empty list.
    // The flag is cleared with them, or the row buttons would be enabled with nothing to act on.
    m_pList->clear();
    m_bHasRows = false;
    const std::string sFolder = zu::Trim(m_pFolder->GetText(), " ");
    if (sFolder.empty()) {
        MMessageBox box("Specify a path with the [...] button", GetDarkMode(), MB_OK, this);
        box.DoSmall();
        EnableControls(true);
        return;
    }
    m_pFolder->AddNewItem(sFolder);
    m_bScanning = true;
    EnableControls(false);
    m_pFind->setText("Cancel");
    m_pStatus->setText("Zu-Finder 26.0 - File Types -> Scanning ...");
    // Each scan needs a new stop source, because a requested stop cannot be withdrawn. It is
    // shared so that the job can keep using it independently of the dialog's member.
    m_pStop = std::make_shared<std::stop_source>();
    std::shared_ptr<std::stop_source> pStop = m_pStop;
    QPointer<CDlgToolFileTypes> pThis(this);
    m_pWorker->Post([pThis, pStop, sFolder](std::stop_token stopWorker) {
        // Joins the two ways to stop: the walk watches only the scan's own token, so a stop of the
        // worker thread is passed on to it. If the worker was already told to stop, the callback
        // fires at once.
        std::stop_callback onWorkerStop(stopWorker, [pStop] { pStop->request_stop(); });
        auto pResult = std::make_shared<CFileTypesScan::Result>(
            CFileTypesScan::Scan(sFolder, pStop->get_token(), [pThis](const std::string& sDir) {
                const QString q = Q("-> Scanning Path " + sDir);
                // Widgets may be touched only on the UI thread, so the worker queues the text
                // instead of setting the label itself.
                QMetaObject::invokeMethod(
                    pThis.data(),
                    [pThis, q] {
                        // Progress that arrives after the scan has ended is dropped, so it cannot
                        // overwrite the final status.
                        if (pThis && pThis->m_bScanning) {
                            pThis->m_pStatus->setText(q);
                        }
                    },
                    Qt::QueuedConnection);
            }));
        // Hands the result over by shared pointer, so the rows are not copied between the threads.
        QMetaObject::invokeMethod(
            pThis.data(),
            [pThis, pResult] {
                if (pThis) {
                    pThis->OnScanDone(pResult);
                }
            },
            Qt::QueuedConnection);
    });
}

// Looks each extension up once per dialog and keeps the answer, even an empty one, so repeated
// scans do not query the same type again.
std::string CDlgToolFileTypes::Description(const std::string& sExt)
{
    auto it = m_mapDesc.find(sExt);
    if (it != m_mapDesc.end()) {
        return it->second;
    }
    const std::string sDesc = zu::GetDescForExt(sExt);
    m_mapDesc.emplace(sExt, sDesc);
    return sDesc;
}

// Runs on the UI thread when the walk has finished or been cancelled. A cancelled scan adds no
// rows, but its file count and size are still shown.
void CDlgToolFileTypes::OnScanDone(const std::shared_ptr<CFileTypesScan::Result>& pResult)
{
    m_bScanning = false;
    m_pFind->setText("&Find Types Now");
    m_pFind->setEnabled(true);
    const QLocale loc;
    if (!pResult->bCancelled) {
        // With sorting on, items would be re-sorted as they go in. Turning it back on after the
        // insert sorts the whole list once by the header's current column.
        m_pList->setSortingEnabled(false);
        QList<QTreeWidgetItem*> arrItems;
        for (const CFileTypesScan::Row& r : pResult->arrRows) {
            auto* p = new CTypeItem(QStringList{Q(r.sExt), Q(Description(r.sExt)), loc.toString(r.nCount),
                                                Q(CFileTypesScan::SizeText(r.nBytes))});
            // The visible text is for reading only, for example "1,234" in an English locale;
            // CTypeItem sorts by the plain 1234 stored here.
            p->setData(kColCount, kRoleBytes, static_cast<qulonglong>(r.nCount));
            p->setData(kColSize, kRoleBytes, static_cast<qulonglong>(r.nBytes));
            p->setTextAlignment(kColCount, Qt::AlignRight | Qt::AlignVCenter);
            p->setTextAlignment(kColSize, Qt::AlignRight | Qt::AlignVCenter);
            arrItems.append(p);
        }
        m_pList->addTopLevelItems(arrItems);
        m_pList->setSortingEnabled(true);
    }
    m_bHasRows = m_pList->topLevelItemCount() > 0;
    if (m_bHasRows) {
        // Only the first scan that finds rows, with no saved header state, sorts by size with the
        // largest first. After that the user's own choice of column stands.
        if (!m_bSortedOnce) {
            m_pList->sortByColumn(kColSize, Qt::DescendingOrder);
            m_bSortedOnce = true;
        }
        // Must follow the sorting, so that the row selected is the one shown at the top. It also
        // gives the web and search buttons an extension to work on straight away.
        m_pList->setCurrentItem(m_pList->topLevelItem(0));
        m_pList->setFocus();
    }
    m_pTotalFiles->setText(loc.toString(static_cast<qlonglong>(pResult->nFiles)));
    m_pTotalTypes->setText(loc.toString(m_pList->topLevelItemCount()));
    m_pTotalSize->setText(Q(CFormatNumeric::SmartSize(pResult->dTotalKB, 2)));
    m_pStatus->setText(pResult->bCancelled ? "Results (cancelled: the totals are those counted so far)" : "Results");
    ++m_nScans;
    EnableControls(true);
}

// Takes the extension from the current row's cell. With no current row it returns an empty string,
// on which both callers beep and stop.
std::string CDlgToolFileTypes::SelectedExt() const
{
    const QTreeWidgetItem* p = m_pList->currentItem();
    return p == nullptr ? std::string() : p->text(kColExt).toStdString();
}

void CDlgToolFileTypes::OnWebSearch()
{
    const std::string sExt = SelectedExt();
    if (sExt.empty()) {
        QApplication::beep();
        return;
    }
    // Percent-encoding keeps characters with a meaning in a URL inside the query: ".c++" becomes
    // ".c%2B%2B", while the plus signs added here stand for spaces.
    const QString sQuery = QString::fromUtf8(QUrl::toPercentEncoding(Q(sExt))) + "+file+type";
    s_fnLaunch("xdg-open", {("https://www.google.com/search?hl=en&q=" + sQuery).toStdString()});
}

void CDlgToolFileTypes::OnSearchExtension()
{
    const std::string sExt = SelectedExt();
    if (sExt.empty()) {
        QApplication::beep();
        return;
    }
    std::string sFolder = m_pFolder->GetText();
    // The folder gets a closing slash if it lacks one: ".log" with "/var/log" gives the pattern
    // "*.log::/var/log/". An empty folder stays empty rather than turning into the root.
    if (!sFolder.empty() && sFolder.back() != '/') {
        sFolder += '/';
    }
    // One argument: the pattern and the folder to search it in.
    s_fnLaunch("zu-finder", {CProcessLauncher::OptionArg("SearchFile", "*" + sExt + "::" + sFolder)});
}

// A click below the rows shows no menu. The clicked row is made current first, because both
// actions read the current row and not the click position. Dismissing the menu returns null, which
// matches neither action.
void CDlgToolFileTypes::ShowRowMenu(const QPoint& pt)
{
    if (m_pList->itemAt(pt) == nullptr) {
        return;
    }
    m_pList->setCurrentItem(m_pList->itemAt(pt));
    QMenu menu(this);
    QAction* pWeb = menu.addAction("Internet Search");
    QAction* pOwn = menu.addAction("Zu-Finder");
    QAction* pChosen = menu.exec(m_pList->viewport()->mapToGlobal(pt));
    if (pChosen == pWeb) {
        OnWebSearch();
    } else if (pChosen == pOwn) {
        OnSearchExtension();
    }
}

// This and the getters below return the label's text as displayed, with the locale's digit
// grouping, so a caller must not expect a bare number.
std::string CDlgToolFileTypes::TotalFiles() const
{
    return m_pTotalFiles->text().toStdString();
}

std::string CDlgToolFileTypes::TotalTypes() const
{
    return m_pTotalTypes->text().toStdString();
}

std::string CDlgToolFileTypes::TotalSize() const
{
    return m_pTotalSize->text().toStdString();
}

std::string CDlgToolFileTypes::StatusText() const
{
    return m_pStatus->text().toStdString();
}

// Shows the dialog modally with the configured theme and the command line's folder, and returns 0
// however the dialog was closed.
int RunFileTypesRole(CZubrick2App& app)
{
    CDlgToolFileTypes dlg(app.m_Settings.m_bDarkTheme, app.m_sCmdFolder);
    dlg.DoModal();
    return 0;
}
