// The role registry and the names of the roles of every run mode.
#include "app/CAppRoles.h"

#include <map>

namespace {

// Keeps one process-wide role per run mode, beside a shared set of services and a window layer.
// Each lives in a function-local static built on first use, so a caller never meets it
// unconstructed. Register has to run before Find can return a role.
std::map<int, CAppRoles::Role>& Roles()
{
    static std::map<int, CAppRoles::Role> s_mapRoles;
    return s_mapRoles;
}

} // namespace

void CAppRoles::Register(int nRunMode, Role role)
{
    if (role.sName.empty()) {
        role.sName = RoleName(nRunMode);
    }
    // Registering a mode again replaces its role in place.
    Roles()[nRunMode] = std::move(role);
}

const CAppRoles::Role* CAppRoles::Find(int nRunMode)
{
    auto it = Roles().find(nRunMode);
    // A role without fnRun counts as absent. The pointer survives later registrations, as std::map
    // nodes do not move, but not Clear.
    return it != Roles().end() && it->second.fnRun ? &it->second : nullptr;
}

std::string CAppRoles::RoleName(int nRunMode)
{
    switch (nRunMode) {
    case 1:
        return "the patch pass";
    case 2:
        return "the AutoIndexer log-on start";
    case 4:
        return "the ZuContext companion server";
    case 6:
        return "Uninstall";
    case 7:
        return "the File Duplicates tool";
    case 8:
        return "the File Analyzer tool";
    case 9:
        return "the File Tail tool";
    case 10:
        return "the File Types tool";
    case 11:
        return "the Analysis charts";
    case 12:
        return "the command-line re-index";
    case 13:
    case 14:
    case 15:
    case 19:
    case 20:
    case 22:
        return "the main window";
    case 17:
    case 18:
        return "the AutoIndexer";
    case 23:
        return "the Examine File Index dialog";
    case 24:
        return "the Text Tool";
    case 25:
        return "the Folder Size tool";
    case 26:
        return "the headless integrated test";
    default:
        return "";
    }
}

void CAppRoles::Clear()
{
    Roles().clear();
    // Assigned over, so references from Svc() stay valid; the window layer is left alone.
    Svc() = Services();
}

CAppRoles::Services& CAppRoles::Svc()
{
    static Services s_services;
    return s_services;
}

CAppRoles::WindowLayer& CAppRoles::Window()
{
    static WindowLayer s_window;
    return s_window;
}
