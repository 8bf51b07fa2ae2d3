// The General page of the options dialog.
#include "config/ui/CDlgConfigOptions.h"

#include "app/CZubrick2App.h"
#include "config/ZuConfigParse.h"
#include "config/ui/ZuConfigLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Moves the General page's values between the settings object and the widgets. _LoadData() fills
// the widgets, the user edits them, and on saving CheckEntries() has to pass first because its row
// limit is the argument of ApplyToSettings(). Nothing reaches the settings before that second
// call. Several combos store a value by position, so the order of their items is part of the
// stored meaning; this table has to match the items of "Initial Load Max Size" one for one.
constexpr int kSizes[] = {8388608, 16777216, 33554432, 67108864, 134217728};

} // namespace

CDlgConfigOptions::CDlgConfigOptions(CZubrick2App* pApp, QWidget* pParent) : CConfigPage(pApp, pParent)
{
    setObjectName("DlgConfigOptions");
}

int CDlgConfigOptions::InitMaxFileSizeFor(int nSel)
{
    // A combo with nothing selected reports -1, which gives the first size, 8388608, as does an
    // index past the table.
    return nSel >= 0 && nSel < 5 ? kSizes[nSel] : kSizes[0];
}

int CDlgConfigOptions::SelectionForInitMaxFileSize(int nBytes)
{
    // Whole megabytes decide, with the rest dropped: 33554432 / 1048576 is 32, so index 2. 16 has
    // no case of its own and falls to the default, index 1, along with sizes the combo does not
    // offer. Such a size, 20 MB for example, shows as "16 MB" and is stored as 16777216 when the
    // page is applied.
    switch (nBytes / 1048576) {
    case 8:
        return 0;
    case 32:
        return 2;
    case 64:
        return 3;
    case 128:
        return 4;
    default:
        return 1;
    }
}

bool CDlgConfigOptions::OnInitDialog()
{
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(MakeHeader("Search screen options"));
    auto fnSection = [&](const char* pszText, int nId) {
        pLayout->addSpacing(6);
        pLayout->addWidget(zu::MakeBoldLabel(this, pszText, nId));
    };
    fnSection("Index", 1421);
    auto* pIndex = new QFormLayout();
    m_pOrder = new QComboBox(this);
    m_pOrder->addItems({"Alphabetical", "Modified Date"});
    SetCtrlId(m_pOrder, 1327, "ReindexOrder");
    pIndex->addRow("Folder Reindex Order", m_pOrder);
    pLayout->addLayout(pIndex);

    fnSection("Search / Explore", 1068);
    auto* pSearch = new QFormLayout();
    m_pMaxRows = new QLineEdit(this);
    SetCtrlId(m_pMaxRows, 1081, "MaxFilesListed");
    m_pMaxRows->setMaximumWidth(120);
    pSearch->addRow("Maximum Files Listed", m_pMaxRows);
    m_pSpeed = new QComboBox(this);
    // The index itself is stored in m_nAutoSpeed, from 0 for "Slowest" to 4 for "Fastest".
    // Inserting or moving an item would change what saved values mean.
    m_pSpeed->addItems({"Slowest", "Slow", "Default", "Fast", "Fastest"});
    SetCtrlId(m_pSpeed, 1326, "AutoSpeed");
    pSearch->addRow("Auto Search/Complete Speed", m_pSpeed);
    m_pSound = new QCheckBox("Search &Sound", this);
    SetCtrlId(m_pSound, 1115, "SearchSound");
    auto* pNote = new QLabel("Plays a Sound upon Search completion", this);
    SetCtrlId(pNote, 1092);
    pSearch->addRow(m_pSound, pNote);
    pLayout->addLayout(pSearch);

    fnSection("File Viewer", 1217);
    auto* pViewer = new QFormLayout();
    m_pViewerSel = new QCheckBox("Show &Viewer selection combo", this);
    SetCtrlId(m_pViewerSel, 1227, "ViewerSel");
    m_pExif = new QCheckBox("Show &Image EXIF information when available.", this);
    SetCtrlId(m_pExif, 1022, "ShowExif");
    m_pMaxSize = new QComboBox(this);
    m_pMaxSize->addItems({"8 MB", "16 MB", "32 MB", "64 MB", "128 MB"});
    SetCtrlId(m_pMaxSize, 1328, "InitMaxSize");
    AddToolTip(m_pMaxSize, "When viewing a file, only load this much by default");
    pViewer->addRow(m_pViewerSel);
    pViewer->addRow(m_pExif);
    pViewer->addRow("Initial Load Max Size", m_pMaxSize);
    pLayout->addLayout(pViewer);
    pLayout->addStretch(1);
    SetDarkMode(m_bDark);
    EnableControls(true);
    return true;
}

