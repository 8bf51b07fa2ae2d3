// The application base: the product's name and version, the window-title and mutex-name rules built from
// them, and the single-instance mutex. The application object (CZubrick2App) derives from it.
//
// The single-instance mutex exists while any process that asked for it runs: the first one holds it, and
// a later one that found it taken keeps watching it and takes it over when the holder ends, so that the
// mutex passes to the instances that are still running (as a Windows mutex lives while any handle to it
// is open). Only the run mode DefaultOneInstance acts on its existence.
//
// Threading: UI thread; the take-over runs on a small thread of its own.
#pragma once

#include <memory>
#include <string>

class CNamedMutex;

class CBaseApp
{
public:
    CBaseApp();
    virtual ~CBaseApp(); // releases the single-instance mutex

    // Stores the version and product name and records the positions of the version's dots; with
    // bExitIfRunning or bCreateMutex, takes the single-instance mutex. When it existed already: with
    // bExitIfRunning the result is false; otherwise m_hAppMutex stays empty and start-up goes on. True
    // otherwise.
    virtual bool InitApp(const std::string& sVersion, const std::string& sAppName, bool bExitIfRunning,
                         bool bCreateMutex);

    // The single-instance mutex name: "AppExe__%s %s" from the product name and the version before its
    // second '.', "AppExe__Zu-Finder 26.0". Valid after InitApp.
    void GetMutexName(std::string& sName) const;
    std::string GetMutexName() const;
    // "%s %s" from sCaption and the version before its third '.': "Zu-Finder 26.0.0". Valid after InitApp.
    std::string GetTitleWithVersion(const std::string& sCaption) const;

    // Releases the single-instance mutex (and stops watching it); safe to call twice.
    void ReleaseAppMutex();

    std::unique_ptr<CNamedMutex> m_hAppMutex; // held by this process; empty when not asked for or taken
    std::string m_sVersion;                   // "26.0.0.0"
    std::string m_sAppName;                   // "Zu-Finder"
    int m_nVerDot1 = 0;                       // 0-based positions of the version's first three dots
    int m_nVerDot2 = 0;
    int m_nVerDot3 = 0;

private:
    class CMutexHeir;
    std::unique_ptr<CMutexHeir> m_pHeir; // watches a taken single-instance mutex to take it over
};
