// The Paths page of the options dialog.
#include "config/ui/CDlgConfigPaths.h"

#include "app/CZubrick2App.h"
#include "app/ZuMessages.h"
#include "base/util/CBrowseRequest.h"
#include "config/ui/CConfigSeams.h"
#include "config/ui/CDlgFileType.h"
#include "indexing/CIndexDefaults.h"
#include "kit/MMessageBox.h"
#include "platform/CSpawn.h"
#include "platform/ZuTime.h"

#include <fmt/printf.h>

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdlib>
#include <filesystem>

namespace {

// Edits the include and omit paths and the noise folders, with m_model holding the data and two
// lists showing it. Most actions change the model and then refill the list concerned, which
// deletes its rows, so row pointers must not be used after a fill. Rows are tied to the model by
// their text: the path in kColPath, or the folder name in the noise list, is what the handlers
// read back and pass on. The action column is read back too, to decide which way to switch. In
// wizard mode the same page shows an introduction and fewer controls.
enum PathColumn
{
    kColId = 0,
    kColType,
    kColDisk,
    kColPath,
    kColAction,
    kColAvailable
};

// Shared set-up of the two lists. Sorting stays off so the rows keep the model's order, and
// several rows can be selected because switch and delete work on the whole selection. The custom
// menu policy is what makes Qt send the signal that the context menus hang on.
QTreeWidget* MakeList(QWidget* pParent, const QStringList& arrColumns)
{
    auto* pList = new QTreeWidget(pParent);
    pList->setColumnCount(arrColumns.size());
    pList->setHeaderLabels(arrColumns);
    pList->setRootIsDecorated(false);
    pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    pList->setAllColumnsShowFocus(true);
    pList->setUniformRowHeights(true);
    pList->setSortingEnabled(false);
    pList->setContextMenuPolicy(Qt::CustomContextMenu);
    return pList;
}

} // namespace

CDlgConfigPaths::CDlgConfigPaths(CZubrick2App* pApp, QWidget* pParent) : CConfigPage(pApp, pParent), m_model(m_pDb)
{
    setObjectName("DlgConfigPaths");
    // The model's messages appear as boxes over this page. The lambda reads m_bDark when a message
    // comes, so a theme set after construction still applies.
    m_model.m_mapPaths.m_fnMessage = [this](const std::string& s) { MMessageBox(s, m_bDark, MB_OK, this).DoSmall(); };
    m_model.m_mapOmits.m_fnMessage = m_model.m_mapPaths.m_fnMessage;
}

