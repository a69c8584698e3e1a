/*
 * Puts a recording program in place of the desktop's handler for text files and reads back what it
 * recorded. The constructor makes a randomly numbered folder under the temp directory, then
 * registers the recorder: by registry keys on Windows, elsewhere by a script, a desktop entry and
 * environment variables. The recorder runs as a process of its own, so files in that folder are
 * the channel between it and the accessors. Forget clears the channel for the next use, and the
 * destructor deletes the folder.
 */
#include "tests/app/fake_open_handler.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tamwick::testing {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
void Put(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}
#endif

std::string Get(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

#ifdef _WIN32
constexpr wchar_t kClasses[] = L"Software\\Classes\\";
constexpr wchar_t kProgId[] = L"TamwickTests.Recorder";

void SetKey(HKEY root, const std::wstring& key, const std::wstring& value) {
  HKEY handle = nullptr;
  if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) !=
      ERROR_SUCCESS)
    return;
  // The size of REG_SZ data is in bytes and takes in the terminating null, hence one more than
  // size().
  RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 DWORD((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
}

// The default value of `key`; empty when there is none.
std::wstring KeyValue(HKEY root, const std::wstring& key) {
  wchar_t value[256] = {};
  // Also in bytes: 510 of the array's 512, so its last wchar_t stays zero and ends the string.
  DWORD size = sizeof value - sizeof(wchar_t);
  if (RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS)
    return {};
  return value;
}

// The extension names a ProgID and the ProgID holds the command, so both keys are needed. The
// prefix is empty under HKEY_CLASSES_ROOT, which is itself the root of the classes.
void SetHandler(HKEY root, const std::wstring& prefix, const std::wstring& command) {
  SetKey(root, prefix + L".txt", kProgId);
  SetKey(root, prefix + kProgId + L"\\shell\\open\\command", command);
}
#endif

}  // namespace

FakeOpenHandler::FakeOpenHandler() {
  std::random_device seed;
  root_ = fs::temp_directory_path() / ("tamwick-open-" + std::to_string(seed()));
  fs::create_directories(root_);
#ifdef _WIN32
  // The recorder was built on the Linux side of Wine, whose root is drive Z:.
  std::wstring recorder = L"Z:" + fs::path(TAMWICK_OPEN_RECORDER).wstring();
  for (wchar_t& c : recorder) c = c == L'/' ? L'\\' : c;
  const std::wstring record = (root_ / "recorded.bytes").wstring();
  // Each part is quoted so that a path with spaces stays one argument; the shell puts the opened
  // file's path for %1.
  const std::wstring command = L"\"" + recorder + L"\" \"" + record + L"\" \"%1\"";
  SetHandler(HKEY_CURRENT_USER, kClasses, command);
  // Wine's classes do not take the user's over the machine's: there the machine's are set, and
  // put back afterwards.
  if (KeyValue(HKEY_CLASSES_ROOT, L".txt") != kProgId) {
    // Read before SetHandler overwrites it, for the destructor to put back.
    machineTxt_ = KeyValue(HKEY_CLASSES_ROOT, L".txt");
    machineSet_ = true;
    SetHandler(HKEY_CLASSES_ROOT, L"", command);
  }
#else
  const fs::path script = root_ / "record";
  // The path is written first, and the bytes go to a .part file that is renamed once complete.
  // When recorded.bytes exists, both records can therefore be read whole.
  Put(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + (root_ / "recorded.path").string() +
                  "'\ncat \"$1\" > '" + (root_ / "recorded.bytes.part").string() + "' && mv '" +
                  (root_ / "recorded.bytes.part").string() + "' '" +
                  (root_ / "recorded.bytes").string() + "'\n");
  fs::permissions(script, fs::perms::owner_all);
  Put(root_ / "config" / "mimeapps.list",
      "[Default Applications]\ntext/plain=tamwick-test-recorder.desktop\n");
  Put(root_ / "data" / "applications" / "tamwick-test-recorder.desktop",
      "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + script.string() +
          " %f\nMimeType=text/plain;\nNoDisplay=true\n");
  ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  // xdg-open's generic way, the one the private folders above steer.
  ::unsetenv("XDG_CURRENT_DESKTOP");
  ::unsetenv("DESKTOP_SESSION");
  ::unsetenv("KDE_FULL_SESSION");
  ::unsetenv("GNOME_DESKTOP_SESSION_ID");
#endif
}

FakeOpenHandler::~FakeOpenHandler() {
#ifdef _WIN32
  RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(kClasses) + kProgId).c_str());
  RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(kClasses) + L".txt").c_str());
  if (machineSet_) {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kProgId);
    // Empty means .txt had no default value, so the value is deleted instead of being set to an
    // empty string.
    if (machineTxt_.empty()) {
      RegDeleteKeyValueW(HKEY_CLASSES_ROOT, L".txt", nullptr);
    } else {
      SetKey(HKEY_CLASSES_ROOT, L".txt", machineTxt_);
    }
  }
#endif
  std::error_code error;
  fs::remove_all(root_, error);
}

bool FakeOpenHandler::Recorded() const {
  std::error_code error;
  return fs::exists(root_ / "recorded.bytes", error);
}

std::string FakeOpenHandler::RecordedPath() const {
#ifdef _WIN32
  return Get(root_ / "recorded.bytes.path");
#else
  return Get(root_ / "recorded.path");
#endif
}

std::string FakeOpenHandler::RecordedBytes() const {
  return Get(root_ / "recorded.bytes");
}

void FakeOpenHandler::Forget() {
  std::error_code error;
  // The list takes in both platforms' names; a file that does not exist is no error to fs::remove.
  for (const char* name : {"recorded.path", "recorded.bytes", "recorded.bytes.path"})
    fs::remove(root_ / name, error);
}

}  // namespace tamwick::testing
