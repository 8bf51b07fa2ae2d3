// The Files page of the options dialog.
#include "config/ui/CDlgConfigFTI.h"

#include "app/CZubrick2App.h"
#include "config/ZuConfigText.h"
#include "config/ui/CDlgConfigTextAdv.h"
#include "config/ui/ZuConfigLayout.h"
#include "kit/MMessageBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Turns the extension groups of CConfigFtiModel into check boxes and keeps both in step. A click
// goes from the box to the model and then refreshes the tooltips; a load, the defaults and the
// "Manage" dialog change the model first, after which _UpdateGroupChecks(true) sets the boxes from
// it. The box at index i in m_arrBoxes stands for group i of the model, so the boxes have to stay
// in the order of Groups(). Until _LoadData() has run, the header reads "Refreshing...".
CDlgConfigFTI::CDlgConfigFTI(CZubrick2App* pApp, QWidget* pParent)
    : CConfigPage(pApp, pParent), m_model(m_pDb, m_pSettings)
{
    setObjectName("DlgConfigFTI");
    m_bLoadWhenShown = true;
}

bool CDlgConfigFTI::OnInitDialog()
{
    auto* pLayout = new QVBoxLayout(this);
    m_pHeader = MakeHeader("Refreshing...");
    pLayout->addWidget(m_pHeader);
    auto* pGrid = new QGridLayout();
    auto fnCaption = [&](const char* pszText, int nId, int nCol) {
        pGrid->addWidget(zu::MakeBoldLabel(this, pszText, nId), 0, nCol);
    };
    fnCaption("General", 1066, 0);
    fnCaption("Application Development", 1063, 1);
    const auto& arrGroups = CConfigFtiModel::Groups();
    // Row 0 holds the two captions, so the boxes start at row 1.
    int nLeft = 1;
    for (std::size_t i = 0; i < arrGroups.size(); ++i) {
        auto* pBox = new QCheckBox(QString::fromUtf8(arrGroups[i].pszCaption), this);
        SetCtrlId(pBox, arrGroups[i].nCtrlId);
        // clicked comes from the user alone and not from setChecked(), so setting the boxes from
        // the model does not write back into it.
        connect(pBox, &QCheckBox::clicked, this, [this, i](bool bOn) {
            m_model.ToggleGroup(i, bOn);
            // Only the tooltips are renewed here; the clicked box already shows its new state.
            _UpdateGroupChecks(false);
        });
        m_arrBoxes.push_back(pBox);
        // This one group goes under the second caption and leaves nLeft alone, so the left column
        // has no gap.
        if (arrGroups[i].nCtrlId == 1060) {
            pGrid->addWidget(pBox, 1, 1);
        } else {
            pGrid->addWidget(pBox, nLeft++, 0);
        }
    }
    // Kept out of m_arrBoxes because it has no group in the model; it is enabled through its
    // control id instead.
    m_pJava = new QCheckBox("&Java Programming", this);
    SetCtrlId(m_pJava, 1221);
    AddToolTip(m_pJava, "No file types are grouped under this box");
    pGrid->addWidget(m_pJava, 2, 1);
    pGrid->setColumnStretch(2, 1);
    pLayout->addLayout(pGrid);
    auto* pRow = new QHBoxLayout();
    pRow->addWidget(AddButton("De&faults", 1173, [this]() { OnDefaults(); }));
    pRow->addWidget(AddButton("&Manage", 1317, [this]() { OnManage(); }));
    pRow->addStretch(1);
    pLayout->addLayout(pRow);
    pLayout->addStretch(1);
    SetDarkMode(m_bDark);
    EnableControls(true);
    return true;
}

void CDlgConfigFTI::_LoadData()
{
    m_model.Load();
    _UpdateGroupChecks(true);
    if (auto* pHeader = qobject_cast<QLabel*>(m_pHeader)) {
        pHeader->setText("What to search within (Text Index)");
    }
}

void CDlgConfigFTI::_UpdateGroupChecks(bool bSetChecks)
{
    for (std::size_t i = 0; i < m_arrBoxes.size(); ++i) {
        if (bSetChecks) {
            m_arrBoxes[i]->setChecked(m_model.IsGroupOn(i));
        }
        m_arrBoxes[i]->setToolTip(QString::fromStdString(zu::config::CrLfToLf(m_model.GroupTip(i))));
    }
}

void CDlgConfigFTI::EnableControls(bool bBusy)
{
    CConfigPage::EnableControls(bBusy);
    const bool bEnable = m_bLoaded && !bBusy;
    for (QCheckBox* p : m_arrBoxes) {
        p->setEnabled(bEnable);
    }
    for (int nId : {1173, 1317, 1221}) {
        if (QWidget* p = GetDlgItem(nId)) {
            p->setEnabled(bEnable);
        }
    }
}

void CDlgConfigFTI::OnDefaults()
{
    Busy(true);
    if (MMessageBox("Set default extensions?", m_bDark, MB_YESNO | MB_ICONQUESTION, this).DoSmall() == 1) {
        m_model.ApplyDefaults();
        _UpdateGroupChecks(true);
    }
    Busy(false);
}

void CDlgConfigFTI::OnManage()
{
    Busy(true);
    CDlgConfigTextAdv dlg(m_model, this);
    dlg.m_bDark = m_bDark;
    dlg.DoModal();
    // The dialog works on m_model by reference, so the boxes are set again whatever way it was
    // closed.
    _UpdateGroupChecks(true);
    Busy(false);
}
