// Test support: the temporary ZUFINDER_HOME of every test, and small file helpers.
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace zu::test {

namespace fs = std::filesystem;

// Gives each test its own data folder by pointing ZUFINDER_HOME at a new temporary one and putting
// the old value back afterwards. A GoogleTest listener creates and deletes this object around
// every test, and the file helpers below serve the tests themselves.
TempHome::TempHome()
{
    const char* pOld = std::getenv("ZUFINDER_HOME");
    if (pOld) {
        m_bHadOld = true;
        m_sOld = pOld;
    }
    std::string sTemplate = (fs::temp_directory_path() / "zu-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable string, which then holds
    // the real path.
    if (!mkdtemp(sTemplate.data())) {
        std::abort();
    }
    m_sPath = sTemplate;
    setenv("ZUFINDER_HOME", m_sPath.c_str(), 1);
}

TempHome::~TempHome()
{
    std::error_code ec;
    // The error code keeps a failed removal from throwing out of the destructor.
    fs::remove_all(m_sPath, ec);
    if (m_bHadOld) {
        setenv("ZUFINDER_HOME", m_sOld.c_str(), 1);
    } else {
        unsetenv("ZUFINDER_HOME");
    }
}

std::string TempHome::Sub(const std::string& sName) const
{
    return m_sPath + "/" + sName;
}

namespace {

// Tests in a process run one after another, so one pointer is enough.
class TempHomeListener : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override { m_pHome = new TempHome(); }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        delete m_pHome;
        m_pHome = nullptr;
    }
    TempHome* m_pHome = nullptr;
};

} // namespace

int RunAllTests(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A child process started by a test (see SelfExe) inherits the parent's ZUFINDER_HOME and keeps it.
    if (!std::getenv("ZU_TEST_CHILD")) {
        ::testing::UnitTest::GetInstance()->listeners().Append(new TempHomeListener);
    }
    return RUN_ALL_TESTS();
}

std::string SelfExe()
{
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).string();
}

bool WriteFile(const std::string& sPath, const std::string& sText)
{
    std::error_code ec;
    // An error here is not looked at: without the folder the open fails, and the result is false.
    fs::create_directories(fs::path(sPath).parent_path(), ec);
    std::ofstream out(sPath, std::ios::binary | std::ios::trunc);
    out << sText;
    return static_cast<bool>(out);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace zu::test