bool CDlgConfigPaths::OnInitDialog()
{
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(MakeHeader(m_bWizardMode ? "Configure" : "Where to search"));
    if (m_bWizardMode) {
        auto* pIntro = new QLabel("Choose the folders to search.  The index is built from them when you press "
                                  "\"Next >\"; you can change them later in the Options.",
                                  this);
        pIntro->setWordWrap(true);
        SetCtrlId(pIntro, 1290, "WizardIntro");
        pLayout->addWidget(pIntro);
    }
    m_pPathCaption = new QLabel("Index Paths", this);
    SetCtrlId(m_pPathCaption, 1066);
    pLayout->addWidget(m_pPathCaption);

    m_pPathList = MakeList(this, {"ID", "Type", "Disk", "Path", "Action", "Available"});
    SetCtrlId(m_pPathList, 1028, "PathList");
    // The id and the availability are kept as text in hidden columns; the user sees availability
    // as the yellow row colour instead.
    m_pPathList->hideColumn(kColId);
    m_pPathList->hideColumn(kColAvailable);
    m_pPathList->setColumnWidth(kColType, 110);
    m_pPathList->setColumnWidth(kColDisk, 150);
    m_pPathList->setColumnWidth(kColPath, 320);
    m_pPathList->setMinimumHeight(150);
    pLayout->addWidget(m_pPathList, 3);
    // Double-click or Enter on a path switches it, the same as the button.
    connect(m_pPathList, &QTreeWidget::itemActivated, this, [this]() { OnSwitchIncludeOmit(); });
    connect(m_pPathList, &QTreeWidget::itemSelectionChanged, this, [this]() { _UpdateSwitchTip(); });
    connect(m_pPathList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pt) {
        QMenu menu(this);
        // The argument is the kind of path: 1 adds an omit path and 2 an include path. The buttons
        // below use the same numbers.
        menu.addAction("&Add...", this, [this]() { OnAddPath(2); });
        menu.addAction("&Switch", this, [this]() { OnSwitchIncludeOmit(); });
        menu.addAction("&Delete", this, [this]() { OnDeletePath(); });
        // The point is relative to the viewport, below the header, so it is mapped from there.
        menu.exec(m_pPathList->viewport()->mapToGlobal(pt));
    });

    auto* pPathButtons = new QHBoxLayout();
    m_pPathCount = new QLabel("Paths: 0", this);
    SetCtrlId(m_pPathCount, 1068);
    pPathButtons->addWidget(m_pPathCount);
    pPathButtons->addStretch(1);
    QPushButton* pInclude = AddButton("+ &Include", 1412, [this]() { OnAddPath(2); });
    QPushButton* pOmit = AddButton("+ &Omit", 1043, [this]() { OnAddPath(1); });
    QPushButton* pSwitch = AddButton("&Switch", 1553, [this]() { OnSwitchIncludeOmit(); });
    QPushButton* pDel = AddButton("D&el", 1023, [this]() { OnDeletePath(); });
    QPushButton* pDefaults = AddButton("De&faults", 1173, [this]() { OnDefaults(); });
    QPushButton* pExplore = AddButton("E&xplore", 1046, [this]() { OnExplore(); });
    for (QPushButton* p : {pInclude, pOmit, pSwitch, pDel, pDefaults, pExplore}) {
        pPathButtons->addWidget(p);
    }
    pLayout->addLayout(pPathButtons);
    AddToolTip(pDefaults, "Apply defaults for Index paths and Noise folders");
    AddToolTip(pExplore, "Explore the selected Path");
    AddToolTip(pDel, "Delete the selected Path");
    AddToolTip(pOmit, "Add an Omit Path");
    AddToolTip(pInclude, "Add an Include Path");

    auto* pNoiseCaption =
        new QLabel("Noise folders (and children) are omitted unless specifically included above", this);
    SetCtrlId(pNoiseCaption, 1055);
    pLayout->addWidget(pNoiseCaption);
    m_pNoiseList = MakeList(this, {"ID", "Folder Name"});
    SetCtrlId(m_pNoiseList, 1230, "NoiseList");
    m_pNoiseList->hideColumn(0);
    m_pNoiseList->setMinimumHeight(90);
    pLayout->addWidget(m_pNoiseList, 2);
    connect(m_pNoiseList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pt) {
        QMenu menu(this);
        menu.addAction("&Add...", this, [this]() { OnAddNoiseFolder(); });
        menu.addAction("&Delete", this, [this]() { OnDeleteNoiseFolder(); });
        menu.exec(m_pNoiseList->viewport()->mapToGlobal(pt));
    });
    auto* pNoiseButtons = new QHBoxLayout();
    m_pNoiseCount = new QLabel("Noise Folders: 0", this);
    SetCtrlId(m_pNoiseCount, 1213);
    pNoiseButtons->addWidget(m_pNoiseCount);
    pNoiseButtons->addStretch(1);
    QPushButton* pNoiseAdd = AddButton("&Add", 1209, [this]() { OnAddNoiseFolder(); });
    QPushButton* pNoiseDel = AddButton("De&l", 1027, [this]() { OnDeleteNoiseFolder(); });
    pNoiseButtons->addWidget(pNoiseAdd);
    pNoiseButtons->addWidget(pNoiseDel);
    AddToolTip(pNoiseAdd, "Add a Noise folder configuration");
    AddToolTip(pNoiseDel, "Delete the selected Noise folder configuration");
    pLayout->addLayout(pNoiseButtons);

    // Hidden rather than left out, so the code that fills the count label and looks controls up by
    // id works the same in both modes.
    if (m_bWizardMode) {
        m_pNoiseCount->hide();
        pExplore->hide();
    }
    setTabOrder(m_pPathList, pInclude);
    SetDarkMode(m_bDark);
    EnableControls(true);
    return true;
}

