// The folder picker (see MBrowseFolder2.h).
#include "kit/MBrowseFolder2.h"

#include "kit/CTheme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Lets the user choose a path from a tree, from a recent list or by typing, with the path field
// holding the one answer they all feed. BuildControls wires the tree and the list to that field,
// then ShowPath fills in the start path. On OK, OnOK hands the field's text to m_logic, which
// gives back the accepted path or an error that keeps the dialog open; Run returns the accepted
// path to its caller. Row colours and legend both come from MarkColors, so they agree in each
// theme.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

using EIndexState = CBrowseFolderLogic::EIndexState;

// The row colours of a mark in a theme; both invalid for no mark.
CFileTreeCtrl::RowColors MarkColors(EIndexState eState, bool bDark)
{
    CFileTreeCtrl::RowColors colors;
    const QColor crIndexed = CTheme::Color(CTheme::kTreeIndexed, bDark);
    switch (eState) {
    case EIndexState::IndexRoot:
        colors.crText = crIndexed;
        // The only mark with a background: it sets an index root apart from indexed folders, which
        // share its text colour.
        colors.crBack = CTheme::Blend(CTheme::Color(CTheme::kBk, bDark), crIndexed, 0.18);
        break;
    case EIndexState::Indexed:
        colors.crText = crIndexed;
        break;
    case EIndexState::HoldsIndexed:
        colors.crText = CTheme::Blend(CTheme::Color(CTheme::kFore, bDark), crIndexed, 0.5);
        break;
    case EIndexState::Excluded:
        colors.crText = CTheme::Color(CTheme::kTreeUnindexed, bDark);
        break;
    case EIndexState::None:
        break;
    }
    return colors;
}

} // namespace

MBrowseFolder2::MBrowseFolder2(const CBrowseRequest& request, QWidget* pParent) : MDialog(pParent), m_logic(request)
{
    setObjectName("MBrowseFolder2");
    setWindowTitle(Q(request.sCaption.empty() ? std::string("Select Folder") : request.sCaption));
    BuildControls();
    SetDarkMode(request.bDark);
    resize(560, 620);
}

void MBrowseFolder2::BuildControls()
{
    const CBrowseRequest& request = m_logic.Request();
    auto* pLayout = new QVBoxLayout(this);

    m_pRecent = new QComboBox(this);
    m_pRecent->setObjectName("recent");
    const std::vector<std::string> arrRecent = m_logic.RecentFolders();
    // Row 0 is a prompt and not a path, which is why the handler below acts only on an index above
    // 0.
    m_pRecent->addItem("Recent folders...");
    for (const std::string& s : arrRecent) {
        m_pRecent->addItem(Q(s));
    }
    m_pRecent->setVisible(!arrRecent.empty());
    // activated comes only from the user's choice, so filling the list from code does not move the
    // tree.
    connect(m_pRecent, &QComboBox::activated, this, [this](int nIndex) {
        if (nIndex > 0) {
            ShowPath(m_pRecent->itemText(nIndex).toStdString());
        }
    });
    pLayout->addWidget(m_pRecent);

    m_pTree = new CFileTreeCtrl(this);
    m_pTree->setObjectName("tree");
    m_pTree->SetAutoExpand(false);
    m_pTree->SetKeepSelectionInView(true);
    m_pTree->SetShowHidden(request.bShowHidden);
    m_pTree->SetShowFiles(request.bShowFiles);
    m_pTree->SetNameFilters(m_logic.NameFilters());
    if (m_logic.MarksFolders()) {
        const bool bDark = request.bDark;
        m_pTree->SetColorFn([this, bDark](const QFileInfo& info, const std::string& sFolder) {
            // A file gets two invalid colours, meaning no mark; the index rules are asked about
            // folders only.
            return info.isDir() ? MarkColors(m_logic.IndexStateOf(sFolder), bDark) : CFileTreeCtrl::RowColors{};
        });
        m_pTree->SetTipFn([this](const QFileInfo& info, const std::string& sFolder) {
            return info.isDir() ? m_logic.TipOf(sFolder) : std::string();
        });
    }
    // The handler uses m_pPath and m_pError, which are created further down. Nothing may select a
    // path in the tree before both exist.
    connect(m_pTree, &CFileTreeCtrl::selectedPathChanged, this, [this] {
        m_pPath->setText(Q(m_pTree->GetSelectedPath()));
        m_pError->clear();
    });
    pLayout->addWidget(m_pTree, 1);

    m_pLegend = new QLabel(this);
    m_pLegend->setObjectName("legend");
    m_pLegend->setTextFormat(Qt::RichText);
    m_pLegend->setText(LegendText());
    m_pLegend->setVisible(m_logic.MarksFolders());
    pLayout->addWidget(m_pLegend);

    auto* pRow = new QHBoxLayout;
    auto* pLabel = new QLabel(request.bShowFiles ? "&Path:" : "&Folder:", this);
    m_pPath = new QLineEdit(this);
    m_pPath->setObjectName("path");
    pLabel->setBuddy(m_pPath);
    pRow->addWidget(pLabel);
    pRow->addWidget(m_pPath, 1);
    pLayout->addLayout(pRow);

    // With file types the tree lists those files; the box lists every file (a log without an extension).
    const std::vector<std::string> arrFilters = m_logic.NameFilters();
    m_pAllFiles = new QCheckBox("Show &all files", this);
    m_pAllFiles->setObjectName("allfiles");
    m_pAllFiles->setVisible(!arrFilters.empty());
    // The filter list is copied into the handler, which lives on after this method's local is
    // gone. Ticking the box passes an empty list, which stands for no filter, and unticking
    // restores the copied one.
    connect(m_pAllFiles, &QCheckBox::toggled, this,
            [this, arrFilters](bool bAll) { m_pTree->SetNameFilters(bAll ? std::vector<std::string>() : arrFilters); });
    pLayout->addWidget(m_pAllFiles);

    m_pError = new QLabel(this);
    m_pError->setObjectName("error");
    m_pError->setWordWrap(true);
    pLayout->addWidget(m_pError);

    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(pButtons, &QDialogButtonBox::accepted, this, &MBrowseFolder2::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &MBrowseFolder2::reject);
    pButtons->button(QDialogButtonBox::Ok)->setDefault(true);
    pLayout->addWidget(pButtons);

    // Must come after the controls are built: it selects in the tree and writes to the path field
    // and the error label.
    ShowPath(m_logic.StartPath());
    m_pTree->setFocus();
}

