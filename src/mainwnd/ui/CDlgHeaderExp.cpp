// The explore header.
#include "mainwnd/ui/CDlgHeaderExp.h"

#include "app/CAppSettings.h"
#include "base/util/ZuStrings.h"
#include "kit/CFileTreeCtrl.h"
#include "kit/CTheme.h"
#include "kit/FooButton.h"
#include "kit/MRegComboStack.h"
#include "kit/ZuPrivateMessages.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

namespace {
// Runs the navigation bar of a folder tree. Up, Back, Forward and Collapse act on the tree
// directly, while the star, the options, Refresh and the address fields post messages and leave
// the work to the receiver. The address exists twice, as a history combo and as a plain edit;
// SetAddress keeps both equal and m_bUseCombo says which one is shown and read. This number is
// handed to the combo at setup and comes back as wParam, which the handlers check before they
// react.
constexpr int kAddressCombo = 5; // the combo number of the address field's reports
}

CDlgHeaderExp::CDlgHeaderExp(QWidget* pParent) : CGenericChildDialog(pParent)
{
    setObjectName("zuHeaderExp");
    setAttribute(Qt::WA_StyledBackground, true);
}

void CDlgHeaderExp::BuildMessageMap(MMessageMap& map)
{
    CGenericChildDialog::BuildMessageMap(map);
    map.Clicked(1005, &CDlgHeaderExp::OnUp)
        .Clicked(1002, &CDlgHeaderExp::OnBack)
        .Clicked(1527, &CDlgHeaderExp::OnForward)
        .Clicked(1525, &CDlgHeaderExp::OnCollapse)
        .Clicked(1007, &CDlgHeaderExp::OnStar)
        .Clicked(1008, &CDlgHeaderExp::OnOptions)
        .Clicked(1200, &CDlgHeaderExp::OnRefresh)
        .Message(WMU_COMBO_SELECTED, &CDlgHeaderExp::OnComboSelected)
        .Message(WMU_RETURN_PRESSED, &CDlgHeaderExp::OnReturnPressed)
        .Message(WMU_COMBO_EDITED, &CDlgHeaderExp::OnComboEdited);
}

bool CDlgHeaderExp::OnInitDialog()
{
    InitToolTips();
    auto* pOuter = new QVBoxLayout(this);
    pOuter->setContentsMargins(6, 4, 6, 4);
    pOuter->setSpacing(3);
    auto* pRow = new QHBoxLayout();
    pRow->setSpacing(2);
    // The ID given here ties a button to its handler in BuildMessageMap, so both places must
    // change together. The order of the calls is the order of the buttons from left to right.
    auto make = [this, pRow](int nId, const char* pszName, const char* pszText, const char* pszTip) {
        auto* p = new FooButton(this, pszText);
        SetCtrlId(p, nId, pszName);
        p->SetType(FooButton::kFlat);
        AddToolTip(p, pszTip);
        pRow->addWidget(p);
        return p;
    };
    m_pCollapse = make(1525, "Collapse", " ><", "Collapse folder tree");
    m_pBack = make(1002, "Back", "Back", "Back to the previous folder");
    m_pForward = make(1527, "Forward", "Forward", "Forward to the next folder");
    m_pUp = make(1005, "Up", "Up", "Up to the parent folder");
    m_pRefresh = make(1200, "Refresh", "Refresh", "Refresh");
    m_pStar = make(1007, "Star", "Star", "Favorite (or Unfavorite) this folder");
    m_pStar->SetToggle(true);
    // The stretch takes the spare width, which pushes the options button to the right edge.
    pRow->addStretch(1);
    m_pOptions = make(1008, "ExploreOptions", "...", "Explore options");
    pOuter->addLayout(pRow);

    m_pAddress = new MRegComboStack(this);
    SetCtrlId(m_pAddress, 1407, "ExploreAddress");
    m_pAddress->DoSetup(kAddressCombo, this);
    m_pAddress->SetHistoryEntry(true);
    m_pAddress->LoadFromReg("Zu-Finder", "DlgMain", "FilterPath");
    // A setting of 2 is raised to 4 and one of 20 stays 20; without settings the value is 12.
    m_pAddress->RecalcDropHeight(m_pSettings ? std::max(4, m_pSettings->m_nAutoWordsNum) : 12);
    m_pAddress->SetCueBanner("Folder path");
    AddToolTip(m_pAddress, "The listed folder: type a path and press Enter");
    pOuter->addWidget(m_pAddress);

    m_pAddressEdit = new QLineEdit(this);
    SetCtrlId(m_pAddressEdit, 1522, "ExploreAddressEdit");
    m_pAddressEdit->setPlaceholderText("Folder path");
    AddToolTip(m_pAddressEdit, "The listed folder: type a path and press Enter");
    // Posts the same message as OnReturnPressed does for the combo, so the receiver need not know
    // which field is in use.
    connect(m_pAddressEdit, &QLineEdit::returnPressed, this, [this] { PostToNotify(WMU_EXPLORE_NAV_EDIT); });
    pOuter->addWidget(m_pAddressEdit);
    // Has to come after both fields are created, because SetUseCombo returns early when either is
    // missing and both would then stay visible. Without settings the combo is used.
    SetUseCombo(!m_pSettings || m_pSettings->m_bExpUseCombo);
    return true;
}

