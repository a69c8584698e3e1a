// The preview of one entry of an index: its held bytes read and decoded as the kind they call for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "browser/archive_index.h"
#include "browser/preview.h"

namespace tamwick::browser {

struct EntryPreview {
  PreviewKind kind = PreviewKind::kHex;
  TextPreview text;            // kText
  ImagePreview image;          // kImage, once decoded
  std::string picture;         // kImage from ReadPreview: the stored picture, for DecodeImage
  std::optional<HexView> hex;  // kHex: its first page read; more through Append
  // What the preview is not: the entry's name is refused or the archive cuts it short (the
  // bytes shown are those it holds), a picture that could not be decoded (its bytes are shown in
  // hexadecimal instead), a read that failed. Empty when there is nothing to say.
  std::string note;
};

EntryPreview PreviewEntry(const ArchiveIndex& index, EntryId id, const PreviewLimits& limits = {});

// PreviewEntry in two steps, so that a picture can be decoded elsewhere (DecodeImage is safe on
// any thread): ReadPreview does all but the decoding, leaving a picture's bytes in `picture`;
// TakeImage then takes what DecodeImage made of them (a picture that could not be decoded is
// shown in hexadecimal, as PreviewEntry shows it).
EntryPreview ReadPreview(const ArchiveIndex& index, EntryId id, const PreviewLimits& limits = {});
void TakeImage(const ArchiveIndex& index, EntryId id, EntryPreview& preview, ImagePreview image,
               const PreviewLimits& limits = {});

// Makes `preview` a hex view of the entry (whatever it was) whose pages reach the byte at
// `offset`, or as far as the archive holds: a place found in the entry shown in its bytes.
void ShowBytesUpTo(const ArchiveIndex& index, EntryId id, EntryPreview& preview,
                   std::uint64_t offset, const PreviewLimits& limits = {});

}  // namespace tamwick::browser
