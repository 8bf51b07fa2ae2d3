// Run modes 17 and 18 (the AutoIndexer, once start-up holds the indexing mutex) and the AutoIndex
// setting's log-on start entry, as roles and services of the application.
//
// Threading: the process's main thread.
#pragma once

class CZubrick2App;

// Runs the AutoIndexer window hidden in its modal loop until it ends; the process exit code.
int RunAutoIndexerRole(CZubrick2App& app);
// Writes or removes the autostart entry after the AutoIndex setting (failure logged).
void SetAutoIndexRunKey(CZubrick2App& app);