void CDlgConfigPaths::_LoadData()
{
    // Passed on before Load(), so the model knows the mode while it loads.
    m_model.m_bWizardMode = m_bWizardMode;
    if (m_bWizardMode && m_pDb) {
        bool bChanged = false;
        CIndexDefaults::AddContextServerDataPaths(*m_pDb, &bChanged);
        // When paths were added, the path manager is reloaded before the broadcast, so that
        // receivers who ask it find the new paths. All of this comes ahead of m_model.Load(), so
        // the list can show them as well.
        if (bChanged && m_pSettings) {
            m_pSettings->m_PathMgr.Reload(m_pDb);
            zu::PostBroadcast(wm_PathsChange, 0, 0);
        }
    }
    m_model.Load();
    _RefreshLists();
}

void CDlgConfigPaths::EnableControls(bool bBusy)
{
    CConfigPage::EnableControls(bBusy);
    const bool bEnable = m_bLoaded && !bBusy;
    // Covers the buttons and both lists. An id without a control is passed over, which also makes
    // a call before OnInitDialog() harmless.
    for (int nId : {1412, 1043, 1553, 1023, 1173, 1209, 1027, 1046, 1028, 1230}) {
        if (QWidget* p = GetDlgItem(nId)) {
            p->setEnabled(bEnable);
        }
    }
}

void CDlgConfigPaths::_RefreshLists()
{
    _FillPathList();
    _FillNoiseList();
}

// Rebuilds the path list from the model. A non-empty sSelect names the one path to select; an
// empty one keeps the paths selected so far, as far as they are still listed.
void CDlgConfigPaths::_FillPathList(const std::string& sSelect)
{
    if (!m_pPathList) {
        return;
    }
    const int64_t nNow = zu::SteadyNowMs();
    // The mount table is read again only when it is more than 30999 ms old, so quick edits in a
    // row do not each pay for a scan. After a scan at 10000, a fill at 40999 still uses the old
    // table and one at 41000 reads it anew. A negative time means no scan yet.
    if (m_nLastVolumeScanMs < 0 || nNow - m_nLastVolumeScanMs > 30999) {
        m_mounts.Refresh();
        m_nLastVolumeScanMs = nNow;
    }
    // Has to be taken before clear(), which removes the rows the selection is read from.
    std::vector<std::string> arrKeep = sSelect.empty() ? SelectedPaths() : std::vector<std::string>{sSelect};
    m_pPathList->clear();
    int nUnavailable = 0;
    for (const CMap_Path::Item* pItem : m_model.m_mapPaths.LiveItems()) {
        auto* pRow = new QTreeWidgetItem(m_pPathList);
        std::error_code ec;
        // The form with an error code does not throw. A path that cannot be checked, for example
        // for lack of permission, counts as unavailable.
        const bool bExists = std::filesystem::exists(pItem->m_strPath, ec);
        pRow->setText(kColId, QString::number(pItem->m_nIdxPathID));
        // A path without a known mount leaves both columns blank.
        if (const CMountTable::Mount* pMount = m_mounts.Find(pItem->m_strPath)) {
            pRow->setText(kColType, QString::fromStdString(pMount->sTypeText));
            pRow->setText(kColDisk, QString::fromStdString(pMount->sDiskText));
        }
        pRow->setText(kColPath, QString::fromStdString(pItem->m_strPath));
        pRow->setText(kColAction, pItem->m_bInclude ? "Include" : "Omit");
        pRow->setText(kColAvailable, bExists ? "1" : "0");
        if (!bExists) {
            ++nUnavailable;
            for (int i = 0; i < m_pPathList->columnCount(); ++i) {
                pRow->setBackground(i, QColor(255, 255, 160));
                // Black text is set along with the yellow, since the dark theme's light text would
                // be hard to read on it.
                pRow->setForeground(i, QColor(0, 0, 0));
            }
        }
        for (const std::string& s : arrKeep) {
            if (s == pItem->m_strPath) {
                pRow->setSelected(true);
                // The Select flag adds to the selection. Without it, making a row current would
                // deselect the rows already restored, and only the last of several would stay
                // selected.
                m_pPathList->setCurrentItem(pRow, kColPath, QItemSelectionModel::Select);
            }
        }
    }
    m_pPathCaption->setText(nUnavailable > 0 ? "Index Paths: Specific paths to Include or Omit (Yellow paths are "
                                               "currently unavailable)"
                                             : "Index Paths");
    m_pPathCount->setText(QString("Paths: %1").arg(m_pPathList->topLevelItemCount()));
    // Called once more at the end, because the current row may have changed without a change of
    // selection.
    _UpdateSwitchTip();
}

