/*
 * Checks that the test application runs on Qt's offscreen platform.
 */
#include <QApplication>

#include <gtest/gtest.h>

TEST(Kit, ApplicationIsOffscreen)
{
    EXPECT_EQ(QGuiApplication::platformName(), QString("offscreen"));
}
