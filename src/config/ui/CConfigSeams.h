// The options dialog's questions to the user that tests answer without a window: the folder picker (the
// settings' one, CAppSettings::BrowseFolder, scripted through CBrowseRequest) and the one-line input
// dialog. While scripted answers are queued each question takes the next one without showing anything;
// without a queue, and without a display, a question is cancelled.
//
// Threading: UI thread only.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QWidget;

namespace zu::config {

// Queues the answer of the next folder question of any window (nullopt: Cancel); CBrowseRequest's script.
void SetNextFolder(std::optional<std::string> sFolder);
// Queues the entry of the next input dialog (nullopt: Cancel); the dialog checks it as if typed.
void SetNextInput(std::optional<std::string> sEntry);
// Whether an answer is queued, and takes it.
bool TakeNextInput(std::optional<std::string>& sEntry);
void ClearScript();

// The analysis charts over pParent for the ExtIDs setExtIds, whose extensions (without their dots) the
// filter line names. The executable sets it when the tools are built; while it is empty the options'
// "Analysis" buttons are disabled.
using AnalysisOpener = std::function<void(QWidget* pParent, bool bDark, const std::set<int>& setExtIds,
                                          const std::vector<std::string>& arrExtNames)>;
AnalysisOpener& OpenAnalysis();

} // namespace zu::config
