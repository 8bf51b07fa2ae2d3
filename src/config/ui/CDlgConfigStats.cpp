// The Statistics page of the options dialog.
#include "config/ui/CDlgConfigStats.h"

#include "app/CZubrick2App.h"
#include "config/ZuConfigText.h"
#include "config/ui/ZuConfigLayout.h"
#include "platform/CSpawn.h"

#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

// Presents index figures as read-only text in two phases. OnInitDialog lays out a label for each
// figure, showing "Refreshing...", and keeps it in m_mapValues under its control id. _LoadData
// later refreshes m_stats from the database and settings, and Show copies the resulting strings
// into those labels. The ids tie the two phases together, so the labels must exist before a load
// runs.
CDlgConfigStats::CDlgConfigStats(CZubrick2App* pApp, QWidget* pParent) : CConfigPage(pApp, pParent)
{
    setObjectName("DlgConfigStats");
    m_bLoadWhenShown = true;
}

bool CDlgConfigStats::OnInitDialog()
{
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(MakeHeader("Index Counts and Overview"));
    auto* pGrid = new QGridLayout();
    int nRow = 0;
    auto fnSection = [&](const char* pszText, int nId) {
        pGrid->addWidget(zu::MakeBoldLabel(this, pszText, nId), nRow++, 0, 1, 2);
    };
    // Caption and value share a grid row: the first addWidget uses nRow as it stands and the
    // second advances it, so the order of the two calls matters.
    auto fnValue = [&](const char* pszLabel, int nId) {
        pGrid->addWidget(new QLabel(pszLabel, this), nRow, 0, Qt::AlignTop);
        auto* pValue = new QLabel("Refreshing...", this);
        pValue->setTextInteractionFlags(Qt::TextSelectableByMouse);
        pValue->setWordWrap(true);
        SetCtrlId(pValue, nId);
        pGrid->addWidget(pValue, nRow++, 1);
        m_mapValues[nId] = pValue;
    };
    fnSection("Index Content", 1164);
    fnValue("Files", 1033);
    fnValue("Paths", 1208);
    fnValue("Extensions", 1489);
    fnValue("Text Extensions", 1212);
    fnValue("Text Words", 1036);
    fnSection("Index Overview", 1031);
    fnValue("Computer CPUs", 1211);
    fnValue("Index Size", 1532);
    fnValue("Index Engine", 1530);
    fnValue("Index Location", 1032);
    fnValue("Index Created", 1030);
    fnValue("Index Updated", 1358);
    pGrid->setColumnStretch(1, 1);
    pLayout->addLayout(pGrid);
    pLayout->addStretch(1);
    QLabel* pLocation = m_mapValues[1032];
    pLocation->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pLocation, &QWidget::customContextMenuRequested, this, [this, pLocation](const QPoint& pt) {
        QMenu menu(this);
        menu.addAction("Explore Folder", this, [this]() {
            if (m_pDb) {
                CSpawn::StartDetached({m_pDb->GetDataFolder()}, "xdg-open");
            }
        });
        menu.exec(pLocation->mapToGlobal(pt));
    });
    SetDarkMode(m_bDark);
    return true;
}

// Without a database or settings the refresh is skipped but Show still runs, so the placeholders
// give way to whatever m_stats already holds.
void CDlgConfigStats::_LoadData()
{
    if (m_pDb && m_pSettings) {
        m_stats.Refresh(*m_pDb, *m_pSettings);
    }
    Show();
}

void CDlgConfigStats::Show()
{
    // Each id here must have been registered through fnValue. For an unknown id, operator[] would
    // insert a null label and setText would be called on it.
    const std::pair<int, const std::string*> arr[] = {
        {1033, &m_stats.sFiles},          {1208, &m_stats.sPaths},        {1489, &m_stats.sExtensions},
        {1212, &m_stats.sTextExtensions}, {1036, &m_stats.sTextWords},    {1211, &m_stats.sCpus},
        {1532, &m_stats.sIndexSize},      {1530, &m_stats.sIndexEngine},  {1032, &m_stats.sIndexLocation},
        {1030, &m_stats.sIndexCreated},   {1358, &m_stats.sIndexUpdated},
    };
    for (const auto& [nId, pText] : arr) {
        m_mapValues[nId]->setText(QString::fromStdString(zu::config::CrLfToLf(*pText)));
    }
}
