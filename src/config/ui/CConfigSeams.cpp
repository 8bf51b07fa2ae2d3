// Scripted answers for the options dialog's folder and input questions.
#include "config/ui/CConfigSeams.h"

#include "base/util/CBrowseRequest.h"

#include <deque>

namespace zu::config {

namespace {

// Holds the scripted input answers in a static queue that is created on first use and served first
// in, first out; folder answers are passed on to CBrowseRequest.
std::deque<std::optional<std::string>>& Inputs()
{
    static std::deque<std::optional<std::string>> s_deque;
    return s_deque;
}

} // namespace

void SetNextFolder(std::optional<std::string> sFolder)
{
    CBrowseRequest::SetNextAnswer(std::move(sFolder));
}

void SetNextInput(std::optional<std::string> sEntry)
{
    Inputs().push_back(std::move(sEntry));
}

bool TakeNextInput(std::optional<std::string>& sEntry)
{
    if (Inputs().empty()) {
        return false;
    }
    // The entry may itself be nullopt: the return value says that an answer was queued, sEntry
    // whether that answer is Cancel.
    sEntry = Inputs().front();
    Inputs().pop_front();
    return true;
}

void ClearScript()
{
    CBrowseRequest::ClearScript();
    Inputs().clear();
}

// Returned by reference so that the caller can assign the opener. It starts empty, and calling an
// empty std::function throws, so test it first.
AnalysisOpener& OpenAnalysis()
{
    static AnalysisOpener s_fn;
    return s_fn;
}

} // namespace zu::config
