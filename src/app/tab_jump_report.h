#pragma once

#include <QString>

namespace skimbolt {

class StorageService;
class UserDefaults;
class WebService;

// Tells the product web service how a browser-tab jump went ("found", "reopened",
// "nobrowser"): one GET of /tabjump.php whose reply is ignored. Nothing is sent while crash
// reports are switched off or before the installation has an identifier.
void sendTabJumpOutcome(const QString& outcome, const QString& browser);
void sendTabJumpOutcome(const QString& outcome, const QString& browser, StorageService& storage,
                        UserDefaults& defaults, WebService& service);

}  // namespace skimbolt
