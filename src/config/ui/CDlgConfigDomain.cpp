// The domain edit dialog.
#include "config/ui/CDlgConfigDomain.h"

#include "config/CConfigDomainsModel.h"
#include "config/ui/CConfigSeams.h"
#include "config/ui/CDlgFileType.h"
#include "config/ui/ZuConfigLayout.h"
#include "kit/ZuFileTypeDesc.h"

#include <fmt/printf.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// Edits the set of extension ids that make up one domain. The caller fills m_strDomain and
// m_setExtIds beforehand, since OnInitDialog reads both. Add and Delete change the set and then
// call _FillList, which rebuilds the rows and the count from it. The model translates between ids
// and extension texts; no handler here saves the set, so after OK it is the dialog's result.
CDlgConfigDomain::CDlgConfigDomain(CConfigDomainsModel& model, QWidget* pParent) : MDialog(pParent), m_model(model)
{
    setObjectName("DlgConfigDomain");
}

bool CDlgConfigDomain::OnInitDialog()
{
    setWindowTitle("Domains - Edit Domain");
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(zu::MakeBoldLabel(this, "Domains - Edit Domain", 1490, 1.2));
    auto* pNameRow = new QHBoxLayout();
    pNameRow->addWidget(new QLabel("Domain Name", this));
    auto* pName = new QLineEdit(QString::fromStdString(m_strDomain), this);
    pName->setReadOnly(true);
    SetCtrlId(pName, 1144, "DomainName");
    pNameRow->addWidget(pName, 1);
    pLayout->addLayout(pNameRow);
    pLayout->addWidget(new QLabel("This Domain is a grouping of the following file types:", this));
    m_pList = zu::MakeExtList(this, {"ExtID", "Extension", "File Type"}, 1028, "TypeList");
    m_pList->setColumnWidth(1, 94);
    // Menu and buttons lead to the same two handlers, so a change to either action covers both
    // ways in.
    zu::AttachListMenu(m_pList, {{kMenuAdd, "Add"}, {kMenuDelete, "Delete"}},
                       [this](int nId) { nId == kMenuAdd ? OnAddTypes() : OnDeleteTypes(); });
    pLayout->addWidget(m_pList, 1);
    auto* pRow = new QHBoxLayout();
    m_pCount = new QLabel(this);
    SetCtrlId(m_pCount, 1249);
    pRow->addWidget(m_pCount);
    pRow->addStretch(1);
    auto* pAdd = new QPushButton("&Add", this);
    auto* pDel = new QPushButton("De&l", this);
    auto* pAnalysis = new QPushButton("Anal&ysis", this);
    for (QPushButton* p : {pAdd, pDel, pAnalysis}) {
        p->setAutoDefault(false);
        pRow->addWidget(p);
    }
    SetCtrlId(pAdd, 1041);
    SetCtrlId(pDel, 1023);
    SetCtrlId(pAnalysis, 1192);
    AddToolTip(pAnalysis, "Charts of the files and index records of these types");
    // OnAnalysis calls the opener without testing it, and an empty one would throw; the disabled
    // button prevents that. The state is read once, so the opener must be set before the dialog
    // opens.
    pAnalysis->setEnabled(static_cast<bool>(zu::config::OpenAnalysis()));
    connect(pAdd, &QPushButton::clicked, this, [this]() { OnAddTypes(); });
    connect(pAnalysis, &QPushButton::clicked, this, [this]() { OnAnalysis(); });
    connect(pDel, &QPushButton::clicked, this, [this]() { OnDeleteTypes(); });
    pLayout->addLayout(pRow);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetCtrlId(pButtons->button(QDialogButtonBox::Ok), IDOK, "OK");
    SetCtrlId(pButtons->button(QDialogButtonBox::Cancel), IDCANCEL, "Cancel");
    pLayout->addWidget(pButtons);
    _FillList();
    SetDarkMode(m_bDark);
    resize(420, 420);
    return true;
}

void CDlgConfigDomain::_FillList()
{
    m_pList->clear();
    for (const auto& [nId, sExt] : m_model.ExtTexts(m_setExtIds)) {
        auto* pRow = new QTreeWidgetItem(m_pList);
        pRow->setText(0, QString::number(nId));
        // The leading dot is dropped for display: ".txt" shows as "txt", while a lone "." and an
        // empty text stay as they are. The description below is looked up with the unstripped
        // text.
        pRow->setText(1, QString::fromStdString(sExt.size() > 1 && sExt[0] == '.' ? sExt.substr(1) : sExt));
        pRow->setText(2, QString::fromStdString(zu::GetDescForExt(sExt)));
    }
    m_pCount->setText(QString::fromStdString(fmt::sprintf("Total Types: %d", static_cast<int>(m_setExtIds.size()))));
}

void CDlgConfigDomain::OnAddTypes()
{
    CDlgFileType dlg(this);
    dlg.m_nMode = CDlgFileType::DomainAddFileTypes;
    dlg.m_bDark = m_bDark;
    if (dlg.Run() == IDOK) {
        for (int nId : m_model.ExtIdsFor(dlg.m_arrExtensions)) {
            // The set ignores ids it already has: {3, 7} with 7 and 9 added becomes {3, 7, 9}.
            m_setExtIds.insert(nId);
        }
        _FillList();
    }
}

void CDlgConfigDomain::OnDeleteTypes()
{
    const QList<QTreeWidgetItem*> arrRows = m_pList->selectedItems();
    if (arrRows.isEmpty()) {
        QApplication::beep();
        return;
    }
    for (QTreeWidgetItem* pRow : arrRows) {
        // Column 0 holds the id as text and is the link from a row back to the set. The loop
        // changes the set alone; the rows are deleted by _FillList afterwards, so the pointers in
        // arrRows stay valid until then and must not be used later.
        m_setExtIds.erase(pRow->text(0).toInt());
    }
    _FillList();
}

void CDlgConfigDomain::OnAnalysis()
{
    std::vector<std::string> arrNames;
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
        // Column 1 already lacks the dot, which is the form the opener expects for its names.
        arrNames.push_back(m_pList->topLevelItem(i)->text(1).toStdString());
    }
    // The set is passed by reference, so Add and Del are blocked until the call returns; otherwise
    // they could change it while the charts use it.
    setEnabled(false);
    zu::config::OpenAnalysis()(this, m_bDark, m_setExtIds, arrNames);
    setEnabled(true);
}
