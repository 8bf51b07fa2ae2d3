// The file manager's requests over the session bus (see ZuDesktop.h).
#include "platform/ZuDesktop.h"

#include "platform/CSpawn.h"
#include "platform/ZuPaths.h"
#include "platform/ZuQuoting.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace zu {

// Asks the desktop's file manager to show a file's properties by running a D-Bus command-line
// client. The argument list names the FileManager1 service, passes the file as a one-element URI
// array and ends with an empty startup id. ShowItemProperties checks the path, runs the client
// with its output in a log file, waits for it and turns its exit code into a Status. Because of
// --print-reply the client waits for an answer, so the exit code reflects it.
std::vector<std::string> ShowItemPropertiesArgs(const std::string& sPath, int64_t nTimeoutMs)
{
    return {"--session",
            "--print-reply",
            "--reply-timeout=" + std::to_string(nTimeoutMs),
            "--dest=org.freedesktop.FileManager1",
            "/org/freedesktop/FileManager1",
            "org.freedesktop.FileManager1.ShowItemProperties",
            "array:string:" + FileUriOf(sPath),
            "string:"};
}

Status ShowItemProperties(const std::string& sPath, int64_t nTimeoutMs, const std::string& sProgram)
{
    struct stat st
    {
    };
    if (sPath.empty() || sPath.front() != '/' || ::stat(sPath.c_str(), &st) != 0) {
        return Status::NotFound("The file does not exist: " + sPath, errno);
    }
    // What dbus-send says on failure goes to a file of our own run-time folder, for the message.
    const std::string sLog = RuntimeFolder() + "dbus-send-" + std::to_string(::getpid()) + ".log";
    ::unlink(sLog.c_str());
    CSpawn spawn;
    // CSpawn appends to this file, so the unlink above keeps the text of an earlier call out of
    // the message.
    spawn.SetOutput(sLog);
    if (!spawn.Start(ShowItemPropertiesArgs(sPath, nTimeoutMs), sProgram)) {
        return Status::Failed(spawn.LastErrno() == ENOENT ? CSpawn::MissingProgramText(sProgram) : spawn.Error(),
                              spawn.LastErrno());
    }
    int nExit = -1;
    // The extra second lets the client reach its own reply time-out first and report it: with 5000
    // ms it is stopped only after 6000.
    if (!spawn.Wait(nTimeoutMs + 1000, &nExit)) {
        spawn.Kill();
        // Kill only sends the signal; this wait collects the ended client before its log is
        // removed.
        spawn.Wait(1000);
        ::unlink(sLog.c_str());
        return Status::Failed("No file manager answered within " + std::to_string(nTimeoutMs / 1000) +
                              " seconds to show the properties of " + sPath + ".");
    }
    std::string sOutput;
    {
        std::ifstream in(sLog);
        sOutput.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ::unlink(sLog.c_str());
    if (nExit == 0) {
        return Status::Success();
    }
    // "Error org.freedesktop.DBus.Error.ServiceUnknown: ..." and the like: its first line says why.
    std::string sWhy = sOutput.substr(0, sOutput.find('\n'));
    // Output without a line break is used whole, and without any output the message ends after the
    // general explanation.
    return Status::Failed("No file manager could show the properties of " + sPath +
                              ": none answers on the session bus as org.freedesktop.FileManager1 (a file "
                              "manager such as Nautilus, Dolphin, Nemo or Thunar does)." +
                              (sWhy.empty() ? std::string() : "\n" + sWhy),
                          nExit);
}

} // namespace zu
