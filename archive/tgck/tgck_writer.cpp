/*
 * Gathers archive bytes in one buffer and builds the records and trailer that go into an archive.
 * Append copies into the space Room gives, and Filled writes the buffer out once it is full; a
 * caller may also fill Room itself and report the size to Filled. A last, partly filled buffer
 * reaches the output only through Flush, so that call must end the writing. The free functions
 * build strings and touch no writer.
 */
#include "archive/tgck/tgck_writer.h"

#include <algorithm>
#include <cstring>

#include "sysutils/utf8.h"

namespace tamwick {
namespace {

constexpr std::size_t kBuffer = 1 << 20;

void Put32(char* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void Append16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

}  // namespace

TgckWriter::TgckWriter(OutputFile& out) : out_(out), buffer_(kBuffer) {}

SystemError TgckWriter::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::span<char> room = Room();
    const std::size_t n = std::min(room.size(), bytes.size());
    std::memcpy(room.data(), bytes.data(), n);
    if (const SystemError err = Filled(n); err != 0) return err;
    bytes.remove_prefix(n);
  }
  return 0;
}

std::span<char> TgckWriter::Room() {
  return std::span<char>(buffer_).subspan(used_);
}

// size must not exceed what Room gave. Writing out as soon as the buffer is full keeps Room from
// being empty, which Append's loop needs to advance.
SystemError TgckWriter::Filled(std::size_t size) {
  used_ += size;
  written_ += size;
  return used_ == buffer_.size() ? Flush() : 0;
}

SystemError TgckWriter::Flush() {
  if (used_ == 0) return 0;
  const SystemError err = out_.Write(buffer_.data(), used_);
  used_ = 0;
  return err;
}

std::string LittleEndian32(std::uint32_t value) {
  std::string bytes(4, '\0');
  Put32(bytes.data(), value);
  return bytes;
}

std::string TooLongNameText() {
  return "the name is longer than the " + std::to_string(tgck::kLongestName) +
         " UTF-16 units an entry's name holds";
}

std::string PastTheFormatText() {
  return "past the 2 GiB (" + std::to_string(tgck::kMaxPosition) +
         " bytes) that the format can address";
}

std::string RecordWith(std::string_view record, std::uint32_t dataOffset, std::uint32_t dataSize) {
  std::string out(record);
  // The six words are the last 24 bytes, so finding them needs no name length; record must hold at
  // least that many. The four words not written here keep their values.
  char* words = out.data() + out.size() - tgck::kEntryWordsSize;
  Put32(words + tgck::kWordSize * tgck::kDataOffsetWord, dataOffset);
  Put32(words + tgck::kWordSize * tgck::kDataSizeWord, dataSize);
  return out;
}

std::string NewRecord(std::u16string_view name, std::uint32_t dataOffset, std::uint32_t dataSize) {
  std::string out;
  Append16(out, static_cast<std::uint16_t>(name.size()));
  for (const char16_t unit : name) Append16(out, static_cast<std::uint16_t>(unit));
  out.append(tgck::kEntryWordsSize, '\0');
  return RecordWith(out, dataOffset, dataSize);
}

std::string TrailerWith(std::string_view trailer, std::uint32_t directoryOffset) {
  std::string out = trailer.empty() ? std::string(tgck::kTrailerSize, '\0') : std::string(trailer);
  const auto word = [&](std::size_t record) { return out.data() + tgck::TrailerWordAt(record); };
  // DataAreaOffset 0 puts the data area at 12, right after the header. The two words lie at bytes
  // 72 and 168, so a trailer passed in needs at least 172 bytes.
  Put32(word(tgck::kDataAreaOffsetRecord), 0);
  Put32(word(tgck::kDirectoryOffsetRecord), directoryOffset);
  return out;
}

bool StoredNameOf(std::string_view utf8, std::u16string& name) {
  name.clear();
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    const std::size_t length = DecodeUtf8(utf8, i, cp);
    // Going on with a length of 0 would leave i in place and never end the loop.
    if (length == 0) return false;
    i += length;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      // U+1F600 less 0x10000 is 0xF600: its top ten bits, 0x3D, give D83D and its low ten, 0x200,
      // give DE00.
      name.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      name.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      name.push_back(static_cast<char16_t>(cp));
    }
  }
  return true;
}

}  // namespace tamwick
