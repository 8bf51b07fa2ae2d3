// The options' two extension lists (Manage Extensions and the domain edit): each extension with the
// desktop's description of its type, the lists' context menus, the default size's restore button, and the
// indexer overview of the extension dialog.
#include "config/CConfigDomainsModel.h"
#include "config/CConfigFtiModel.h"
#include "config/ui/CDlgConfigDomain.h"
#include "config/ui/CDlgConfigFtsApp.h"
#include "config/ui/CDlgConfigTextAdv.h"
#include "config/ui/ConfigUiSupport.h"
#include "config/ui/ZuConfigLayout.h"
#include "kit/CListMenu.h"
#include "kit/MMessageBox.h"
#include "kit/ZuFileTypeDesc.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// Tests the extension lists on dialogs that are built with Create and never run modally, so each
// test goes straight from one step to the next. RowOf finds a row by its extension in column 1,
// written without the dot ("pdf" for ".pdf"), and returns null when there is none, which the tests
// also use to prove a deletion. RightClick raises the list's menu signal and answers it through
// the CListMenu::s_fnChoose hook. Edits are then checked in the set of ExtIDs that the model or
// the dialog holds.
QTreeWidgetItem* RowOf(QTreeWidget* pList, const char* pszExt)
{
    for (int i = 0; i < pList->topLevelItemCount(); ++i) {
        if (pList->topLevelItem(i)->text(1) == pszExt) {
            return pList->topLevelItem(i);
        }
    }
    return nullptr;
}

// Right-clicks the list and answers its menu with nChoice; returns the items it offered.
zu::ListMenuItems RightClick(QTreeWidget* pList, int nChoice)
{
    // Stays empty when no menu opens, so a comparison with the expected items fails.
    zu::ListMenuItems arrShown;
    CListMenu::s_fnChoose = [&](const std::vector<CListMenu::Item>& arr) {
        for (const CListMenu::Item& item : arr) {
            arrShown.emplace_back(item.nCode, item.sText);
        }
        return nChoice;
    };
    emit pList->customContextMenuRequested(QPoint(-100, -100)); // beside the rows: the selection stays
    // The hook is static and its lambda refers to this function's locals, so it must not outlast
    // the call.
    CListMenu::s_fnChoose = nullptr;
    return arrShown;
}

class ExtensionListsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(zu::test::PrepareConfigApp(m_app));
        // The database assigns the ids, so they are looked up by extension; the checks below make
        // sure both types exist before a test puts them into a set.
        m_nPdf = m_app.m_db.Get_ExtID(".pdf");
        m_nTxt = m_app.m_db.Get_ExtID(".txt");
        ASSERT_GT(m_nPdf, 0);
        ASSERT_GT(m_nTxt, 0);
    }
    CZubrick2App m_app;
    int m_nPdf = 0;
    int m_nTxt = 0;
};

TEST_F(ExtensionListsTest, ManageExtensionsShowsFileTypesAndItsMenuEditsTheSet)
{
    // The descriptions come from the shared MIME database, as the desktop shows them.
    EXPECT_FALSE(zu::GetDescForExt(".pdf").empty());
    // Case makes no difference to the lookup, and an unknown extension gives an empty text, not a
    // general description.
    EXPECT_EQ(zu::GetDescForExt(".pdf"), zu::GetDescForExt(".PDF"));
    EXPECT_EQ(zu::GetDescForExt(".no-such-type-here"), "");

    CConfigFtiModel fti(&m_app.m_db, &m_app.m_Settings);
    ASSERT_TRUE(fti.Load());
    fti.m_setPending = {m_nPdf, m_nTxt};
    // Any limit other than 8192 would do; it is what makes the restore button appear.
    fti.m_nDefaultMaxSizeKb = 4096;
    CDlgConfigTextAdv dlg(fti, nullptr);
    dlg.Create();
    auto* pList = dlg.findChild<QTreeWidget*>("ExtList");
    ASSERT_NE(pList, nullptr);
    EXPECT_EQ(pList->headerItem()->text(2), "File Type");
    ASSERT_NE(RowOf(pList, "pdf"), nullptr);
    EXPECT_EQ(RowOf(pList, "pdf")->text(2).toStdString(), zu::GetDescForExt(".pdf"));
    EXPECT_FALSE(RowOf(pList, "pdf")->text(3).isEmpty()); // the indexer beside it

    // Delete works on the selected rows, so only txt may be selected when the menu is answered.
    pList->clearSelection();
    RowOf(pList, "txt")->setSelected(true);
    const zu::ListMenuItems arrShown = RightClick(pList, CDlgConfigTextAdv::kMenuDelete);
    EXPECT_EQ(arrShown, (zu::ListMenuItems{{8, "Add"}, {9, "Edit"}, {10, "Delete"}}));
    // The dialog edits the model's pending set directly: the type is gone at once, without an OK.
    EXPECT_EQ(fti.m_setPending, std::set<int>{m_nPdf});
    EXPECT_EQ(RowOf(pList, "txt"), nullptr);
    RightClick(pList, 0); // dismissed: nothing changes
    EXPECT_EQ(fti.m_setPending, std::set<int>{m_nPdf});

    // "Default" shows while the limit is another than 8192, asks, and restores it.
    auto* pRestore = dlg.findChild<QPushButton*>("RestoreDefaultSize");
    ASSERT_NE(pRestore, nullptr);
    // isHidden is asked because the dialog is never shown: isVisible would be false whatever the
    // button's own state.
    EXPECT_FALSE(pRestore->isHidden());
    MMessageBox::ClearScript();
    MMessageBox::SetNextAnswer(IDNO);
    pRestore->click();
    EXPECT_EQ(fti.m_nDefaultMaxSizeKb, 4096);
    MMessageBox::SetNextAnswer(IDYES);
    pRestore->click();
    // Both questions are recorded, the one answered No as well; the second is compared below. It
    // writes the size as "8,192", while the edit field holds plain "8192".
    ASSERT_EQ(MMessageBox::ScriptedTexts().size(), 2u);
    EXPECT_EQ(MMessageBox::ScriptedTexts()[1], "Restore maximum filesize to default: 8,192?\t\t");
    MMessageBox::ClearScript();
    EXPECT_EQ(fti.m_nDefaultMaxSizeKb, 8192);
    EXPECT_EQ(dlg.findChild<QLineEdit*>("DefaultSize")->text(), "8192");
    EXPECT_TRUE(pRestore->isHidden());
}

