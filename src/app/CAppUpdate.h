// When the updater runs and with which switch. An update check starts the updater program
// ("AppUpdater" in the application folder) with "/Silent"; an automatic check runs at most once every
// 7 days and only while the AutoUpdate setting is on, a manual check whenever asked. Applying a downloaded
// update starts it with "/ApplyReady". Each run writes its lines to the update log (CUpdateLog).
//
// A build without an updater program beside the executable (the usual case: the system's packages update
// the program) checks nothing: the check reports NoUpdater and changes nothing, not even the time of the
// last check, and the caller tells the user.
//
// Threading: the UI thread.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

class CAppSettings;

namespace zu {

// Starts a program with an argument vector and does not wait; true when it started. The default is the
// process launcher, whose failure box the user has seen.
using UpdateLaunchFn = std::function<bool(const std::string& sProgram, const std::vector<std::string>& arrArgs)>;

inline constexpr const char* kUpdaterName = "AppUpdater";
inline constexpr int kUpdateCheckDays = 7;

enum class EUpdateCheck
{
    Skipped,     // automatic and switched off, or fewer than 7 days since the last check: nothing happened
    NoUpdater,   // no updater program in the application folder: nothing happened
    Started,     // the time was stamped, the log written and the updater started
    StartFailed, // as Started, but the updater did not start (the launcher said why)
};

// Whole days since the settings' AutoUpdate_LastCheck at nNow (rounded to the nearest second, truncated
// toward zero; negative for a time in the future), or 999 when that text is not a date. The result is
// cached in the settings (m_nUpdateCheckDays) until SaveLastUpdateCheck clears the cache.
int DaysSinceUpdateCheck(CAppSettings& settings, std::time_t nNow);

// The update check (bAutomatic from the main window's timer, false from its Check For Updates command).
EUpdateCheck CheckForUpdates(CAppSettings& settings, bool bAutomatic, std::time_t nNow,
                             const UpdateLaunchFn& fnLaunch = {});

// Starts the updater with "/ApplyReady" after the user agreed. False when there is no updater or it did
// not start.
bool ApplyReadyUpdate(CAppSettings& settings, const UpdateLaunchFn& fnLaunch = {});

// The updater program of this installation: the application folder + kUpdaterName.
std::string UpdaterPath(const CAppSettings& settings);

} // namespace zu
