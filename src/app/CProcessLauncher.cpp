// The process launcher over CSpawn. The started program is detached at once: the launcher never waits
// for it and never reads its exit code.
#include "app/CProcessLauncher.h"

#include "base/util/CUserMessage.h"
#include "platform/CSpawn.h"

#include <fmt/printf.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <strings.h>

namespace {

std::string& SelfProgram()
{
    static std::string s_sProgram;
    return s_sProgram;
}

} // namespace

void CProcessLauncher::SetSelfProgram(const std::string& sProgram)
{
    SelfProgram() = sProgram;
}

CProcessLauncher::CProcessLauncher(const std::string& sExe, const std::vector<std::string>& arrArgs)
{
    if (!sExe.empty()) {
        Run(sExe, arrArgs);
        CloseHandles();
    }
}

CProcessLauncher::~CProcessLauncher()
{
    CloseHandles();
}

bool CProcessLauncher::IsSelf(const std::string& sExe)
{
    return strcasecmp(sExe.c_str(), "Zu-Finder.exe") == 0 || sExe == "zu-finder";
}

std::string CProcessLauncher::OptionArg(const std::string& sName, const std::string& sValue)
{
    return sValue.empty() ? "/" + sName : "/" + sName + ":" + sValue;
}

bool CProcessLauncher::Run(const std::string& sExe, const std::vector<std::string>& arrArgs)
{
    CloseHandles();
    m_bRunning = false;
    m_nPid = 0;
    // CSpawn starts this executable for an empty program.
    std::string sProgram = IsSelf(sExe) ? SelfProgram() : sExe;
    CSpawn spawn;
    if (spawn.Start(arrArgs, sProgram)) {
        m_nPid = spawn.Pid();
        m_bRunning = true;
        spawn.Detach();
        return true;
    }
    std::error_code ec;
    std::string sCurDir = std::filesystem::current_path(ec).string();
    std::string sSystem = spawn.LastErrno() != 0 ? std::strerror(spawn.LastErrno()) : spawn.Error();
    if (spawn.LastErrno() == ENOENT && sProgram.find('/') == std::string::npos && !sProgram.empty()) {
        m_sError = spawn.Error(); // the program is not installed: say which package brings it
    } else {
        m_sError = fmt::sprintf("Cannot create process [%s].\r%s\rCurrent Directory=%s", sExe, sSystem, sCurDir);
    }
    CUserMessage box(m_sError, true, MB_OK | MB_ICONEXCLAMATION);
    box.SetTitle(sExe);
    box.DoSmall();
    return false;
}

void CProcessLauncher::CloseHandles()
{
    m_nPid = 0;
    m_bRunning = false;
}
