// Which entries a walk over an archive's directory visits (an extraction, a listing, a print), by
// stored name (UTF-8, as the directory holds it). An entry that is not selected is passed over as
// if the directory did not hold it: an extraction makes no folder, asks no question and counts no
// progress step for it. archive/entry_pattern.h selects by shell-style patterns.
#pragma once

#include <string_view>

namespace tamwick {

class EntrySelection {
 public:
  virtual ~EntrySelection() = default;
  virtual bool Selects(std::string_view storedName) = 0;
};

}  // namespace tamwick
