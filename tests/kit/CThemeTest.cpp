// The kit's window style in both themes: a list's header is painted in the header colour all the way
// across, also right of its last column, where the platform's light face used to show through; scroll bars
// take the theme's track and handle colours instead of the platform's light grey.
#include "kit/CTheme.h"
#include "kit/KitTheme.h"

#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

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

TEST(CTheme, ScrollBarsTakeTheThemesColours)
{
    for (const bool bDark : {true, false}) {
        SCOPED_TRACE(bDark ? "dark" : "light");
        QWidget window;
        window.setStyleSheet(CTheme::WindowStyleSheet(bDark));
        auto* pLayout = new QVBoxLayout(&window);
        auto* pList = new QTreeView(&window);
        pLayout->addWidget(pList);
        QStandardItemModel model(200, 1); // taller and wider than the view: both bars show
        model.setHorizontalHeaderLabels({"Name"});
        pList->setModel(&model);
        pList->header()->setStretchLastSection(false);
        pList->setColumnWidth(0, 900);
        window.resize(300, 200);
        zu::kit::ApplyScrollBarTheme(&window, bDark);
        window.show();

        const QColor crTrack = CTheme::Color(CTheme::kLeftMenu, bDark);
        const QColor crHandle = CTheme::Color(CTheme::kFrame, bDark);
        for (QScrollBar* pBar : {pList->verticalScrollBar(), pList->horizontalScrollBar()}) {
            ASSERT_TRUE(pBar->isVisible());
            const QImage image = pBar->grab().toImage();
            const bool bVertical = pBar->orientation() == Qt::Vertical;
            // Along the bar's middle line, away from its ends: every pixel is near the track's or the
            // handle's colour (none of the platform's light grey in the dark scheme, nor dark in the light).
            const int nLen = bVertical ? image.height() : image.width();
            int nHandle = 0;
            for (int i = nLen / 8; i < nLen - nLen / 8; ++i) {
                const QColor cr(bVertical ? image.pixel(image.width() / 2, i) : image.pixel(i, image.height() / 2));
                auto near = [&](const QColor& crTo) {
                    return std::abs(cr.red() - crTo.red()) + std::abs(cr.green() - crTo.green()) +
                               std::abs(cr.blue() - crTo.blue()) <=
                           120;
                };
                EXPECT_TRUE(near(crTrack) || near(crHandle)) << i << " " << cr.name().toStdString();
                nHandle += near(crHandle) && !near(crTrack);
            }
            EXPECT_GT(nHandle, 0); // the handle shows
        }
    }
}
