// The Domains page of the options dialog.
#include "config/ui/CDlgConfigDomains.h"

#include "app/CZubrick2App.h"
#include "config/ui/CDlgConfigDomain.h"
#include "config/ui/CDlgFileType.h"
#include "kit/MMessageBox.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// Shows the domains with their extensions and passes add, edit and delete on to m_model, then
// rebuilds the rows from it, so the list keeps nothing of its own but the selection. An action
// works on the current row: SelectedDomain() reads its name back, and with no row, edit and delete
// only beep. OnAdd() builds on this, as it first fills the list with the new name selected and
// then calls OnEdit(), which picks up that row. OnInitDialog() makes the widgets and has to run
// before _LoadData() fills them.
CDlgConfigDomains::CDlgConfigDomains(CZubrick2App* pApp, QWidget* pParent)
    : CConfigPage(pApp, pParent), m_model(m_pDb, m_pSettings)
{
    setObjectName("DlgConfigDomains");
}

bool CDlgConfigDomains::OnInitDialog()
{
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(MakeHeader("Search by groups of file types"));
    auto* pCaption = new QLabel("Filter Domains: Simplify searching with these Domains", this);
    SetCtrlId(pCaption, 1066);
    pLayout->addWidget(pCaption);
    m_pList = new QTreeWidget(this);
    m_pList->setHeaderLabels({"Domain", "File types"});
    m_pList->setRootIsDecorated(false);
    m_pList->setColumnWidth(0, 220);
    m_pList->setContextMenuPolicy(Qt::CustomContextMenu);
    SetCtrlId(m_pList, 1028, "DomainList");
    pLayout->addWidget(m_pList, 1);
    connect(m_pList, &QTreeWidget::itemActivated, this, [this]() { OnEdit(); });
    connect(m_pList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pt) {
        QMenu menu(this);
        menu.addAction("&Add...", this, [this]() { OnAdd(); });
        menu.addAction("&Edit...", this, [this]() { OnEdit(); });
        menu.addAction("&Delete", this, [this]() { OnDelete(); });
        // The signal gives the point in the viewport's coordinates, so it is mapped from there;
        // mapped from the list itself, the menu would be off by the header's height.
        menu.exec(m_pList->viewport()->mapToGlobal(pt));
    });
    auto* pRow = new QHBoxLayout();
    m_pCount = new QLabel("Domains: 0", this);
    SetCtrlId(m_pCount, 1068);
    pRow->addWidget(m_pCount);
    pRow->addStretch(1);
    pRow->addWidget(AddButton("&Add", 1041, [this]() { OnAdd(); }));
    pRow->addWidget(AddButton("&Edit", 1553, [this]() { OnEdit(); }));
    pRow->addWidget(AddButton("De&l", 1023, [this]() { OnDelete(); }));
    pLayout->addLayout(pRow);
    SetDarkMode(m_bDark);
    // The controls start out disabled: EnableControls() turns them on when m_bLoaded is set and
    // bBusy is false.
    EnableControls(true);
    return true;
}

void CDlgConfigDomains::_LoadData()
{
    m_model.Load();
    _FillList(m_strSelectDomain);
    // The wanted name serves one load. Left in place, it would override the user's own selection
    // at the next one.
    m_strSelectDomain.clear();
}

void CDlgConfigDomains::EnableControls(bool bBusy)
{
    CConfigPage::EnableControls(bBusy);
    for (int nId : {1041, 1553, 1023, 1028}) {
        if (QWidget* p = GetDlgItem(nId)) {
            p->setEnabled(m_bLoaded && !bBusy);
        }
    }
}

void CDlgConfigDomains::_FillList(const std::string& sSelect)
{
    // Read before clear(), which drops the current row. With no name given, the domain that was
    // current is looked up again among the new rows.
    const std::string sKeep = sSelect.empty() ? SelectedDomain() : sSelect;
    m_pList->clear();
    for (const std::string& sName : m_model.Names()) {
        auto* pRow = new QTreeWidgetItem(m_pList);
        pRow->setText(0, QString::fromStdString(sName));
        std::string sExts;
        for (const auto& [nId, sExt] : m_model.ExtTexts(m_model.DomainExts(sName))) {
            sExts += (sExts.empty() ? "" : " ") + sExt;
        }
        pRow->setText(1, QString::fromStdString(sExts));
        // Case is ignored, so asking for "code" also selects a row named "Code".
        if (QString::fromStdString(sName).compare(QString::fromStdString(sKeep), Qt::CaseInsensitive) == 0) {
            pRow->setSelected(true);
            m_pList->setCurrentItem(pRow);
        }
    }
    // Nothing matched, as after OnDelete(), where the kept name is the removed one: the first row
    // becomes current, so the next edit or delete has a target unless the list is empty.
    if (!m_pList->currentItem() && m_pList->topLevelItemCount() > 0) {
        m_pList->setCurrentItem(m_pList->topLevelItem(0));
    }
    m_pCount->setText(QString("Domains: %1").arg(m_pList->topLevelItemCount()));
}

std::string CDlgConfigDomains::SelectedDomain() const
{
    QTreeWidgetItem* pRow = m_pList ? m_pList->currentItem() : nullptr;
    return pRow ? pRow->text(0).toStdString() : "";
}

void CDlgConfigDomains::OnAdd()
{
    const std::string sBefore = SelectedDomain();
    Busy(true);
    CDlgFileType dlg(this);
    dlg.m_nMode = CDlgFileType::DomainAdd;
    dlg.m_bDark = m_bDark;
    if (dlg.Run() == IDOK) {
        if (m_model.AddDomain(dlg.m_strText)) {
            // Makes the new row current, because OnEdit() takes its domain from the list and not
            // from an argument. OnEdit() gets false since the busy notice is already given here.
            _FillList(dlg.m_strText);
            // A new domain exists only once its edit dialog was confirmed.
            if (!OnEdit(false)) {
                m_model.RemoveDomain(dlg.m_strText);
                // Returns to the domain that was current before the add.
                _FillList(sBefore);
            }
        } else {
            MMessageBox("Domain [" + dlg.m_strText + "] already exists.", m_bDark, MB_OK, this).DoSmall();
        }
    }
    Busy(false);
}

void CDlgConfigDomains::OnDelete()
{
    const std::string sName = SelectedDomain();
    if (sName.empty()) {
        QApplication::beep();
        return;
    }
    m_model.RemoveDomain(sName);
    _FillList();
    m_pList->setFocus();
}

bool CDlgConfigDomains::OnEdit(bool bBusyNotice)
{
    const std::string sName = SelectedDomain();
    if (sName.empty()) {
        QApplication::beep();
        return false;
    }
    if (bBusyNotice) {
        Busy(true);
    }
    CDlgConfigDomain dlg(m_model, this);
    dlg.m_strDomain = sName;
    // The dialog changes its own copy of the set, so a cancel needs no undo in the model.
    dlg.m_setExtIds = m_model.DomainExts(sName);
    dlg.m_bDark = m_bDark;
    const bool bOk = dlg.DoModal() == IDOK;
    if (bOk) {
        m_model.SetDomainExts(sName, dlg.m_setExtIds);
        _FillList(sName);
    }
    if (bBusyNotice) {
        Busy(false);
    }
    return bOk;
}
