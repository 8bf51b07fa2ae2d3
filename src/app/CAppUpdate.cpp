// The update check and the start of the updater.
#include "app/CAppUpdate.h"

#include "app/CAppSettings.h"
#include "app/CProcessLauncher.h"
#include "app/CUpdateState.h"
#include "base/util/ZuVersion.h"

#include <fmt/printf.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zu {

namespace {

// A caller's fnLaunch fully replaces the real process start, which lets the update logic run
// without starting anything.
bool Launch(const UpdateLaunchFn& fnLaunch, const std::string& sProgram, const std::vector<std::string>& arrArgs)
{
    if (fnLaunch) {
        return fnLaunch(sProgram, arrArgs);
    }
    CProcessLauncher launcher;
    const bool bOk = launcher.Run(sProgram, arrArgs);
    launcher.CloseHandles();
    return bOk;
}

bool IsProgram(const std::string& sPath)
{
    // Both tests are needed, because access with X_OK also succeeds for a directory that may be
    // entered. A missing path or a failed lookup gives false without throwing.
    std::error_code ec;
    return fs::is_regular_file(sPath, ec) && ::access(sPath.c_str(), X_OK) == 0;
}

// The new updater that the last run left in PendingUpdates replaces the data folder's copy.
void InstallPendingUpdater(CUpdateLog& log, const std::string& sDataFolder)
{
    const std::string sPending = GetPendingUpdatePath(sDataFolder, kUpdaterName);
    std::error_code ec;
    if (!fs::exists(sPending, ec)) {
        return;
    }
    const std::string sDest = AddTrailingSlash(sDataFolder) + kUpdaterName;
    log.WriteLine(std::string("Updating ") + kUpdaterName + "...");
    log.WriteLine("  Old file " + sDest);
    log.WriteLine("  New file " + sPending);
    // Within one file system the rename replaces the old file in a single step, so no half-written
    // updater is ever visible under its name.
    fs::rename(sPending, sDest, ec);
    // A rename can't cross file systems, so then the file is copied over the old one and the
    // pending file removed. Clearing ec first keeps the rename's error from being reported as the
    // result.
    if (ec == std::errc::cross_device_link) {
        ec.clear();
        fs::copy_file(sPending, sDest, fs::copy_options::overwrite_existing, ec);
        if (!ec) {
            fs::remove(sPending, ec);
        }
    }
    if (ec) {
        log.WriteLine(fmt::sprintf("Failed to Update %s, nErr=%d", kUpdaterName, ec.value()));
    } else {
        ::sync();
        log.WriteLine(std::string("Successfully Updated ") + kUpdaterName);
    }
}

} // namespace

std::string UpdaterPath(const CAppSettings& settings)
{
    return AddTrailingSlash(settings.m_sAppPath) + kUpdaterName;
}

int DaysSinceUpdateCheck(CAppSettings& settings, std::time_t nNow)
{
    // The count is worked out once and then reused, with -1 meaning not yet computed.
    // SaveLastUpdateCheck resets it.
    if (settings.m_nUpdateCheckDays != -1) {
        return settings.m_nUpdateCheckDays;
    }
    // Stored ahead of the parsing so that each early return below leaves 999 cached: a text that
    // can't be read counts as a very old check.
    settings.m_nUpdateCheckDays = 999;
    std::tm tmLast{};
    const char* pszEnd = ::strptime(settings.m_sAutoUpdate_LastCheck.c_str(), "%Y-%m-%d %H:%M:%S", &tmLast);
    // The whole text has to match, so "2024-01-05 10:00:00x" is rejected as well as a text that is
    // too short.
    if (!pszEnd || *pszEnd != '\0') {
        return 999;
    }
    // The stored text is local time without a daylight saving mark; -1 lets mktime work out which
    // applies on that date.
    tmLast.tm_isdst = -1;
    const std::time_t tLast = std::mktime(&tmLast);
    if (tLast == static_cast<std::time_t>(-1)) {
        return 999;
    }
    double dSecs = std::difftime(nNow, tLast);
    // Half a second away from zero plus trunc rounds to whole seconds, and the cast then drops the
    // part day: 172799 seconds give 1 and 172800 give 2.
    dSecs += dSecs < 0 ? -0.5 : 0.5;
    settings.m_nUpdateCheckDays = static_cast<int>(std::trunc(dSecs) / 86400.0);
    return settings.m_nUpdateCheckDays;
}

EUpdateCheck CheckForUpdates(CAppSettings& settings, bool bAutomatic, std::time_t nNow, const UpdateLaunchFn& fnLaunch)
{
    if (bAutomatic && !settings.m_bAutoUpdate) {
        return EUpdateCheck::Skipped;
    }
    const int nDays = DaysSinceUpdateCheck(settings, nNow);
    std::string sSummary = std::string("AutoUpdate: ") + (settings.m_bAutoUpdate ? "Enabled" : "Disabled");
    if (!bAutomatic) {
        sSummary += " <Manual Check> ";
    }
    sSummary += fmt::sprintf(" (Days since last check: %d", nDays);
    // Only automatic checks wait for the interval; a manual one goes ahead however recent the last
    // check was.
    if (bAutomatic && nDays < kUpdateCheckDays) {
        return EUpdateCheck::Skipped;
    }
    const std::string sUpdater = UpdaterPath(settings);
    if (!IsProgram(sUpdater)) {
        settings.AlwaysLog(sSummary + " ... no updater in this installation)");
        return EUpdateCheck::NoUpdater;
    }
    // The time is stored before the start is attempted, so a StartFailed result also begins a new
    // interval. Without an updater the function has returned above and the old time stays.
    settings.SaveLastUpdateCheck();
    CUpdateLog log;
    log.WriteBanner("zu-finder", kVersionText, settings.m_sDBPath);
    InstallPendingUpdater(log, settings.m_sDBPath);
    sSummary += " ... Checking now!)";
    log.WriteLine(sSummary);
    log.WriteLine("Running " + sUpdater);
    settings.AlwaysLog("Running " + sUpdater);
    log.Close();
    const bool bStarted = Launch(fnLaunch, sUpdater, {"/Silent"});
    settings.AlwaysLog(sSummary);
    return bStarted ? EUpdateCheck::Started : EUpdateCheck::StartFailed;
}

// Neither the AutoUpdate setting nor the day count matters here, and the time of the last check is
// left alone. False means either that there is no updater or that it could not be started.
bool ApplyReadyUpdate(CAppSettings& settings, const UpdateLaunchFn& fnLaunch)
{
    const std::string sUpdater = UpdaterPath(settings);
    if (!IsProgram(sUpdater)) {
        return false;
    }
    CUpdateLog log;
    log.WriteBanner("zu-finder", kVersionText, settings.m_sDBPath);
    log.WriteLine("Running " + sUpdater + " /ApplyReady");
    settings.AlwaysLog("Running " + sUpdater + " /ApplyReady");
    log.Close();
    return Launch(fnLaunch, sUpdater, {"/ApplyReady"});
}

} // namespace zu
