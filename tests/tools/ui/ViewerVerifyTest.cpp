// The file viewer's "Show..." > "Verify..." with the program's verify dialog, as the tools' roles register
// it: a checksum pasted in capitals passes, and the result tab names the file and the item.
#include "app/CAppSettings.h"
#include "kit/MDialog.h"
#include "support/EventLoopWait.h"
#include "tools/ui/CDlgVerifyChksum.h"
#include "tools/ui/ZuToolRoles.h"
#include "viewer/CShowMenuText.h"
#include "viewer/ui/CFileViewer.h"
#include "viewer/ui/CShowMenu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <fstream>

TEST(ViewerVerifyTest, TheRegisteredDialogVerifiesTheShownFile)
{
    zu::tools::RegisterToolRoles();
    const std::string sHome = std::string(std::getenv("ZUFINDER_HOME")) + "/";
    std::ofstream(sHome + "abc.txt", std::ios::binary) << "abc";
    CAppSettings settings;
    CFileViewer viewer;
    viewer.m_pSettings = &settings;
    viewer.Bind();
    viewer.show();
    viewer.ShowFile(1, sHome, "abc.txt", 0, -1, false);
    ASSERT_TRUE(zu::test::WaitFor([&] { return !viewer.Loading(); }));

    // The dialog, once it is up: the MD5 of "abc" in capitals, with spaces.
    std::string sOverview;
    QTimer::singleShot(0, [&] {
        for (QWidget* p : QApplication::topLevelWidgets()) {
            if (auto* pDlg = qobject_cast<CDlgVerifyChksum*>(p)) {
                sOverview = pDlg->m_sOverview;
                pDlg->Checksum()->setText("90015098 3CD24FB0 D6963F7D 28E17F72");
                pDlg->Hash()->hidePopup();
                pDlg->Hash()->setCurrentText("MD5");
                pDlg->OkButton()->click();
            }
        }
    });
    ASSERT_TRUE(viewer.ShowMenu().RunCommand(zu::viewer::kShowVerify));
    ASSERT_TRUE(zu::test::WaitFor([&] { return !viewer.Loading(); }));
    EXPECT_EQ(sOverview.rfind("\r\n Filename:  abc.txt\r\n", 0), 0u) << sOverview;
    ASSERT_NE(viewer.CurrentTab(), nullptr);
    EXPECT_EQ(viewer.CurrentTab()->name, "abc.txt->Verify...");
    EXPECT_EQ(viewer.CurrentTab()->savedText.rfind(
                  "\r\n Checksum Verify: PASS\r\n   MD5 Checksum: 900150983cd24fb0d6963f7d28e17f72\r\n", 0),
              0u)
        << viewer.CurrentTab()->savedText;
    CShowMenu::SetVerifyDialog(nullptr);
}
