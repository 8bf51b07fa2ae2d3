// The main window's role for start-up: run modes 13 (Search a folder), 14 (the plain start), 15 (Search
// a file pattern), 19 (DefaultOneInstance), 20 (Compact) and 22 (About) open CDlgMain modally over the
// application's database, settings and query engine. main registers it through CAppRoles, so the
// application core never includes the window.
//
// Threading: the UI thread.
#pragma once

class CQueryEngine;

namespace zu::mainwnd {

// Registers the main window for its run modes; pEngine is the process's query engine (borrowed).
void RegisterMainWindowRole(CQueryEngine* pEngine);

} // namespace zu::mainwnd
