// Every tool that reads a user's file, over each path that is not a readable regular file: each returns
// within its deadline, reads nothing and says so (a FIFO without a writer once blocked the File Tail and
// the File Analyzer in open() for good; /dev/zero never ends; a folder opened as a stream reads nothing).
#include "base/text/CTextConvert.h"
#include "base/util/CFileChecksum.h"
#include "support/NonFiles.h"
#include "support/TempHome.h"
#include "tools/CDupEngine.h"
#include "tools/CFileTailEngine.h"
#include "tools/CSearchWithin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int64_t kDeadlineMs = 5000;

const std::vector<zu::test::NonFileReader> kReaders = {
    {"File Tail",
     [](const std::string& sPath, std::string& sMessage) {
         const CFileTailEngine::TailRead r = CFileTailEngine::ReadTail(sPath, 16);
         sMessage = r.status.sMessage;
         return !r.status.Ok() && r.sText.empty();
     }},
    {"File Analyzer and text tool",
     [](const std::string& sPath, std::string& sMessage) {
         CTextConvert conv;
         CTextConvert::Options opt;
         std::string sReport;
         conv.AnalyzeFiles(opt, {sPath}, sReport);
         sMessage = sReport;
         // The file is named with the reason it was not read, and nothing was counted.
         return sReport.find(sPath + "\n    ") != std::string::npos;
     }},
    {"checksum reader",
     [](const std::string& sPath, std::string& sMessage) {
         std::string sHex;
         return !CFileChecksum::HashFile(CFileChecksum::kMd5, sPath, sHex, sMessage, {}, {}) && sHex.empty();
     }},
    {"search-within",
     [](const std::string& sPath, std::string& sMessage) {
         CTtRequest req;
         req.SetDefaults(ttmContent);
         req.m_sFileSearch = "secret";
         req.m_bShowNonMatch = true;
         CTtResponse resp;
         const auto nSlash = sPath.rfind('/');
         const CSearchWithin::Outcome out =
             CSearchWithin::Content(req, resp, {{sPath.substr(0, nSlash + 1), sPath.substr(nSlash + 1)}}, nullptr, {});
         sMessage = out.arrNonMatch.empty() ? "" : "listed as a non-match";
         // Not opened: neither a match nor a non-match.
         return out.nCount == 0 && out.arrNonMatch.empty();
     }},
    {"duplicate engine",
     [](const std::string& sPath, std::string& sMessage) {
         sMessage.clear();
         CDupFileReader reader(sPath, "", false);
         return !reader.Open() && CDupFileReader::ContentSize(sPath, "", false) == 0;
     }},
};

TEST(NonFileReadersTest, EveryToolReaderRefusesWhatIsNotARegularFileWithinItsDeadline)
{
    zu::test::ExpectEveryReaderRefuses(kReaders, std::string(std::getenv("ZUFINDER_HOME")) + "/nonfiles/", kDeadlineMs);
}

TEST(NonFileReadersTest, TheMessageSaysWhatThePathIs)
{
    const std::string sFolder = std::string(std::getenv("ZUFINDER_HOME")) + "/nonfiles/";
    ASSERT_GE(zu::test::MakeNonFiles(sFolder).size(), 4u);
    const struct
    {
        std::string sPath;
        const char* pszExpected;
    } arrCases[] = {
        {sFolder + "folder.txt", "This is a folder, not a file"},
        {sFolder + "fifo.txt", "This is not a regular file"},
        {"/dev/zero", "This is not a regular file"},
        {sFolder + "gone.txt", "No such file or directory"},
    };
    for (const auto& c : arrCases) {
        std::string sHex;
        std::string sError;
        EXPECT_FALSE(CFileChecksum::HashFile(CFileChecksum::kMd5, c.sPath, sHex, sError, {}, {}));
        EXPECT_NE(sError.find(c.pszExpected), std::string::npos) << c.sPath << ": " << sError;
        // The File Tail names the file as well.
        const std::string sTail = CFileTailEngine::ReadTail(c.sPath, 1).status.sMessage;
        EXPECT_NE(sTail.find(c.sPath), std::string::npos) << sTail;
        EXPECT_NE(sTail.find(c.pszExpected), std::string::npos) << sTail;
    }
}

} // namespace
