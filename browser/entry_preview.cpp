/*
 * Chooses how an entry is shown from its first bytes and its type, then reads what that kind
 * needs: text is decoded at once, a picture's bytes are left for DecodeImage, and the rest becomes
 * hexadecimal pages. Hexadecimal is also where a failed read or an undecodable picture ends up,
 * with the cause in the note.
 */
#include "browser/entry_preview.h"

#include <algorithm>

#include "archive/disk/disk.h"
#include "sysutils/display_text.h"

namespace tamwick::browser {
namespace {

void AddNote(std::string& note, const std::string& more) {
  if (more.empty()) return;
  if (!note.empty()) note += "; ";
  note += more;
}

// Continues where the view's pages end. What was read before an error is still appended, and the
// error joins the note.
void ReadPage(const ArchiveIndex& index, EntryId id, HexView& view, std::string& note) {
  SystemError error = 0;
  view.Append(index.ReadBytes(id, view.nextOffset(), view.NextSize(), &error));
  if (error != 0) AddNote(note, "the archive could not be read: " + SystemErrorText(error));
}

void ReadFirstPage(const ArchiveIndex& index, EntryId id, EntryPreview& preview,
                   const PreviewLimits& limits) {
  // Replaces any view already there, so paging starts again from the first byte.
  preview.hex.emplace(index.Held(id).start, index.Held(id).held, limits);
  ReadPage(index, id, *preview.hex, preview.note);
}

}  // namespace

EntryPreview ReadPreview(const ArchiveIndex& index, EntryId id, const PreviewLimits& limits) {
  EntryPreview preview;
  const HeldBytes held = index.Held(id);
  switch (index.Status(id)) {
    case EntryStatus::kFolder:
      preview.kind = PreviewKind::kText;
      preview.note = "a folder";
      return preview;
    case EntryStatus::kRefused:
      preview.note = "Refused: " + index.Reason(id);
      break;
    case EntryStatus::kCutShort:
      preview.note = "Incomplete: " + index.Reason(id);
      break;
    case EntryStatus::kWhole:
      break;
  }
  if (!index.SourceOf(id).empty()) {
    preview.note = "The new bytes, from " + DisplayText(index.SourceOf(id));
  }
  SystemError error = 0;
  const std::string head = index.ReadBytes(id, 0, kClassifyBytes, &error);
  preview.kind = error != 0 ? PreviewKind::kHex : ClassifyPreview(head, index.Type(id));
  if (preview.kind == PreviewKind::kText) {
    const std::string bytes = index.ReadBytes(id, 0, limits.textBytes, &error);
    // The second argument tells that the entry holds more than was read: 300 bytes held with a
    // limit of 100 gives true.
    preview.text = DecodeText(bytes, held.held > bytes.size(), limits);
  } else if (preview.kind == PreviewKind::kImage) {
    // One byte past the limit, so that a picture larger than it is told as such.
    preview.picture = index.ReadBytes(id, 0, limits.imageBytes + 1, &error);
  }
  if (error != 0) {
    AddNote(preview.note, "the archive could not be read: " + SystemErrorText(error));
    preview.kind = PreviewKind::kHex;
    preview.picture.clear();
  }
  // Comes last because the failure branch above may only just have turned the kind to kHex.
  if (preview.kind == PreviewKind::kHex) ReadFirstPage(index, id, preview, limits);
  return preview;
}

void TakeImage(const ArchiveIndex& index, EntryId id, EntryPreview& preview, ImagePreview image,
               const PreviewLimits& limits) {
  preview.picture.clear();
  // Clearing alone keeps the string's capacity; this asks for the picture's memory back.
  preview.picture.shrink_to_fit();
  preview.image = std::move(image);
  if (preview.image.rgba) return;
  AddNote(preview.note, preview.image.problem);
  preview.kind = PreviewKind::kHex;
  ReadFirstPage(index, id, preview, limits);
}

EntryPreview PreviewEntry(const ArchiveIndex& index, EntryId id, const PreviewLimits& limits) {
  EntryPreview preview = ReadPreview(index, id, limits);
  if (preview.kind == PreviewKind::kImage) {
    // Decoding must come before TakeImage, which empties the picture's bytes.
    ImagePreview image = DecodeImage(preview.picture, index.Type(id), limits);
    TakeImage(index, id, preview, std::move(image), limits);
  }
  return preview;
}

void ShowBytesUpTo(const ArchiveIndex& index, EntryId id, EntryPreview& preview,
                   std::uint64_t offset, const PreviewLimits& limits) {
  if (!preview.hex) {
    preview.picture.clear();
    ReadFirstPage(index, id, preview, limits);
  }
  preview.kind = PreviewKind::kHex;
  // nextOffset is the first byte not yet paged in, so the offset is reached only once nextOffset
  // is greater: after 256 bytes, byte 255 is shown and byte 256 needs another page.
  while (preview.hex->nextOffset() <= offset && preview.hex->HasMore()) {
    const std::size_t before = preview.hex->rowCount();
    ReadPage(index, id, *preview.hex, preview.note);
    // A read that adds no row would leave both conditions as they were and the loop would never
    // end.
    if (preview.hex->rowCount() == before) break;
  }
}

}  // namespace tamwick::browser
