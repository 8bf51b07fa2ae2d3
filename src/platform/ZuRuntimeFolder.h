// The safety check of the run-time folder, where the mutexes and the message bus live.
#pragma once

#include <string>

namespace zu {

// True when the run-time folder (zu::RuntimeFolder) is safe to use: a real folder, not a link, owned by
// this user and closed to everyone else (mode 0700). Otherwise false with sProblem saying why ("it belongs
// to another user (uid 1001)"); the program must then not start, since another user could hold its locks
// or plant links there.
bool CheckRuntimeFolder(std::string& sProblem);

} // namespace zu
