// What the browser knows of one row, in a small window of its own: the name in the archive, the
// size (for a person and in exact bytes), where the bytes lie, and whether the entry would be
// unpacked whole, with the reason when it would not.
#pragma once

#include <string>

#include "browser/archive_index.h"
#include "components/controls.h"
#include "components/form.h"

namespace tamwick {

struct RowProperties {
  std::string name, size, offset, state, reason;
};
RowProperties PropertiesOf(const browser::ArchiveIndex& index, browser::Row row);

class TPropertiesForm : public TForm {
 public:
  TPropertiesForm();

  TLabel* NameValue;
  TLabel* SizeValue;
  TLabel* OffsetValue;
  TLabel* StateValue;
  TLabel* ReasonValue;
  TButton* OK;

  void Fill(const RowProperties& properties);
};

}  // namespace tamwick
