// Tests of the shared string helpers: splitting at a set of separators, and thousands grouping at the
// group edges and the ends of the range.
#include "base/util/ZuStrings.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

TEST(ZuStrings, SplitAnyLeavesOutEmptyPieces)
{
    using Pieces = std::vector<std::string>;
    struct Case
    {
        const char* pszIn;
        const char* pszSeparators;
        Pieces arrOut;
    };
    const Case cases[] = {
        {"", ";", {}},
        {";;", ";", {}},
        {"a", ";", {"a"}},
        {"*.txt; csv,.Doc\t.md", ";, \t", {"*.txt", "csv", ".Doc", ".md"}},
        {" a  b ", " ", {"a", "b"}},
        {"a;b", "", {"a;b"}}, // no separators: one piece
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zu::SplitAny(c.pszIn, c.pszSeparators), c.arrOut) << c.pszIn;
    }
}

TEST(ZuStrings, GroupThousands)
{
    struct Case
    {
        int64_t n;
        const char* pszOut;
    };
    const Case cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {12345, "12,345"},
        {999999, "999,999"},
        {1000000, "1,000,000"},
        {1234567, "1,234,567"},
        {-1, "-1"},
        {-999, "-999"},
        {-1000, "-1,000"},
        {-1234567, "-1,234,567"},
        {std::numeric_limits<int64_t>::max(), "9,223,372,036,854,775,807"},
        // its magnitude has no int64_t: negating it first would overflow
        {std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zu::GroupThousands(c.n), c.pszOut) << c.n;
    }
}

} // namespace
