// The run modes of the tools in this library, registered with the application core: each is a window
// process of its own, started by the main window with its option and value.
#pragma once

namespace zu::tools {

void RegisterToolRoles();

} // namespace zu::tools
