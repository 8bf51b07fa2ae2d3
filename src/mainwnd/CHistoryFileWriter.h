// The history file's writer thread: the window hands it whole file bodies and goes on; the thread writes
// them in the order given, each atomically (a temporary file beside the target, then a rename), so that
// the file on disk is always one whole history, the previous or the new one. A body that waits while an
// earlier one is written is replaced by a newer one (it holds everything the older one held), so a burst
// of searches costs one write after the running one.
//
// Backup: a body posted with bBackupFirst asks that the target be copied to "<target>.bad" before it is
// replaced (the file did not load). The copy is owed until it succeeds; while it fails, nothing replaces
// the target.
//
// Threading: Post, Wait and the destructor on the owner's thread; the writes on the writer's own thread
// (started on first use). The destructor waits (bounded) for the last write; a write that is stuck past
// the bound finishes on its own, and nothing it touches belongs to the owner.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class CHistoryFileWriter
{
public:
    static constexpr std::chrono::milliseconds kCloseWait{3000};

    CHistoryFileWriter();
    ~CHistoryFileWriter();
    CHistoryFileWriter(const CHistoryFileWriter&) = delete;
    CHistoryFileWriter& operator=(const CHistoryFileWriter&) = delete;

    // Hands over the whole body of sPath; returns at once.
    void Post(const std::string& sPath, std::string sBody, bool bBackupFirst);
    // Waits until every body posted so far is written (or failed), at most nMax. False when time ran out.
    bool Wait(std::chrono::milliseconds nMax);
    // The last write succeeded (true before any).
    bool LastOk() const;

    // The write itself, on the calling thread: copies sPath aside first when bBackupOwed (and clears it
    // once the copy is made), then writes sBody atomically. False, with the target unchanged, when the
    // copy or the write fails.
    static bool WriteAtomically(const std::string& sPath, const std::string& sBody, bool& bBackupOwed);

    // Tests: fn runs on the writer's thread before each write (it may wait, to hold the writes back);
    // nullptr removes it.
    static void SetWriteGate(std::function<void()> fn);

private:
    struct CState;
    std::shared_ptr<CState> m_pState;
};