TEST_F(ExtensionListsTest, TheExtensionDialogShowsTheChosenIndexersOverview)
{
    CConfigFtiModel fti(&m_app.m_db, &m_app.m_Settings);
    ASSERT_TRUE(fti.Load());
    const std::map<int, std::string> mapOverviews = fti.IndexerOverviews();
    // Empty overviews would let the label comparisons below pass with nothing shown.
    ASSERT_FALSE(mapOverviews.at(100).empty());
    ASSERT_FALSE(mapOverviews.at(1000).empty());
    CDlgConfigFtsApp dlg(nullptr);
    // The dialog gets no model, so its lists and start values are filled in before Create builds
    // the controls from them.
    dlg.m_mapIndexers = fti.Indexers();
    dlg.m_mapOverviews = mapOverviews;
    dlg.m_nIndexer = 1000;
    dlg.m_bEditMode = true;
    dlg.m_strExtension = ".pdf";
    dlg.m_strFileType = "PDF document";
    dlg.Create();
    auto* pOverview = dlg.findChild<QLabel*>("IndexerOverview");
    ASSERT_NE(pOverview, nullptr);
    EXPECT_EQ(pOverview->text().toStdString(), mapOverviews.at(1000));
    auto* pCombo = dlg.findChild<QComboBox*>("Indexer");
    // The index is looked up by the indexer's number, not its position; the change of selection
    // alone must replace the overview.
    pCombo->setCurrentIndex(pCombo->findData(100));
    EXPECT_EQ(pOverview->text().toStdString(), mapOverviews.at(100));
    EXPECT_EQ(dlg.findChild<QLineEdit*>("FileType")->text(), "PDF document");
}

TEST_F(ExtensionListsTest, TheDomainEditListsFileTypesAndItsMenuRemovesATypes)
{
    CConfigDomainsModel domains(&m_app.m_db, &m_app.m_Settings);
    ASSERT_TRUE(domains.Load());
    CDlgConfigDomain dlg(domains, nullptr);
    dlg.m_strDomain = "Mine";
    dlg.m_setExtIds = {m_nPdf, m_nTxt};
    dlg.Create();
    auto* pList = dlg.findChild<QTreeWidget*>("TypeList");
    ASSERT_NE(pList, nullptr);
    ASSERT_NE(RowOf(pList, "txt"), nullptr);
    EXPECT_EQ(RowOf(pList, "txt")->text(2).toStdString(), zu::GetDescForExt(".txt"));
    pList->clearSelection();
    RowOf(pList, "pdf")->setSelected(true);
    // This menu has no Edit (code 9), unlike the one in Manage Extensions; the other codes are the
    // same.
    EXPECT_EQ(RightClick(pList, CDlgConfigDomain::kMenuDelete), (zu::ListMenuItems{{8, "Add"}, {10, "Delete"}}));
    // Here the set belongs to the dialog itself, not to the model.
    EXPECT_EQ(dlg.m_setExtIds, std::set<int>{m_nTxt});
}

} // namespace