void CDlgConfigPaths::_FillNoiseList(const std::string& sSelect)
{
    if (!m_pNoiseList) {
        return;
    }
    // Unlike the path list, this one does not keep the earlier selection; only a row whose name
    // equals sSelect is selected.
    m_pNoiseList->clear();
    for (const CMap_Path::Item* pItem : m_model.m_mapOmits.LiveItems()) {
        auto* pRow = new QTreeWidgetItem(m_pNoiseList);
        pRow->setText(0, QString::number(pItem->m_nIdxPathID));
        pRow->setText(1, QString::fromStdString(pItem->m_strPath));
        if (pItem->m_strPath == sSelect) {
            pRow->setSelected(true);
            m_pNoiseList->setCurrentItem(pRow, 1, QItemSelectionModel::Select);
        }
    }
    m_pNoiseCount->setText(
        QString::fromStdString(fmt::sprintf("Noise Folders: %d", m_pNoiseList->topLevelItemCount())));
}

// Gives the paths of the selected rows, or an empty list before the widgets exist. The order is
// that of Qt's selection and need not be the order on screen, so front() is not always the topmost
// row.
std::vector<std::string> CDlgConfigPaths::SelectedPaths() const
{
    std::vector<std::string> arr;
    if (m_pPathList) {
        for (QTreeWidgetItem* pRow : m_pPathList->selectedItems()) {
            arr.push_back(pRow->text(kColPath).toStdString());
        }
    }
    return arr;
}

void CDlgConfigPaths::_UpdateSwitchTip()
{
    QWidget* pSwitch = GetDlgItem(1553);
    // With no current row, as in an empty list, the tooltip stays as it was.
    QTreeWidgetItem* pRow = m_pPathList ? m_pPathList->currentItem() : nullptr;
    if (pSwitch && pRow) {
        pSwitch->setToolTip(pRow->text(kColAction) == "Include" ? "Switch selected Path to Omit"
                                                                : "Switch selected Path to Include");
    }
}

void CDlgConfigPaths::OnAddPath(int nKind)
{
    const std::vector<std::string> arrSel = SelectedPaths();
    const char* pszHome = std::getenv("HOME");
    // The folder dialog opens at the first selected path, else at the home folder, else at the
    // root when HOME is not set.
    const std::string sStart = !arrSel.empty() ? arrSel.front() : (pszHome ? pszHome : "/");
    Busy(true);
    const bool bInclude = nKind != 1;
    const std::string sCaption = std::string("Select Path To ") + (bInclude ? "Include" : "Omit");
    std::string sFolder = sStart;
    bool bChosen = false;
    if (m_pSettings) {
        bChosen = m_pSettings->BrowseFolder(true, sFolder, sCaption, false, true);
    } else {
        CBrowseRequest request;
        request.sStart = sStart;
        request.sCaption = sCaption;
        // A cancelled request has no value and becomes an empty folder, which counts as not
        // chosen.
        sFolder = request.Ask().value_or("");
        bChosen = !sFolder.empty();
    }
    if (bChosen) {
        std::string sListed;
        // A folder listed already keeps its own row, which takes the requested action.
        if (m_model.AddFolder(sFolder, bInclude, &sListed) != CConfigPathsModel::EAdd::Invalid) {
            // sListed is the path as the model lists it, which may differ from the text chosen, so
            // it is used to find the row to select. An invalid folder leaves the list as it is.
            _FillPathList(sListed);
        }
    }
    Busy(false);
}

void CDlgConfigPaths::OnSwitchIncludeOmit()
{
    const QList<QTreeWidgetItem*> arrRows = m_pPathList->selectedItems();
    if (arrRows.isEmpty()) {
        QApplication::beep();
        return;
    }
    // The first selected row decides for all of them: with Include, Omit, Omit selected, all three
    // become Omit. A mixed selection thus ends up uniform instead of each row flipping.
    const bool bInclude = arrRows.front()->text(kColAction) != "Include";
    for (QTreeWidgetItem* pRow : arrRows) {
        m_model.SetInclude(pRow->text(kColPath).toStdString(), bInclude);
        // The text is changed in place, which keeps the selection and saves a refill with its
        // check of each path on disk.
        pRow->setText(kColAction, bInclude ? "Include" : "Omit");
    }
    _UpdateSwitchTip();
}

