// Requests to the desktop's file manager over the session bus: the freedesktop FileManager1 interface
// (org.freedesktop.FileManager1 at /org/freedesktop/FileManager1), which Nautilus, Dolphin, Nemo, Caja and
// Thunar serve. The request goes through dbus-send (package dbus-bin) with an argument vector, never a
// shell; a path becomes a file:// URI with every special byte %-escaped, so no file name can change the
// request.
//
// Threading: any thread; a call waits for the answer (bounded by its time-out).
#pragma once

#include "platform/ZuStatus.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zu {

// The arguments of dbus-send for ShowItemProperties of sPath, waiting at most nTimeoutMs for the answer.
std::vector<std::string> ShowItemPropertiesArgs(const std::string& sPath, int64_t nTimeoutMs);

// Asks the file manager to open the properties window of sPath (a file or a folder). Ok when a file
// manager took the request. NotFound when sPath is not an absolute path of something that exists.
// Failed, with a message for the user, when dbus-send is not installed (and which package brings it),
// when no file manager answers on the session bus (or there is no session bus), or when none answered
// within nTimeoutMs (dbus-send is then ended). sProgram is the dbus-send to run (tests give a stand-in).
Status ShowItemProperties(const std::string& sPath, int64_t nTimeoutMs = 4000,
                          const std::string& sProgram = "dbus-send");

} // namespace zu
