// The preview of one entry of an index: its held bytes read and decoded as the kind they call for.
#pragma once

#include <optional>
#include <string>

#include "browser/archive_index.h"
#include "browser/preview.h"

namespace tamwick::browser {

struct EntryPreview {
  PreviewKind kind = PreviewKind::kHex;
  TextPreview text;            // kText
  ImagePreview image;          // kImage
  std::optional<HexView> hex;  // kHex: its first page read; more through Append
  // What the preview is not: the entry's name is refused or the archive cuts it short (the
  // bytes shown are those it holds), a picture that could not be decoded (its bytes are shown in
  // hexadecimal instead), a read that failed. Empty when there is nothing to say.
  std::string note;
};

EntryPreview PreviewEntry(const ArchiveIndex& index, EntryId id, const PreviewLimits& limits = {});

}  // namespace tamwick::browser
