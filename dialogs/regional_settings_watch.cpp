/*
 * Ties the application's setting-change event to RereadRegionalSettings; a repeated call installs
 * the same handler again.
 */
#include "dialogs/regional_settings_watch.h"

#include "components/application.h"
#include "sysutils/datetime.h"

namespace tamwick {

void WatchRegionalSettings() {
  if (Application != nullptr) Application->OnSettingChange = [] { RereadRegionalSettings(); };
}

}  // namespace tamwick
