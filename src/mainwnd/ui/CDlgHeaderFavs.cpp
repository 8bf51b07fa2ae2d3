// The favourites header.
#include "mainwnd/ui/CDlgHeaderFavs.h"

#include "kit/CTheme.h"
#include "kit/CTitleImage.h"
#include "kit/FooButton.h"
#include "kit/MComboBox.h"
#include "kit/MListCtrlFiles.h"
#include "kit/MStatic.h"
#include "kit/ZuPrivateMessages.h"
#include "mainwnd/MRegStringArray.h"

#include <QHBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// Keeps a row of toggle buttons in step with the stored favourite folders and remembers which one,
// if any, limits a search. BuildFavoritesMap loads the stored list into m_map, makes the buttons
// again in map order and installs the star lookup on the results list, so button i and map entry i
// mean the same folder. A click goes through OnFavoriteClicked, which updates m_sFolder, the label
// and the pressed states before it posts to the notify window. SetDark colours the buttons and
// redraws the star, so a rebuild ends with it.
constexpr int kFolderColumn = 4;

} // namespace

CDlgHeaderFavs::CDlgHeaderFavs(QWidget* pParent) : CGenericChildDialog(pParent)
{
    setObjectName("zuHeader");
    setAttribute(Qt::WA_StyledBackground, true);
}

bool CDlgHeaderFavs::OnInitDialog()
{
    auto* pLayout = new QHBoxLayout(this);
    pLayout->setContentsMargins(8, 2, 8, 2);
    m_pLabel = new MStatic(this, "In all indexed folders");
    m_pLabel->setObjectName("FavFolder");
    pLayout->addWidget(m_pLabel);
    m_pFavRow = new QHBoxLayout();
    m_pFavRow->setSpacing(4);
    pLayout->addLayout(m_pFavRow);
    pLayout->addStretch(1);
    return true;
}

void CDlgHeaderFavs::BuildFavoritesMap(MListCtrlFiles* pList)
{
    // The loop below adds to m_pFavRow, which OnInitDialog makes, so the dialog has to exist by
    // now.
    Create();
    MRegStringArray stored("Zu-Finder", "Explore", "Favorites");
    stored.Load();
    m_map.Build(stored.Items());
    for (FooButton* p : m_arrFavButtons) {
        // deleteLater keeps an old button alive until control is back in the event loop, so a
        // rebuild set off by a button's own click does not destroy the sender under it.
        p->deleteLater();
    }
    m_arrFavButtons.clear();
    for (int i = 0; i < m_map.Count(); ++i) {
        auto* pBtn = new FooButton(this, QString::fromStdString(CFavoritesMap::Label(m_map.Folder(i))));
        pBtn->setObjectName(QString("Favorite%1").arg(i));
        pBtn->SetToggle(true);
        pBtn->setToolTip(QString::fromStdString(m_map.Folder(i)));
        pBtn->setFocusPolicy(Qt::NoFocus);
        // The captured index stays right because map and buttons are rebuilt together.
        connect(pBtn, &FooButton::clicked, this, [this, i] { OnFavoriteClicked(i); });
        m_pFavRow->addWidget(pBtn);
        m_arrFavButtons.push_back(pBtn);
    }
    // A chosen folder that is no favourite any more is let go.
    if (!m_sFolder.empty() && m_map.IndexOf(m_sFolder) < 0) {
        SetSelectedFolder("");
    }
    FavBtn_AutoCheck(m_sFolder);
    SetDark(m_bDark);

    if (pList) {
        m_pList = pList;
    }
    if (MListCtrlFiles* p = m_pList.data()) {
        // The lambda reads m_map and m_star at the time of each call, so a theme change or a new
        // map needs no new callback.
        p->SetCellIcon([this, p](int nRow, int nCol) {
            if (nCol != kFolderColumn || m_map.FavoriteOf(p->GetItemText(nRow, kFolderColumn)) < 0) {
                return QIcon();
            }
            return m_star;
        });
    }
}

bool CDlgHeaderFavs::FavBtn_AutoCheck(const std::string& sPath)
{
    // -1 matches no button, so an empty path releases the whole row.
    const int nFav = sPath.empty() ? -1 : m_map.IndexOf(sPath);
    for (int i = 0; i < static_cast<int>(m_arrFavButtons.size()); ++i) {
        m_arrFavButtons[static_cast<std::size_t>(i)]->SetPressed(i == nFav);
    }
    return nFav >= 0;
}

FooButton* CDlgHeaderFavs::FavoriteButton(int i) const
{
    return i >= 0 && i < static_cast<int>(m_arrFavButtons.size()) ? m_arrFavButtons[static_cast<std::size_t>(i)]
                                                                  : nullptr;
}

void CDlgHeaderFavs::OnFavoriteClicked(int i)
{
    FooButton* pBtn = FavoriteButton(i);
    if (!pBtn) {
        return;
    }
    const bool bChosen = pBtn->IsPressed();
    SetSelectedFolder(bChosen ? m_map.Folder(i) : std::string());
    FavBtn_AutoCheck(m_sFolder);
    if (m_pNotify) {
        MDialog::PostMessage(m_pNotify.data(), WMU_FAVORITE_NAV, static_cast<WPARAM>(i), bChosen ? 1 : 0);
    }
}

void CDlgHeaderFavs::SetSelectedFolder(const std::string& sFolder)
{
    m_sFolder = sFolder;
    if (m_pLabel) {
        m_pLabel->setText(sFolder.empty() ? "In all indexed folders" : "In " + QString::fromStdString(sFolder));
    }
}

void CDlgHeaderFavs::LoadExtCombo(int nRows, const CMapStrToInt& mapExtRows, MComboBox* pCombo)
{
    if (!pCombo) {
        return;
    }
    pCombo->clear();
    pCombo->addItem("Extension filter");
    if (nRows <= 0) {
        return;
    }
    std::vector<std::pair<std::string, int>> arr;
    for (const auto& [sExt, nCount] : mapExtRows) {
        arr.emplace_back(sExt, nCount);
    }
    // Equal counts fall back to the name: txt 5, pdf 9, doc 5 is listed as pdf, doc, txt.
    std::sort(arr.begin(), arr.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    for (const auto& [sExt, nCount] : arr) {
        // An entry reads like "pdf <9>". CDlgMain::GetExtFilter cuts the extension out at the '<'
        // and turns "(none)" back into an empty one, so both places must keep this format.
        pCombo->addItem(QString("%1 <%2>").arg(QString::fromStdString(sExt.empty() ? "(none)" : sExt)).arg(nCount));
    }
    pCombo->setCurrentIndex(0);
}

void CDlgHeaderFavs::SetDark(bool bDark)
{
    m_bDark = bDark;
    m_star = CTitleImage::Make(CTitleImage::kStar, bDark, 12);
    if (m_pList) {
        m_pList->viewport()->update();
    }
    if (m_pLabel) {
        m_pLabel->SetTextColor(CTheme::Color(CTheme::kForeInactive, bDark));
    }
    for (FooButton* p : m_arrFavButtons) {
        p->SetTextColor(CTheme::Color(CTheme::kFore, bDark));
    }
}