// Reads the field in use and trims it; before the fields are created the answer is "".
std::string CDlgHeaderExp::AddressText() const
{
    if (!m_bUseCombo && m_pAddressEdit) {
        return zu::Trim(m_pAddressEdit->text().toStdString());
    }
    return m_pAddress ? zu::Trim(m_pAddress->GetText()) : "";
}

void CDlgHeaderExp::SetAddress(const std::string& sPath)
{
    if (!m_pAddress) {
        return;
    }
    m_pAddress->HideSuggestions();
    m_pAddress->SetText(sPath);
    if (m_pAddressEdit) {
        m_pAddressEdit->setText(QString::fromStdString(sPath));
    }
    for (QLineEdit* pEdit : {m_pAddress->lineEdit(), m_pAddressEdit}) {
        if (pEdit) {
            // With the cursor at the end, a path longer than the field shows its last folders
            // rather than its start.
            pEdit->setCursorPosition(static_cast<int>(pEdit->text().size()));
        }
    }
}

void CDlgHeaderExp::SetUseCombo(bool bCombo)
{
    if (!m_pAddress || !m_pAddressEdit) {
        return;
    }
    // Read before m_bUseCombo changes, since AddressText picks the field by that flag. Flipping it
    // first would read the field being shown next and lose what was typed in the other.
    const std::string sText = AddressText();
    // Also taken early: hiding a focused field makes it lose the focus, and the code below could
    // no longer tell that it had to pass it on.
    const bool bFocus = (m_pAddress->lineEdit() && m_pAddress->lineEdit()->hasFocus()) || m_pAddressEdit->hasFocus();
    m_bUseCombo = bCombo;
    SetAddress(sText); // also closes the suggestions
    m_pAddress->setVisible(bCombo);
    m_pAddressEdit->setVisible(!bCombo);
    if (bFocus) {
        if (bCombo) {
            m_pAddress->setFocus();
        } else {
            m_pAddressEdit->setFocus();
        }
    }
}

void CDlgHeaderExp::ApplyTheme(bool bDark)
{
    for (FooButton* p : {m_pUp, m_pBack, m_pForward, m_pStar, m_pCollapse, m_pOptions, m_pRefresh}) {
        if (p) {
            p->SetTextColor(CTheme::Color(CTheme::kFore, bDark));
        }
    }
    if (m_pAddress) {
        m_pAddress->SetTextColor(CTheme::Color(CTheme::kFore, bDark));
    }
    CTheme::ThemeEdit(m_pAddressEdit, "Folder path", bDark);
}

void CDlgHeaderExp::SetHeaderColor(int nMode, bool bDark)
{
    // Modes 1 and 3 take the general background, darkened by about one percent (a factor of 101
    // divides the brightness by 1.01); the other modes match the left menu.
    const QColor cr =
        nMode == 1 || nMode == 3 ? CTheme::Color(CTheme::kBk, bDark).darker(101) : CTheme::GetBkColor_LeftMenu(bDark);
    setStyleSheet(QString("#zuHeaderExp { background: %1; }").arg(cr.name()));
}

