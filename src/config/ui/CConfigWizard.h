// The first run's wizard: the options dialog in wizard mode (the Paths page alone, "Next >" and no Cancel),
// shown by the install after the default index paths are stored, so that the user confirms or changes the
// folders that the first index covers. The install reaches it through the role registry's services.
//
// Threading: the start-up thread, which is the UI thread.
#pragma once

class CZubrick2App;

namespace zu::config {

// Shows the wizard and waits for it. Without a window system, or on the "offscreen" platform (where
// nobody could answer it) unless tests allowed it, the wizard is passed over with a log line and the
// stored paths stay.
void RunConfigWizard(CZubrick2App& app);

// Tests that answer the wizard themselves let it show on the offscreen platform.
void SetWizardOffscreen(bool bShow);

} // namespace zu::config
