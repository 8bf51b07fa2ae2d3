// Test support: every test runs with ZUFINDER_HOME pointing at a fresh temporary folder, so nothing a test
// does touches the user's own index, settings or run-time folder.
#pragma once

#include <string>

namespace zu::test {

// Creates a fresh temporary folder, points ZUFINDER_HOME at it, and on destruction removes it and restores
// the previous value. Not thread-safe: create it on the test's main thread.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& Path() const { return m_sPath; }
    // A path inside the temporary folder (created folders end with '/').
    std::string Sub(const std::string& sName) const;

private:
    std::string m_sPath;
    std::string m_sOld;
    bool m_bHadOld = false;
};

// Initialises GoogleTest and runs every test, each inside its own TempHome.
int RunAllTests(int argc, char** argv);

// Path of the running test executable (for tests that spawn themselves as a child process).
std::string SelfExe();

// Writes sText to sPath, creating parent folders. Returns false on failure.
bool WriteFile(const std::string& sPath, const std::string& sText);
std::string ReadFile(const std::string& sPath);

} // namespace zu::test
