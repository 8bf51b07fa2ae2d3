// The favourites header.
#include "mainwnd/ui/CDlgHeaderFavs.h"

#include "kit/CTheme.h"
#include "kit/MComboBox.h"
#include "kit/MStatic.h"

#include <QHBoxLayout>

#include <algorithm>
#include <vector>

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
    pLayout->addStretch(1);
    return true;
}

void CDlgHeaderFavs::SetSelectedFolder(const std::string& sFolder)
{
    m_sFolder = sFolder;
    if (m_pLabel) {
        m_pLabel->setText(sFolder.empty() ? "In all indexed folders"
                                          : "In " + QString::fromStdString(sFolder));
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
    std::sort(arr.begin(), arr.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    for (const auto& [sExt, nCount] : arr) {
        pCombo->addItem(QString("%1 <%2>").arg(QString::fromStdString(sExt.empty() ? "(none)" : sExt)).arg(nCount));
    }
    pCombo->setCurrentIndex(0);
}

void CDlgHeaderFavs::SetDark(bool bDark)
{
    m_bDark = bDark;
    if (m_pLabel) {
        m_pLabel->SetTextColor(CTheme::Color(CTheme::kForeInactive, bDark));
    }
}
