// The window layer of the application core: an executable with windows installs it once, before the
// application object runs. It shows the core's message boxes (CUserMessage) as the kit's boxes, tells
// start-up whether a widget application runs, answers the settings' folder questions (CBrowseRequest) with
// the kit's picker, pumps the broadcast bus into the windows of a window role and logs what goes wrong
// inside a window; F1 in any of its windows opens the help (CZubrick2App::ShowContextTips).
//
// Threading: call InstallWindowLayer on the UI thread, after the Qt application object exists.
#pragma once

class QObject;

namespace zu::app {

void InstallWindowLayer();

// Its parts that tests install alone. InstallHelpKey: F1 (without modifiers) in any window of the process
// opens the help without a topic; returns the filter (owned by the application object; deleting it
// removes the key), nullptr without an application object. InstallFolderPicker: the settings' folder
// questions are answered by the kit's picker, and cancelled on Qt's offscreen platform.
QObject* InstallHelpKey();
void InstallFolderPicker();

} // namespace zu::app
