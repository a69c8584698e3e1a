// TSettings: what the program remembers from one run to the next (recent archives, the folder
// each dialog last opened, window and column sizes). A text file of "key=value" lines, UTF-8,
// kept in the user's place for settings, or beside the program when it runs portable (a file
// named "portable" beside it). Nothing in it changes what an extraction decides.
//
//   Settings().Write("browser.width", "900");
//   const int width = Settings().ReadInt("browser.width", 960);
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tamwick {

class TSettings {
 public:
  // The settings kept in `file`, read now (no file yet: nothing remembered).
  explicit TSettings(std::string file);

  const std::string& File() const { return file_; }

  std::string Read(const std::string& key, const std::string& fallback = {}) const;
  // `fallback` too when the value is not a number.
  int ReadInt(const std::string& key, int fallback) const;
  std::vector<std::string> ReadList(const std::string& key) const;

  // Each change goes to the file at once, merged with what another running copy of the program
  // wrote meanwhile. A file that cannot be written loses the change for the next run only.
  void Write(const std::string& key, const std::string& value);
  void WriteInt(const std::string& key, int value);
  void WriteList(const std::string& key, const std::vector<std::string>& values);
  void Remove(const std::string& key);

 private:
  void Store(const std::string& key, const std::optional<std::string>& value);

  std::string file_;
  std::map<std::string, std::string> values_;
};

// The program's settings, read from the platform's place the first time they are asked for.
TSettings& Settings();
// Reads them again from the platform's place, as a program started now would.
void ReloadSettings();

// The folder kept under `key`, when it is still there; else empty.
std::string RememberedFolder(const std::string& key);
// Keeps the folder `file` is in under `key`.
void RememberFolderOf(const std::string& key, const std::string& file);
// `name` in the folder kept under `key`, when `name` names no folder of its own and that folder
// is still there; else `name`.
std::string InRememberedFolder(const std::string& key, const std::string& name);

// Tells the desktop that the user opened `file`, for its list of recent documents where it keeps
// one (Windows; the desktops of Linux share no one way).
void AddToRecentDocuments(const std::string& file);

// The settings file: beside the program in `programFolder` when a file named "portable" is there,
// else in `userFolder`.
std::string SettingsFileFor(const std::string& programFolder, const std::string& userFolder);

}  // namespace tamwick
