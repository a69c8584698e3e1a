/*
 * Builds an entry's preview from its status and its first bytes. The status decides the opening
 * note, the first bytes and the type decide the kind, and a larger read then feeds the text or
 * picture decoder. Hexadecimal is the fallback for a failed first read or an undecodable picture.
 * Problems gather in one note, joined by semicolons.
 */
#include "browser/entry_preview.h"

#include <algorithm>

#include "archive/disk.h"

namespace tamwick::browser {
namespace {

void AddNote(std::string& note, const std::string& more) {
  if (more.empty()) return;
  if (!note.empty()) note += "; ";
  note += more;
}

void ReadPage(const ArchiveIndex& index, EntryId id, HexView& view, std::string& note) {
  SystemError error = 0;
  // Append takes fewer bytes than NextSize as the end of the data, so a short read also stops
  // further paging.
  view.Append(index.ReadBytes(id, view.nextOffset(), view.NextSize(), &error));
  if (error != 0) AddNote(note, "the archive could not be read: " + SystemErrorText(error));
}

}  // namespace

EntryPreview PreviewEntry(const ArchiveIndex& index, EntryId id, const PreviewLimits& limits) {
  EntryPreview preview;
  const HeldBytes held = index.Held(id);
  switch (index.Status(id)) {
    case EntryStatus::kFolder:
      preview.kind = PreviewKind::kText;
      preview.note = "a folder";
      return preview;
    case EntryStatus::kRefused:
      // Refused and incomplete entries go on to be previewed from the bytes held; only a folder
      // returns early.
      preview.note = "Refused: " + index.Reason(id);
      break;
    case EntryStatus::kCutShort:
      preview.note = "Incomplete: " + index.Reason(id);
      break;
    case EntryStatus::kWhole:
      break;
  }
  SystemError error = 0;
  const std::string head = index.ReadBytes(id, 0, kClassifyBytes, &error);
  preview.kind = error != 0 ? PreviewKind::kHex : ClassifyPreview(head, index.Type(id));
  if (preview.kind == PreviewKind::kText) {
    const std::string bytes = index.ReadBytes(id, 0, limits.textBytes, &error);
    // Holding more than was read marks the text as cut, so a character split at the end is dropped
    // rather than shown as a replacement.
    preview.text = DecodeText(bytes, held.held > bytes.size(), limits);
  } else if (preview.kind == PreviewKind::kImage) {
    // One byte past the limit, so that a picture larger than it is told as such.
    const std::string bytes = index.ReadBytes(id, 0, limits.imageBytes + 1, &error);
    preview.image = DecodeImage(bytes, index.Type(id), limits);
    if (!preview.image.rgba) {
      AddNote(preview.note, preview.image.problem);
      preview.kind = PreviewKind::kHex;
    }
  }
  if (error != 0) AddNote(preview.note, "the archive could not be read: " + SystemErrorText(error));
  // Tested separately from the branches above, since a picture that failed to decode has just
  // become kHex.
  if (preview.kind == PreviewKind::kHex) {
    preview.hex.emplace(held.start, held.held, limits);
    ReadPage(index, id, *preview.hex, preview.note);
  }
  return preview;
}

}  // namespace tamwick::browser
