// The About page of the options dialog.
#include "config/ui/CDlgConfigAbout.h"

#include "app/CZubrick2App.h"
#include "kit/KitTheme.h"
#include "platform/CSpawn.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Shows the version, the build time and a link to the log folder. All of it is built once in
// OnInitDialog from constants and the settings; the page has no _LoadData of its own, so the
// deferred load adds nothing.
CDlgConfigAbout::CDlgConfigAbout(CZubrick2App* pApp, QWidget* pParent) : CConfigPage(pApp, pParent)
{
    setObjectName("DlgConfigAbout");
}

bool CDlgConfigAbout::OnInitDialog()
{
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(MakeHeader("About Zu-Finder"));
    auto* pBadge = new QLabel(" v26.0", this);
    QFont fontBadge = pBadge->font();
    fontBadge.setBold(true);
    fontBadge.setPointSizeF(fontBadge.pointSizeF() * 2.3);
    pBadge->setFont(fontBadge);
    SetCtrlId(pBadge, 1378);
    pLayout->addWidget(pBadge);
    auto* pForm = new QFormLayout();
    auto* pVersion = new QLabel("26.0.0", this);
    SetCtrlId(pVersion, 1033, "Version");
    pForm->addRow("Version", pVersion);
    // The compiler fills in both macros when it compiles this source file, so a build that does
    // not recompile it keeps the earlier time.
    auto* pBuild = new QLabel(QString("%1 at %2").arg(__DATE__, __TIME__), this);
    SetCtrlId(pBuild, 1318, "BuildDate");
    pForm->addRow("Build Date", pBuild);
    const std::string sLogs = m_pSettings ? m_pSettings->m_sLogsPath : "";
    auto* pLink = new QPushButton(QString::fromStdString(sLogs), this);
    pLink->setFlat(true);
    pLink->setCursor(Qt::PointingHandCursor);
    // Push buttons in a dialog are auto-default in Qt; without this, Enter could open the folder.
    pLink->setAutoDefault(false);
    pLink->setStyleSheet("text-align: left; text-decoration: underline;");
    SetCtrlId(pLink, 1314, "LogLink");
    // The path is captured by value, so the link opens the folder it displays even if the setting
    // changes later.
    connect(pLink, &QPushButton::clicked, this, [sLogs]() { CSpawn::StartDetached({sLogs}, "xdg-open"); });
    AddToolTip(pLink, "Explore Folder");
    pForm->addRow("Logfiles", pLink);
    pLayout->addLayout(pForm);
    pLayout->addStretch(1);
    SetDarkMode(m_bDark);
    return true;
}
