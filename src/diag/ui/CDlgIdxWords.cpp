// The examine-file-index dialog.
#include "diag/ui/CDlgIdxWords.h"

#include "app/CZubrick2App.h"
#include "kit/KitTheme.h"
#include "kit/MMessageBox.h"
#include "kit/MStatic.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// Numbers sort as numbers.
class CNumItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Called by the tree for each comparison of a sort. The id and weight columns are compared as
    // integers, so 9 comes before 10, where text order would put "10" first; the word column is
    // compared as text.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        // An item that is not in a tree has no sort column to ask for and falls back to column 0.
        const int nCol = treeWidget() != nullptr ? treeWidget()->sortColumn() : 0;
        if (nCol <= 1) {
            return text(nCol).toLongLong() < other.text(nCol).toLongLong();
        }
        return text(nCol) < other.text(nCol);
    }
};

} // namespace

CDlgIdxWords::CDlgIdxWords(MLiteDb* pDb, CLogMgr* pLog, int nShowSearchDiag, bool bDark, QWidget* pParent)
    : MDialog(pParent), m_report(pDb, pLog, nShowSearchDiag)
{
    SetDarkMode(bDark);
    setObjectName("CDlgIdxWords");
}

void CDlgIdxWords::BuildMessageMap(MMessageMap& map)
{
    MDialog::BuildMessageMap(map);
    map.Clicked(IDC_REFRESH, &CDlgIdxWords::OnBnClickedRefresh)
        .Clicked(IDC_CLEAR_PLANS, &CDlgIdxWords::OnBnClickedClearQueryPlans)
        .Clicked(IDC_CLOSE_X, &CDlgIdxWords::OnBnClickedX);
}

bool CDlgIdxWords::OnInitDialog()
{
    MDialog::OnInitDialog();
    setWindowTitle("Examine File Index");
    auto* pMain = new QVBoxLayout(this);
    auto* pTitle = MakeTitleLabel(this, "Examine File Index");
    SetCtrlId(pTitle, IDC_TITLE, "title");
    pMain->addWidget(pTitle);
    m_pHeader = new QPlainTextEdit(this);
    m_pHeader->setReadOnly(true);
    // Four text lines plus 14 pixels. The height is fixed, so extra room in the window goes to the
    // word list, which has the stretch factor.
    m_pHeader->setFixedHeight(m_pHeader->fontMetrics().lineSpacing() * 4 + 14);
    SetCtrlId(m_pHeader, IDC_HEADER, "header");
    pMain->addWidget(m_pHeader);
    m_pList = new QTreeWidget(this);
    m_pList->setColumnCount(3);
    m_pList->setHeaderLabels({"WordID", "Weight", "Word"});
    m_pList->setRootIsDecorated(false);
    m_pList->setUniformRowHeights(true);
    m_pList->header()->resizeSection(1, 82);
    m_pList->header()->resizeSection(2, 212);
    // The id column is hidden but still filled. Weight therefore stays column 1 and Word column 2,
    // the numbers that CNumItem and the sort in FillWordList rely on.
    m_pList->setColumnHidden(0, true);
    m_pList->setSortingEnabled(true);
    SetCtrlId(m_pList, IDC_WORDS, "words");
    pMain->addWidget(m_pList, 1);
    auto* pButtons = new QHBoxLayout;
    auto* pRefresh = new QPushButton("Refresh", this);
    SetCtrlId(pRefresh, IDC_REFRESH, "refresh");
    auto* pClear = new QPushButton("Clear Query Plans", this);
    SetCtrlId(pClear, IDC_CLEAR_PLANS, "clearPlans");
    AddToolTip(pClear, "Empty the stored wildcard query plans; new searches rebuild them as needed");
    auto* pOk = new QPushButton("OK", this);
    SetCtrlId(pOk, IDOK, "ok");
    pOk->setDefault(true);
    // Push buttons in a Qt dialog are auto-default and would take the Enter key from OK while they
    // have the focus.
    for (QPushButton* p : {pRefresh, pClear}) {
        p->setAutoDefault(false);
        pButtons->addWidget(p);
    }
    pButtons->addStretch();
    pButtons->addWidget(pOk);
    pMain->addLayout(pButtons);
    setTabOrder(m_pList, pRefresh);
    setTabOrder(pRefresh, pClear);
    setTabOrder(pClear, pOk);
    zu::kit::ApplyTheme(this, GetDarkMode());
    resize(460, 560);
    // A negative id means that the caller set no file, so nothing is loaded.
    if (m_nFileID >= 0) {
        m_report.LoadFileInfo(m_nFileID);
        // The path id found by the load wins; the caller's is a fallback for a load that left it
        // negative.
        if (m_nPathID >= 0 && m_report.m_nPathID < 0) {
            m_report.m_nPathID = m_nPathID;
        }
    }
    return true;
}

