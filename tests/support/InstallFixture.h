// Test support for the install and first-run tests: HOME pointed at a folder of the test (the default index
// path is the home folder, so the first index stays small) and an application object as start-up leaves it
// just before the install.
#pragma once

#include "app/CZubrick2App.h"
#include "support/CorpusFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zu::test {

// Points HOME at sHome (created) for the object's life, then restores it.
class ScopedHome
{
public:
    explicit ScopedHome(const std::string& sHome)
    {
        const char* psz = std::getenv("HOME");
        m_bHad = psz != nullptr;
        m_sOld = psz ? psz : "";
        std::filesystem::create_directories(sHome);
        setenv("HOME", sHome.c_str(), 1);
    }
    ~ScopedHome()
    {
        if (m_bHad) {
            setenv("HOME", m_sOld.c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

private:
    std::string m_sOld;
    bool m_bHad = false;
};

// The settings loaded and the database of the test's data folder open (a new index made from the fixture's
// template). Fails the test when either does not happen.
inline void PrepareApp(CZubrick2App& app)
{
    ASSERT_TRUE(app.InitApp("26.0.0.0", "Zu-Finder", false, false));
    app.m_Settings.m_pDb = &app.m_db;
    app.m_Settings.Load();
    app.m_bSettingsLoaded = true;
    app.m_db.SetLogMgr(&app.m_Settings);
    ASSERT_TRUE(OpenNewIndex(app.m_db));
}

} // namespace zu::test
