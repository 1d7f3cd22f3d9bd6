#pragma once

namespace skimbolt {

// Connects the shortcut core to the application's services: jumps and used features go to the
// jump statistics, browser-tab jumps are reported to the product web service, and a browser
// whose tab was selected is brought forward. Main thread; once, before the first shortcut runs.
void installCoreServices();

}  // namespace skimbolt
