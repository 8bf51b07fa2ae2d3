// The command-line re-index (run mode 12, "zu-finder /Reindex [folder]"): builds the crawler in indexing
// mode, logs "ReindexDb...", and runs one request in delegation mode 0 (take the indexing mutex; when an
// AutoIndexer already indexes, hand the request to it by the REINDEX broadcast; when another process
// indexes and nobody receives the broadcast, wait for it and index here), at the lowest thread priority,
// with a progress display. The process then ends.
//
// Threading: the process's main thread.
#pragma once

#include "indexing/CReindexPass.h"

#include <string>

// Exit codes of the command-line re-index.
inline constexpr int kReindexExitOk = 0;         // the pass completed, or the request was handed over
inline constexpr int kReindexExitFailed = 1;     // the pass failed (or could not start: no index paths, ...)
inline constexpr int kReindexExitCancelled = 2;  // the user cancelled the pass
inline constexpr int kReindexExitStepFailed = 3; // the pass ran to its end, but part of it failed (stderr says
                                                 // which: a folder the crawl could not write, the statistics,
                                                 // the history)

// Runs the command-line re-index of sFolder (empty: every index path) with the environment env (its
// database open). pProgress: the progress display (nullptr: a silent one). bExitNow receives whether the
// user chose Exit in the display; pbDelegated, when given, whether the request was handed over (the user
// is then told so: printed on a terminal, else a box).
int RunCommandLineReindex(const std::string& sFolder, const CReindexEnv& env, CIndexProgress* pProgress, bool& bExitNow,
                          bool* pbDelegated = nullptr);
