// The run modes of the tools in this library, registered with the application core: each is a window
// process of its own, started by the main window with its option and value. The registration also gives
// the file viewer its checksum verify dialog.
#pragma once

namespace zu::tools {

void RegisterToolRoles();

} // namespace zu::tools
