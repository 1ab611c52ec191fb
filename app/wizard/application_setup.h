#pragma once

namespace app {

// Application-wide settings the program makes before it creates its first window: the
// program's name, and that hiding a page never ends the program. No display name is set: the X11
// and Wayland platform plugins would append it to every window title that does not already end with
// it, so message boxes and file dialogs would no longer show exactly their own captions.
void ConfigureApplication();

} // namespace app
