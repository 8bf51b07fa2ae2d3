// The auto-complete lookups off the window thread: one worker thread with a connection of its own to the
// index (WAL readers never wait for the writer), one pending request at a time (a newer request replaces
// one that has not started, so a burst of keystrokes costs one lookup), and each answer handed to a
// callback together with its request, which the window compares with what its combo shows now before it
// uses the answer.
//
// Threading: Submit and the destructor on the owner's thread; the callback runs on the worker thread and
// must only hand the result over (the window posts it to itself).
#pragma once

#include "mainwnd/ZuAutoText.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class MLiteDb;

class CSuggestWorker
{
public:
    enum class EKind
    {
        Words,     // the search-text combo: plan holds the word lookup
        FileNames, // the file-name combo: sText trimmed
        Paths      // a path combo: sText trimmed
    };

    struct CRequest
    {
        EKind eKind = EKind::Words;
        int nCombo = 0;    // the combo number that asked (its panel's numbering)
        std::string sText; // the combo's text as looked up
        zu::mainwnd::CWordLookup plan;
        int nLimit = 20;      // AutoWordsNum for names and paths
        int64_t nEditSel = 0; // the combo's edit selection when it asked
        uint64_t nSeq = 0;    // set by Submit: increases with every request
    };

    struct CResult
    {
        CRequest request;
        std::vector<std::string> arrList; // sorted suggestions
        std::string sSql;                 // the word lookup's SQL ("" otherwise)
        double dMs = 0;                   // time the lookup took on the worker
    };

    using DoneFn = std::function<void(CResult&&)>;
    // Opens the worker's connection; runs on the worker thread. nullptr: every lookup finds nothing.
    using OpenFn = std::function<std::unique_ptr<MLiteDb>()>;

    // Starts the thread; fnOpen runs there first.
    CSuggestWorker(OpenFn fnOpen, DoneFn fnDone);
    // Stops: a pending request is dropped, a running lookup finishes; joins the thread.
    ~CSuggestWorker();
    CSuggestWorker(const CSuggestWorker&) = delete;
    CSuggestWorker& operator=(const CSuggestWorker&) = delete;

    // Queues the request in place of any pending one; returns its sequence number.
    uint64_t Submit(CRequest request);

    // An opener of the index in sDataFolder, read-only, with a short busy time-out.
    static OpenFn OpenIndexIn(const std::string& sDataFolder);

private:
    void Run(OpenFn fnOpen);

    DoneFn m_fnDone;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::optional<CRequest> m_pending;
    uint64_t m_nSeq = 0;
    bool m_bStop = false;
    std::thread m_thread;
};
