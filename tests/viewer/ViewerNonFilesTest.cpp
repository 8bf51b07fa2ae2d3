// The viewer's readers of a file (its text load and the EXIF reader) over each path that is not a readable
// regular file: each returns within its deadline with nothing read and a reason.
#include "support/NonFiles.h"
#include "viewer/CExifReader.h"
#include "viewer/CViewerLoad.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int64_t kDeadlineMs = 5000;

TEST(ViewerNonFilesTest, EveryViewerReaderRefusesWhatIsNotARegularFileWithinItsDeadline)
{
    const std::vector<zu::test::NonFileReader> arrReaders = {
        {"text load",
         [](const std::string& sPath, std::string& sMessage) {
             const CViewerLoadResult r = zu::viewer::LoadViewerText(100, sPath, 1000, false);
             sMessage = r.status.sMessage;
             return r.status.nCode == zu::Status::kIoError && r.sText.empty() && !sMessage.empty();
         }},
        {"whole text load",
         [](const std::string& sPath, std::string& sMessage) {
             const CViewerLoadResult r = zu::viewer::LoadViewerText(100, sPath, 1000, true);
             sMessage = r.status.sMessage;
             return r.status.nCode == zu::Status::kIoError && r.sText.empty() && !sMessage.empty();
         }},
        {"EXIF reader",
         [](const std::string& sPath, std::string& sMessage) {
             ExifSummary summary;
             CExifReader reader(summary);
             const bool bRead = reader.ReadJpegFile(sPath);
             sMessage = reader.Error();
             return !bRead && !sMessage.empty();
         }},
    };
    zu::test::ExpectEveryReaderRefuses(arrReaders, std::string(std::getenv("ZUFINDER_HOME")) + "/nonfiles/",
                                       kDeadlineMs);
}

} // namespace
