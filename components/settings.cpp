/*
 * Keeps settings as a map that mirrors a text file of escaped lines. Reads answer from the map;
 * each change goes through Store, which reads the file again, alters one key and writes the whole
 * file back. The shared TSettings is made by ReloadSettings on first use, and the
 * remembered-folder functions work through it. Failures to read or write the file are not reported
 * to the caller.
 */
#include "components/settings.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>
#include <utility>

#include "components/native_hooks.h"

namespace tamwick {
namespace {

namespace fs = std::filesystem;

constexpr char kFileName[] = "tamwick.ini";
constexpr char kPortableMarker[] = "portable";

// Goes through u8string so that the text is taken as UTF-8 on each platform, not in the system's
// narrow encoding.
fs::path PathOf(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string TextOf(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A value is one line in the file: line breaks and backslashes are escaped.
std::string Escaped(const std::string& value) {
  std::string out;
  for (const char c : value) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      // Escaped although it does not end a line, since ReadFile drops a carriage return at a
      // line's end.
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

std::string Unescaped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end stands for itself; before a character other than n and r it
    // gives that character, so a doubled one gives one backslash.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return out;
}

std::map<std::string, std::string> ReadFile(const std::string& file) {
  std::map<std::string, std::string> values;
  std::ifstream in(PathOf(file), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The first equals sign divides the line, so a=b=c gives key a the value b=c; of two lines
    // with one key the later wins.
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos || line.starts_with('#') || line.starts_with(';')) continue;
    values[line.substr(0, equals)] = Unescaped(line.substr(equals + 1));
  }
  return values;
}

// Written whole beside the old one and then put in its place, so that a program ended halfway
// leaves the old file.
void WriteFile(const std::string& file, const std::map<std::string, std::string>& values) {
  const fs::path path = PathOf(file);
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  fs::path temporary = path;
  temporary += ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    for (const auto& [key, value] : values) out << key << '=' << Escaped(value) << '\n';
    if (!out.flush()) return;
  }
  fs::rename(temporary, path, error);
  if (error) {
    fs::remove(path, error);
    fs::rename(temporary, path, error);
  }
}

std::unique_ptr<TSettings>& Current() {
  static std::unique_ptr<TSettings> settings;
  return settings;
}

}  // namespace

// file_ is declared before values_, so it is already set when ReadFile uses it; the parameter has
// been moved from by then.
TSettings::TSettings(std::string file) : file_(std::move(file)), values_(ReadFile(file_)) {}

std::string TSettings::Read(const std::string& key, const std::string& fallback) const {
  const auto found = values_.find(key);
  return found == values_.end() ? fallback : found->second;
}

int TSettings::ReadInt(const std::string& key, int fallback) const {
  const std::string text = Read(key);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must be the whole text and fit an int: 12px and 99999999999 both give the fallback,
  // -5 is read.
  return text.empty() || error != std::errc() || end != text.data() + text.size() ? fallback
                                                                                  : value;
}

std::vector<std::string> TSettings::ReadList(const std::string& key) const {
  std::vector<std::string> values;
  std::istringstream in(Read(key));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) values.push_back(line);
  }
  return values;
}

void TSettings::Write(const std::string& key, const std::string& value) {
  Store(key, value);
}

void TSettings::WriteInt(const std::string& key, int value) {
  Store(key, std::to_string(value));
}

void TSettings::WriteList(const std::string& key, const std::vector<std::string>& values) {
  std::string joined;
  // Each item ends in a newline, which Escaped turns into \n, so the whole list takes one line of
  // the file; ReadList drops empty items.
  for (const std::string& value : values) joined += value + '\n';
  Store(key, joined);
}

void TSettings::Remove(const std::string& key) {
  Store(key, std::nullopt);
}

void TSettings::Store(const std::string& key, const std::optional<std::string>& value) {
  // Read again first, since the write replaces the whole file and keys another running copy has
  // added would be lost.
  values_ = ReadFile(file_);
  if (value) {
    values_[key] = *value;
  } else {
    values_.erase(key);
  }
  WriteFile(file_, values_);
}

std::string SettingsFileFor(const std::string& programFolder, const std::string& userFolder) {
  std::error_code error;
  // An empty folder is passed over, as the marker would then be sought in the current directory.
  if (!programFolder.empty() &&
      fs::is_regular_file(PathOf(programFolder) / kPortableMarker, error)) {
    return TextOf(PathOf(programFolder) / kFileName);
  }
  return TextOf(PathOf(userFolder) / kFileName);
}

std::string RememberedFolder(const std::string& key) {
  const std::string folder = Settings().Read(key);
  std::error_code error;
  return !folder.empty() && fs::is_directory(PathOf(folder), error) ? folder : std::string();
}

void RememberFolderOf(const std::string& key, const std::string& file) {
  const fs::path folder = PathOf(file).parent_path();
  if (!folder.empty()) Settings().Write(key, TextOf(folder));
}

std::string InRememberedFolder(const std::string& key, const std::string& name) {
  if (PathOf(name).has_parent_path()) return name;
  const std::string folder = RememberedFolder(key);
  return folder.empty() ? name : TextOf(PathOf(folder) / PathOf(name));
}

void AddToRecentDocuments(const std::string& file) {
  native::AddRecentDocument(file);
}

TSettings& Settings() {
  if (!Current()) ReloadSettings();
  return *Current();
}

void ReloadSettings() {
  // The old object is destroyed here, so a reference taken from Settings earlier must not be used
  // afterwards.
  Current() = std::make_unique<TSettings>(
      SettingsFileFor(native::ProgramFolder(), native::UserSettingsFolder()));
}

}  // namespace tamwick
