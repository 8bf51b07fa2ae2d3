// A folder (or file) question as the headless code asks it: where the picker starts, its caption, whether
// it lists files (and which), the index path rules whose folders it marks, whether it lists hidden
// folders, its theme, and the recent folders it offers. The settings object builds one
// (CAppSettings::BrowseFolder) and asks it here; the window layer installs the picker that answers
// (SetShower, the kit's MBrowseFolder2), as it does for the message boxes (CUserMessage). Without a shower
// the question is cancelled: a process without windows has nobody to ask.
//
// Tests script the answers: SetNextAnswer queues answers, and while any are queued each question takes the
// next one without showing anything and is recorded (AskedRequests) for the test to check.
//
// Threading: the script and the seam are thread-safe; a shower runs on the calling (UI) thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class CPathMgr;

struct CBrowseRequest
{
    std::string sStart;      // the folder (or file) the picker opens at; "" for the home folder
    std::string sCaption;    // the window's title, e.g. "Select path to search"
    bool bShowFiles = false; // files are listed and may be chosen (a folder still may)
    std::string sFileTypes;  // with bShowFiles: the extensions listed, e.g. ".log, .txt, .csv" ("" all)
    // The rules whose indexed folders are marked (nullptr: no marks). Not owned; it outlives the question.
    const CPathMgr* pPathMgr = nullptr;
    bool bMarkExcluded = false; // with pPathMgr: folders that a rule leaves out are marked too
    bool bShowHidden = false;   // hidden folders (names beginning with '.') are listed
    bool bDark = true;
    std::vector<std::string> arrRecent; // the folders offered as recent, newest first ("" entries none)

    // The answer: the chosen folder (ending with '/') or file; nullopt when cancelled, scripted or shown.
    std::optional<std::string> Ask() const;

    // ---- Seams ---------------------------------------------------------------------------------------

    // Shows the picker and returns its answer; an empty one cancels every question.
    using Shower = std::function<std::optional<std::string>(const CBrowseRequest& request)>;
    static void SetShower(Shower fnShow);
    // Queues the answer of a coming question (nullopt: Cancel).
    static void SetNextAnswer(std::optional<std::string> sAnswer);
    static void ClearScript();
    static int PendingAnswers();
    // The questions that took a scripted answer, oldest first (pPathMgr is not kept: it names no object
    // after the question).
    static std::vector<CBrowseRequest> AskedRequests();
};
