// The date and time settings are read again whenever the system announces that its settings
// have changed, so that the next date-time text uses the new forms.
#pragma once

namespace tamwick {

// Takes the application object's setting-change event; nothing without an application object.
void WatchRegionalSettings();

}  // namespace tamwick