void CDlgIdxWords::OnFirstPaint()
{
    // After the window is on screen: reading the file can take a moment.
    ShowHeader(true);
    raise();
    activateWindow();
}

// Has the report collect the words, then rebuilds the tree from m_arrRows. Painting is off
// meanwhile, so the window does not show the half-built list.
void CDlgIdxWords::FillWordList()
{
    m_report.FillWordList();
    m_pList->setUpdatesEnabled(false);
    // Sorting stays off during the insertion, so the rows are ordered once at the end and not
    // while they are being added.
    m_pList->setSortingEnabled(false);
    m_pList->clear();
    QList<QTreeWidgetItem*> arrItems;
    arrItems.reserve(static_cast<int>(m_report.m_arrRows.size()));
    for (const auto& r : m_report.m_arrRows) {
        arrItems.append(
            new CNumItem({QString::number(r.nWordID), QString::number(r.nWeight), QString::fromStdString(r.sWord)}));
    }
    // The tree takes ownership of the items; the next clear() deletes them.
    m_pList->addTopLevelItems(arrItems);
    m_pList->setSortingEnabled(true);
    // Each refill returns to ascending word order, whatever column the user had sorted by. The row
    // selected below is thus the first word in that order.
    m_pList->sortByColumn(2, Qt::AscendingOrder);
    if (m_pList->topLevelItemCount() > 0) {
        m_pList->setCurrentItem(m_pList->topLevelItem(0));
    }
    m_pList->setUpdatesEnabled(true);
}

// With bRefill the words are collected again before the header text is taken from the report;
// without it the list stays as it is and just the header is renewed.
void CDlgIdxWords::ShowHeader(bool bRefill)
{
    if (bRefill) {
        FillWordList();
    }
    if (QWidget* p = GetDlgItem(IDC_CLEAR_PLANS)) {
        p->setEnabled(true);
        p->setVisible(true);
    }
    m_pHeader->setPlainText(QString::fromStdString(m_report.HeaderText()).replace("\r\n", "\n"));
}

void CDlgIdxWords::OnBnClickedRefresh()
{
    m_pList->clear();
    m_report.LoadFileInfo(m_nFileID);
    ShowHeader(true);
}

void CDlgIdxWords::OnBnClickedClearQueryPlans()
{
    MMessageBox box("Confirm Clearing of Query Plans.\r\n\r\nNote: New searches will re-add plans as-needed.",
                    GetDarkMode(), MB_YESNO | MB_ICONQUESTION, this);
    // Any answer other than 1 leaves the stored plans untouched.
    if (box.DoSmall() != 1) {
        return;
    }
    // The file information is loaded again after the clearing, so the header is built from the
    // state that follows it. The words are not collected again.
    m_report.ClearQueryPlans();
    m_report.LoadFileInfo(m_nFileID);
    ShowHeader(false);
}

void CDlgIdxWords::OnBnClickedX()
{
    EndDialog(IDCANCEL);
}

// Runs the dialog without a parent window and returns kExitOk however it was closed. The settings
// object doubles as the log manager.
int RunExamineFileIndexRole(CZubrick2App& app)
{
    CDlgIdxWords dlg(&app.m_db, &app.m_Settings, app.m_Settings.m_nShowSearchDiag, app.m_Settings.m_bDarkTheme);
    // atoi reads leading digits, so "12abc" gives 12. Text without a number gives 0, which passes
    // the test for a set id in OnInitDialog, so a load is still tried.
    dlg.m_nFileID = std::atoi(app.m_sCmdFile.c_str());
    dlg.DoModal();
    return kExitOk;
}