void CDlgConfigOptions::_LoadData()
{
    // Without settings the widgets keep the state OnInitDialog() gave them, and ApplyToSettings()
    // writes nothing either.
    if (!m_pSettings) {
        return;
    }
    const CAppSettings& s = *m_pSettings;
    m_pOrder->setCurrentIndex(s.m_bReindexModFirst ? 1 : 0);
    m_pSpeed->setCurrentIndex(s.m_nAutoSpeed);
    m_pMaxSize->setCurrentIndex(SelectionForInitMaxFileSize(s.m_nFVInitMaxFileSize));
    m_pSound->setChecked(s.m_bSrchBeepOnRes);
    m_pViewerSel->setChecked(s.m_bFVShowViewerSel);
    m_pExif->setChecked(s.m_bFVShowExif);
    m_pMaxRows->setText(QString::number(s.m_nOptMaxRows2));
}

void CDlgConfigOptions::EnableControls(bool bBusy)
{
    CConfigPage::EnableControls(bBusy);
    const bool bEnable = m_bLoaded && !bBusy;
    for (QWidget* p :
         std::initializer_list<QWidget*>{m_pOrder, m_pMaxRows, m_pSpeed, m_pMaxSize, m_pSound, m_pViewerSel, m_pExif}) {
        // The base class or the dialog may ask for a state before OnInitDialog() has made the
        // widgets; the pointers are null until then.
        if (p) {
            p->setEnabled(bEnable);
        }
    }
}

bool CDlgConfigOptions::CheckEntries(int& nMaxRows, std::string& sMessage) const
{
    int64_t n = 0;
    // Any whole number is taken and brought into 100..200000; what is no number is refused.
    const zu::config::NumberStatus st =
        zu::config::ParseIntInRange(m_pMaxRows->text().toStdString(), INT32_MIN, INT32_MAX, "Maximum Files Listed", n);
    if (!st.Ok()) {
        sMessage = st.sMessage;
        return false;
    }
    // "50" gives 100 and "300000" gives 200000, while "5000" stays. A number beyond 32 bits has
    // already been refused above. nMaxRows is set on success only.
    nMaxRows = static_cast<int>(std::clamp<int64_t>(n, 100, 200000));
    return true;
}

void CDlgConfigOptions::ApplyToSettings(int nMaxRows)
{
    // A page that was not loaded shows blank widgets and not the user's values, so writing them
    // would overwrite good settings.
    if (!m_pSettings || !m_bLoaded) {
        return;
    }
    CAppSettings& s = *m_pSettings;
    s.m_bReindexModFirst = m_pOrder->currentIndex() == 1;
    // Turns the -1 of an empty selection into 0, so the stored speed is a usable index at the next
    // load.
    s.m_nAutoSpeed = std::max(0, m_pSpeed->currentIndex());
    s.m_nFVInitMaxFileSize = InitMaxFileSizeFor(m_pMaxSize->currentIndex());
    s.m_bSrchBeepOnRes = m_pSound->isChecked();
    s.m_bFVShowViewerSel = m_pViewerSel->isChecked();
    s.m_bFVShowExif = m_pExif->isChecked();
    s.m_nOptMaxRows2 = nMaxRows;
}
