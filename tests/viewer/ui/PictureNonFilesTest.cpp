// The viewer's picture reader over each path that is not a readable regular file: it returns within its
// deadline with no picture and a reason (a FIFO without a writer once held the loading thread for good).
#include "support/NonFiles.h"
#include "viewer/ui/CPictureView.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <string>

namespace {

TEST(PictureNonFilesTest, ThePictureReaderRefusesWhatIsNotARegularFileWithinItsDeadline)
{
    const std::string sFolder = std::string(std::getenv("ZUFINDER_HOME")) + "/nonfiles/";
    const auto arrFiles = zu::test::MakeNonFiles(sFolder);
    ASSERT_GE(arrFiles.size(), 4u);
    for (const auto& f : arrFiles) {
        SCOPED_TRACE(f.sWhat);
        bool bNull = false;
        std::string sError;
        ASSERT_TRUE(zu::test::ReturnsWithin(5000, arrFiles, [&] {
            bNull = CPictureView::ReadPicture(f.sPath, sError).isNull();
        })) << "still reading after 5000 ms";
        EXPECT_TRUE(bNull);
        EXPECT_FALSE(sError.empty());
    }
}

} // namespace
