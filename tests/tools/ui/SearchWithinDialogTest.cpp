// The search-within request dialog offscreen: the request shown and read back, out-of-range stored
// choices taken as 0, a negative position emptied, the visibility of the position and search fields by
// the bucket choice, and the dialog in both themes.
#include "platform/CRegStore.h"
#include "support/TempHome.h"
#include "tools/ui/CDlgSearchWithin.h"

#include "kit/MRegComboStack.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <cstdlib>

namespace {

template <class T> T* Child(CDlgSearchWithin& dlg, const char* pszName)
{
    return dlg.findChild<T*>(pszName);
}

TEST(SearchWithinDialogTest, RequestRoundTripAndStoredChoices)
{
    std::shared_ptr<CRegStore> pStore = CRegStore::Default();
    ASSERT_TRUE(pStore);
    pStore->SetDword("SOFTWARE\\VelbroSoft\\Zu-Finder\\Findwell", "Path.Buck", 9); // out of range: 0
    pStore->SetDword("SOFTWARE\\VelbroSoft\\Zu-Finder\\Findwell", "File.Buck", 5);
    CTtRequest req;
    req.m_nPathBuck = 4;
    req.m_sFileSearch = "needle";
    req.m_nBuckLines = 3;
    req.m_bSortByFrequency = true;
    {
        CDlgSearchWithin dlg(false);
        dlg.m_pRequest = &req;
        dlg.Create();
        EXPECT_EQ(Child<QComboBox>(dlg, "pathBuck")->currentIndex(), 0);
        EXPECT_EQ(Child<QComboBox>(dlg, "fileBuck")->currentIndex(), 5);
        EXPECT_EQ(Child<QComboBox>(dlg, "buckLines")->currentIndex(), 2);
        EXPECT_EQ(Child<MRegComboStack>(dlg, "fileSearch")->GetText(), "needle");
        EXPECT_TRUE(Child<QRadioButton>(dlg, "modeContent")->isChecked());
        // The position edit shows for the choices that cut at a position, the search field hides for the
        // choices that do without it (while they only report).
        Child<QComboBox>(dlg, "fileBuck")->setCurrentIndex(7);
        Child<QComboBox>(dlg, "fileBuck")->activated(7);
        EXPECT_FALSE(Child<QLineEdit>(dlg, "filePos")->isHidden());
        EXPECT_TRUE(Child<MRegComboStack>(dlg, "fileSearch")->isHidden());
        Child<QComboBox>(dlg, "fileBuck")->setCurrentIndex(1);
        Child<QComboBox>(dlg, "fileBuck")->activated(1);
        EXPECT_TRUE(Child<QLineEdit>(dlg, "filePos")->isHidden());
        EXPECT_FALSE(Child<MRegComboStack>(dlg, "fileSearch")->isHidden());
        Child<QLineEdit>(dlg, "pathPos")->setText("-5");
        dlg.OnOK();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    EXPECT_EQ(req.m_eMode, ttmContent);
    EXPECT_EQ(req.m_nFileBuck, 1);
    EXPECT_EQ(req.m_nBuckLines, 3);
    EXPECT_EQ(req.m_nPathBuckLinePos, 0);
    EXPECT_TRUE(req.m_bSortByFrequency);
    // Saved empty, the position shows "20" the next time; the choices were written.
    CDlgSearchWithin again(false);
    CTtRequest req2;
    again.m_pRequest = &req2;
    again.Create();
    EXPECT_EQ(Child<QLineEdit>(again, "pathPos")->text().toStdString(), "20");
    EXPECT_EQ(req2.m_nFileBuck, 1);
}

TEST(SearchWithinDialogScreenshotTest, DialogInBothThemes)
{
    const char* pszDir = std::getenv("ZU_SCREENSHOT_DIR");
    if (pszDir == nullptr || *pszDir == '\0') {
        GTEST_SKIP() << "ZU_SCREENSHOT_DIR is not set";
    }
    for (bool bDark : {true, false}) {
        CTtRequest req;
        req.m_sFileSearch = "error";
        CDlgSearchWithin dlg(bDark);
        dlg.m_pRequest = &req;
        dlg.Create();
        dlg.show();
        QApplication::processEvents();
        const std::string sFile = std::string(pszDir) + "/findwell-" + (bDark ? "dark" : "light") + ".png";
        EXPECT_TRUE(dlg.grab().save(QString::fromStdString(sFile)));
    }
}

} // namespace
