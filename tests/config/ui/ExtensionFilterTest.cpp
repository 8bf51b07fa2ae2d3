// What the options show of the content filter (700): an extension that a pass met for the first time is
// listed in Manage Extensions with that indexer, the list says what unlisted extensions get, and the
// extension edit explains the indexer when it is chosen.
#include "base/index/MFileFind.h"
#include "config/CConfigFtiModel.h"
#include "config/ZuConfigText.h"
#include "config/ui/CDlgConfigFtsApp.h"
#include "config/ui/CDlgConfigTextAdv.h"
#include "config/ui/ConfigUiSupport.h"
#include "support/CorpusFixture.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

TEST(ExtensionFilterTest, ANewExtensionIsListedWithTheContentFilterAndTheEditExplainsIt)
{
    CZubrick2App app;
    ASSERT_TRUE(zu::test::PrepareConfigApp(app));
    const std::string sRoot = std::string(std::getenv("ZUFINDER_HOME")) + "/docs/";
    std::filesystem::create_directories(sRoot);
    std::ofstream(sRoot + "perlfunc.pod") << "=head1 NAME\n\nperlfunc - Perl builtin functions\n";
    ASSERT_EQ(zu::test::IndexFolder(app.m_db, sRoot), MFileFind::kResultOk);

    CConfigFtiModel fti(&app.m_db, &app.m_Settings);
    ASSERT_TRUE(fti.Load());
    CDlgConfigTextAdv dlgAdv(fti, nullptr);
    dlgAdv.Create();
    auto* pList = dlgAdv.findChild<QTreeWidget*>("ExtList");
    ASSERT_NE(pList, nullptr);
    const auto arrPod = pList->findItems("pod", Qt::MatchExactly, 1);
    ASSERT_EQ(arrPod.size(), 1);
    EXPECT_EQ(arrPod[0]->text(3).toStdString(), fti.Indexers().at(700)); // after Extension and File Type
    auto* pNote = dlgAdv.findChild<QLabel*>("UnlistedNote");
    ASSERT_NE(pNote, nullptr);
    EXPECT_EQ(pNote->text().toStdString(), zu::config::kUnlistedExtensionsNote);

    CDlgConfigFtsApp dlgEdit(nullptr);
    dlgEdit.m_mapIndexers = fti.Indexers();
    dlgEdit.m_bEditMode = true;
    dlgEdit.m_strExtension = ".pod";
    dlgEdit.m_nIndexer = 700;
    dlgEdit.Create();
    auto* pTip = dlgEdit.findChild<QLabel*>("Tip");
    auto* pIndexer = dlgEdit.findChild<QComboBox*>("Indexer");
    ASSERT_NE(pTip, nullptr);
    ASSERT_NE(pIndexer, nullptr);
    EXPECT_EQ(pTip->text().toStdString(), zu::config::kContentFilterTip);
    // Another indexer shows the page's own tip again, without the AutoIndexer warning 700 had.
    pIndexer->setCurrentIndex(pIndexer->findData(100));
    EXPECT_NE(pTip->text().toStdString(), zu::config::kContentFilterTip);
    EXPECT_EQ(pTip->text().indexOf("AutoIndexer"), -1);
    pIndexer->setCurrentIndex(pIndexer->findData(700));
    EXPECT_EQ(pTip->text().indexOf("AutoIndexer"), -1);
}

} // namespace
