// Which entries a walk over an archive's directory visits (an extraction, a listing, a print), by
// stored name (UTF-8, as the directory holds it). An entry that is not selected is passed over as
// if the directory did not hold it: an extraction makes no folder, asks no question and counts no
// progress step for it. archive/tgck/entry_pattern.h selects by shell-style patterns.
#pragma once

#include <cstdint>
#include <string_view>

namespace tamwick {

class EntrySelection {
 public:
  virtual ~EntrySelection() = default;
  virtual bool Selects(std::string_view storedName) = 0;
  // The same, told which entry it is (counted from 0 in directory order): a selection made from
  // a listing picks entries by their place, so that of two entries under one name it can take
  // one.
  virtual bool SelectsEntry(std::int32_t /*index*/, std::string_view storedName) {
    return Selects(storedName);
  }
};

}  // namespace tamwick
