/*
 * Pins the product name to its exact text, case and hyphen included.
 */
#include "base/ZuVersion.h"

#include <gtest/gtest.h>

#include <string>

TEST(ZuVersion, ProductName)
{
    EXPECT_EQ(std::string(zu::kProductName), "Zu-Finder");
}