QString MBrowseFolder2::LegendText() const
{
    const bool bDark = m_logic.Request().bDark;
    auto item = [bDark](EIndexState eState, const char* pszText) {
        const CFileTreeCtrl::RowColors colors = MarkColors(eState, bDark);
        QString sStyle = "color:" + colors.crText.name();
        // An invalid background is left out of the style, since QColor::name would still give a
        // colour, black, for it.
        if (colors.crBack.isValid()) {
            sStyle += ";background-color:" + colors.crBack.name();
        }
        return QString("<span style=\"%1\">&nbsp;%2&nbsp;</span>").arg(sStyle, QString(pszText));
    };
    QString s = item(EIndexState::IndexRoot, "Index path") + " " + item(EIndexState::Indexed, "Indexed") + " " +
                item(EIndexState::HoldsIndexed, "Holds index paths");
    if (m_logic.Request().bMarkExcluded) {
        s += " " + item(EIndexState::Excluded, "Left out by a rule");
    }
    return s;
}

void MBrowseFolder2::ShowPath(const std::string& sPath)
{
    // A path the tree does not list (inside a hidden folder while those are not shown) stays in the field,
    // and the tree selects the nearest folder above it that it lists (the tree would otherwise take its
    // first row as current when it gets the focus, and that row would replace the field's text).
    std::string sTreePath = sPath;
    while (!m_pTree->SelectLocalFolderFile(sTreePath) && sTreePath.size() > 1) {
        // Dropping the last character first removes a trailing slash, without which the path would
        // never get shorter; the erase then cuts back to the slash before it. "/a/b/c" becomes
        // "/a/b/", then "/a/", then "/", where the size check ends the loop. In a path without a
        // slash, find_last_of gives npos, npos + 1 wraps to 0 and the whole text is erased, which
        // ends the loop too.
        sTreePath.pop_back();
        sTreePath.erase(sTreePath.find_last_of('/') + 1);
    }
    // Has to follow the selection above: selecting a folder makes the tree's signal write that
    // folder into the field, and this puts the full requested path back.
    m_pPath->setText(Q(sPath));
    m_pError->clear();
}

CFileTreeCtrl::RowColors MBrowseFolder2::ColorsOf(const std::string& sFolder) const
{
    return m_pTree->FolderColors(sFolder);
}

void MBrowseFolder2::OnOK()
{
    std::string sError;
    const std::string sChosen = m_logic.Accept(m_pPath->text().toStdString(), sError);
    // An empty result means the path was refused, with the reason in sError. Returning without the
    // base class's OnOK keeps the dialog open, with the focus in the field to correct.
    if (sChosen.empty()) {
        m_pError->setText(Q(sError));
        m_pPath->setFocus();
        return;
    }
    // Stored before the base class takes over, so the answer is in place when Run reads it after
    // DoModal.
    m_sChosen = sChosen;
    MDialog::OnOK();
}

std::optional<std::string> MBrowseFolder2::Run(const CBrowseRequest& request)
{
    // An open modal dialog comes first as the parent, so a picker opened from it stacks above it.
    // With neither a modal nor an active window the parent is null and the picker stands alone.
    QWidget* pParent = QApplication::activeModalWidget();
    if (!pParent) {
        pParent = QApplication::activeWindow();
    }
    MBrowseFolder2 dlg(request, pParent);
    if (dlg.DoModal() != IDOK || dlg.Chosen().empty()) {
        return std::nullopt;
    }
    // Chosen refers to a member of the local dialog; the returned optional takes its own copy
    // before the dialog is destroyed.
    return dlg.Chosen();
}