void CDlgConfigPaths::OnDeletePath()
{
    const QList<QTreeWidgetItem*> arrRows = m_pPathList->selectedItems();
    if (arrRows.isEmpty()) {
        QApplication::beep();
        return;
    }
    int nFirst = m_pPathList->indexOfTopLevelItem(arrRows.front());
    for (QTreeWidgetItem* pRow : arrRows) {
        // Looks for the topmost selected row, since the selection may come in another order. The
        // positions hold during the loop because only the model changes; the rows go at the
        // refill.
        nFirst = std::min(nFirst, m_pPathList->indexOfTopLevelItem(pRow));
        m_model.RemovePath(pRow->text(kColPath).toStdString());
    }
    // The blank is not empty on purpose: an empty name would ask _FillPathList() to keep the old
    // selection.
    _FillPathList(" "); // nothing selected
    if (m_pPathList->topLevelItemCount() > 0) {
        // Selects the row that moved up into the gap, or the last one if the end was cut off. With
        // five rows and the last two deleted, nFirst is 3 and three rows are left, so min(3, 2)
        // selects row 2. Pressing delete repeatedly therefore works down the list.
        QTreeWidgetItem* pRow = m_pPathList->topLevelItem(std::min(nFirst, m_pPathList->topLevelItemCount() - 1));
        pRow->setSelected(true);
        m_pPathList->setCurrentItem(pRow);
    }
    m_pPathList->setFocus();
}

void CDlgConfigPaths::OnDefaults()
{
    Busy(true);
    MMessageBox box("Set default paths and noise folders?", m_bDark, MB_YESNO | MB_ICONQUESTION, this);
    if (box.DoSmall() == 1) {
        m_model.ApplyDefaults();
        // The defaults cover index paths and noise folders, so both lists are filled again.
        _RefreshLists();
    }
    Busy(false);
}

void CDlgConfigPaths::OnExplore()
{
    const std::vector<std::string> arrSel = SelectedPaths();
    if (arrSel.empty()) {
        QApplication::beep();
        return;
    }
    std::error_code ec;
    std::string sError;
    // Checked first so that a missing path gets a plain message instead of being handed to
    // xdg-open. With several paths selected, only the first is opened.
    if (!std::filesystem::exists(arrSel.front(), ec)) {
        MMessageBox("Path not be found.", m_bDark, MB_OK, this).DoSmall();
    } else if (!CSpawn::StartDetached({arrSel.front()}, "xdg-open", &sError)) {
        MMessageBox(sError, m_bDark, MB_OK, this).DoSmall();
    }
}

void CDlgConfigPaths::OnAddNoiseFolder()
{
    CDlgFileType dlg(this);
    dlg.m_nMode = CDlgFileType::FolderAdd;
    dlg.m_bDark = m_bDark;
    Busy(true);
    if (dlg.Run() == IDOK) {
        // A name already listed is selected before the message appears, so the user sees the
        // existing entry behind the box.
        if (m_model.m_mapOmits.Find(dlg.m_strText)) {
            _FillNoiseList(dlg.m_strText);
            MMessageBox("The requested folder [" + dlg.m_strText + "] cannot be added because it already exists.",
                        m_bDark, MB_OK, this)
                .DoSmall();
        } else if (m_model.AddNoiseFolder(dlg.m_strText)) {
            _FillNoiseList(dlg.m_strText);
        }
    }
    Busy(false);
}

void CDlgConfigPaths::OnDeleteNoiseFolder()
{
    const QList<QTreeWidgetItem*> arrRows = m_pNoiseList->selectedItems();
    if (arrRows.isEmpty()) {
        QApplication::beep();
        return;
    }
    // The names are read while the rows still exist. Refilling inside the loop would delete the
    // items that arrRows points to.
    for (QTreeWidgetItem* pRow : arrRows) {
        m_model.RemoveNoiseFolder(pRow->text(1).toStdString());
    }
    _FillNoiseList();
}
