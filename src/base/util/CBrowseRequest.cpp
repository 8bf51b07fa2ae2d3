// A folder question and its seam (see CBrowseRequest.h).
#include "base/util/CBrowseRequest.h"

#include <deque>
#include <mutex>

namespace {

// Answers a folder question either from a queue of prepared answers or through an installed
// callback. Ask takes the oldest queued answer first and records the request; only with an empty
// queue does it call the shower, and those requests are not recorded. All of this state is
// process-wide and guarded by one mutex.
struct Script
{
    std::mutex mutex;
    CBrowseRequest::Shower fnShow;
    std::deque<std::optional<std::string>> arrAnswers;
    std::vector<CBrowseRequest> arrAsked;
};

Script& TheScript()
{
    static Script s_script;
    return s_script;
}

} // namespace

std::optional<std::string> CBrowseRequest::Ask() const
{
    CBrowseRequest::Shower fnShow;
    {
        Script& script = TheScript();
        std::lock_guard<std::mutex> lock(script.mutex);
        if (!script.arrAnswers.empty()) {
            std::optional<std::string> sAnswer = std::move(script.arrAnswers.front());
            script.arrAnswers.pop_front();
            CBrowseRequest asked = *this;
            // The record can outlive the caller, so it must not keep a pointer whose target may be
            // gone.
            asked.pPathMgr = nullptr;
            script.arrAsked.push_back(std::move(asked));
            return sAnswer;
        }
        // Copied so that the call below runs without the lock; a shower that calls back into this
        // class would otherwise block on the non-recursive mutex.
        fnShow = script.fnShow;
    }
    if (!fnShow) {
        return std::nullopt;
    }
    return fnShow(*this);
}

void CBrowseRequest::SetShower(Shower fnShow)
{
    Script& script = TheScript();
    std::lock_guard<std::mutex> lock(script.mutex);
    script.fnShow = std::move(fnShow);
}

// Answers queue up in call order; a queued nullopt is an answer too and keeps the shower from
// being called.
void CBrowseRequest::SetNextAnswer(std::optional<std::string> sAnswer)
{
    Script& script = TheScript();
    std::lock_guard<std::mutex> lock(script.mutex);
    script.arrAnswers.push_back(std::move(sAnswer));
}

// The installed shower stays in place.
void CBrowseRequest::ClearScript()
{
    Script& script = TheScript();
    std::lock_guard<std::mutex> lock(script.mutex);
    script.arrAnswers.clear();
    script.arrAsked.clear();
}

int CBrowseRequest::PendingAnswers()
{
    Script& script = TheScript();
    std::lock_guard<std::mutex> lock(script.mutex);
    return static_cast<int>(script.arrAnswers.size());
}

std::vector<CBrowseRequest> CBrowseRequest::AskedRequests()
{
    Script& script = TheScript();
    std::lock_guard<std::mutex> lock(script.mutex);
    return script.arrAsked;
}
