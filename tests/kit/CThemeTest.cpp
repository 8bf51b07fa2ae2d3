// The kit's window style in both themes: a list's header is painted in the header colour all the way
// across, also right of its last column, where the platform's light face used to show through.
#include "kit/CTheme.h"

#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

TEST(CTheme, AListHeaderIsThemedRightOfItsLastColumn)
{
    for (const bool bDark : {true, false}) {
        SCOPED_TRACE(bDark ? "dark" : "light");
        QWidget window;
        window.setStyleSheet(CTheme::WindowStyleSheet(bDark));
        auto* pLayout = new QVBoxLayout(&window);
        auto* pList = new QTreeView(&window);
        pLayout->addWidget(pList);
        QStandardItemModel model(2, 2);
        model.setHorizontalHeaderLabels({"Name", "Size"});
        pList->setModel(&model);
        pList->header()->setStretchLastSection(false);
        pList->setColumnWidth(0, 80);
        pList->setColumnWidth(1, 60);
        window.resize(600, 300);
        window.show();

        const QImage image = pList->header()->grab().toImage();
        ASSERT_GT(image.width(), 400);
        const QColor crHeader = CTheme::Color(CTheme::kLeftMenu, bDark);
        // Inside a column (above its text) and in the empty room behind the last one.
        for (const int x : {40, 300, image.width() - 5}) {
            EXPECT_EQ(QColor(image.pixel(x, 1)).name().toStdString(), crHeader.name().toStdString()) << "x " << x;
        }
    }
}
