// The window layer of the application core: an executable with windows installs it once, before the
// application object runs. It shows the core's message boxes (CUserMessage) as the kit's boxes, tells
// start-up whether a widget application runs, answers the settings' folder questions (CBrowseRequest) with
// the kit's picker, pumps the broadcast bus into the windows of a window role
// and logs what goes wrong inside a window; F1 in any of its windows opens the help
// (CZubrick2App::ShowContextTips).
//
// Threading: call InstallWindowLayer on the UI thread, after the Qt application object exists.
#pragma once

namespace zu::app {

void InstallWindowLayer();

} // namespace zu::app
