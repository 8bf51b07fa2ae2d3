// The descriptor holder: exactly one close per descriptor, whichever way ownership leaves the holder.
#include "platform/CUniqueFd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool IsOpenFd(int nFd)
{
    return nFd >= 0 && fcntl(nFd, F_GETFD) != -1;
}

int NewFd()
{
    return open("/dev/null", O_RDONLY | O_CLOEXEC);
}

TEST(CUniqueFd, ClosesOnceAcrossMovesAndResets)
{
    const int nFirst = NewFd();
    ASSERT_TRUE(IsOpenFd(nFirst));
    int nSecond = -1;
    {
        CUniqueFd fd(nFirst);
        CUniqueFd moved(std::move(fd));
        EXPECT_FALSE(fd); // NOLINT(bugprone-use-after-move): a moved-from holder holds nothing
        EXPECT_EQ(moved.Get(), nFirst);

        CUniqueFd other(NewFd());
        nSecond = other.Get();
        other = std::move(moved); // the second descriptor is closed, the first changes owner
        EXPECT_FALSE(IsOpenFd(nSecond));
        EXPECT_TRUE(IsOpenFd(nFirst));
        EXPECT_EQ(other.Get(), nFirst);
    }
    EXPECT_FALSE(IsOpenFd(nFirst));
}

TEST(CUniqueFd, ReleaseHandsOnAndCloseReports)
{
    const int nFd = NewFd();
    {
        CUniqueFd fd(nFd);
        EXPECT_EQ(fd.Release(), nFd);
        EXPECT_FALSE(fd.IsValid());
    }
    EXPECT_TRUE(IsOpenFd(nFd)); // the caller owns it now
    CUniqueFd fd(nFd);
    EXPECT_EQ(fd.Close(), 0);
    EXPECT_FALSE(IsOpenFd(nFd));
    EXPECT_EQ(fd.Close(), 0); // nothing held: no second close of a number that may be reused

    CUniqueFd failed(-1); // a failed open
    EXPECT_FALSE(failed);
    failed.Reset(-5);
    EXPECT_EQ(failed.Get(), -1);
}

} // namespace
