// The role of run mode 12 ("zu-finder /Reindex [folder]") for start-up's role registry: the command-line
// re-index with the application's database and settings, reporting to the kit's progress window (a window
// with a display, a progress bar on stderr without one).
//
// Threading: the process's main (UI) thread.
#pragma once

class CZubrick2App;

// Run mode 12: the command-line re-index of app.m_sCmdFolder (empty: every index path). Sets
// app.m_bReindexExitNow when the user chose Exit. Returns the process exit code (0 completed or handed
// over, 1 failed, 2 cancelled).
int RunReindexRole(CZubrick2App& app);