// Cuts the last part off a path and keeps the slash before it. The folder "/home/user/" is first
// trimmed to "/home/user" and gives "/home/"; the file "/home/user/a.txt" gives "/home/user/". "/"
// stays "/", and a text without a slash has no parent to give and comes back as it is.
std::string CDlgHeaderExp::UpPath(const std::string& sPath, bool bIsFolder)
{
    std::string s = sPath;
    if (bIsFolder) {
        while (s.size() > 1 && s.back() == '/') {
            s.pop_back();
        }
    }
    const std::size_t nSlash = s.rfind('/');
    if (nSlash == std::string::npos) {
        return s;
    }
    return s.substr(0, nSlash + 1);
}

void CDlgHeaderExp::OnUp()
{
    if (!m_pTree) {
        return;
    }
    const std::string sPath = m_pTree->GetSelectedPath();
    if (sPath.empty()) {
        return;
    }
    std::error_code ec;
    // The error_code overload does not throw; a path that cannot be examined simply counts as not
    // being a folder.
    const bool bFolder = std::filesystem::is_directory(sPath, ec);
    const std::string sUp = UpPath(sPath, bFolder);
    if (!sUp.empty()) {
        m_pTree->SelectLocalFolderFile(sUp);
    }
}

void CDlgHeaderExp::OnBack()
{
    if (m_pTree) {
        m_pTree->Back();
    }
}

void CDlgHeaderExp::OnForward()
{
    if (m_pTree) {
        m_pTree->Forward();
    }
}

void CDlgHeaderExp::OnCollapse()
{
    if (!m_pTree) {
        return;
    }
    // Taken before collapseAll, so that restoring it does not depend on what collapsing does to
    // the tree's selection.
    const std::string sSel = m_pTree->GetSelectedPath();
    m_pTree->collapseAll();
    if (!sSel.empty()) {
        m_pTree->SelectLocalFolderFile(sSel); // shows the selection again, its parents expanded
    }
}

void CDlgHeaderExp::OnStar()
{
    // The star and the options button share one message; 5 or 6 in wParam tells them apart.
    PostToNotify(WMU_HEADER_MENU, 5, 0);
}

void CDlgHeaderExp::OnOptions()
{
    PostToNotify(WMU_HEADER_MENU, 6, 0);
}

void CDlgHeaderExp::OnRefresh()
{
    PostToNotify(WMU_TREE_REFRESH);
}

LRESULT CDlgHeaderExp::OnComboSelected(WPARAM wParam, LPARAM)
{
    if (static_cast<int>(wParam) == kAddressCombo) {
        OnAddressChosen();
    }
    return 0;
}

LRESULT CDlgHeaderExp::OnReturnPressed(WPARAM wParam, LPARAM)
{
    if (static_cast<int>(wParam) == kAddressCombo) {
        PostToNotify(WMU_EXPLORE_NAV_EDIT);
    }
    return 0;
}

// Passes the report on under the same message and number, so the receiver learns of typing in the
// address field too. Reports with another number are dropped.
LRESULT CDlgHeaderExp::OnComboEdited(WPARAM wParam, LPARAM)
{
    if (static_cast<int>(wParam) == kAddressCombo) {
        PostToNotify(WMU_COMBO_EDITED, wParam, 0);
    }
    return 0;
}

// Handles a pick from the combo's list, whereas Enter goes out through OnReturnPressed. A blank
// choice posts nothing and leaves the earlier m_sSelectedPath in place.
void CDlgHeaderExp::OnAddressChosen()
{
    if (!m_pAddress) {
        return;
    }
    const std::string sPath = zu::Trim(m_pAddress->currentText().toStdString());
    if (sPath.empty()) {
        return;
    }
    // Stored before posting, because the message itself carries only zeros and not the path.
    m_sSelectedPath = sPath;
    PostToNotify(WMU_COMBO_COMMIT, 0, 0);
}
