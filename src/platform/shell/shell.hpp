// The desktop shell: the program's windows, pages and page bridge on GTK 3 and WebKitGTK.
#pragma once

namespace lumora::platform {

// Builds the shell with everything the back end registers in it and runs the main loop until
// no window is left. Returns the process exit code: 0, or 101 when start-up fails. The only
// argument read is --automation (WebKit automation for WebDriver). Main thread.
int run(int argc, char** argv);

}  // namespace lumora::platform
