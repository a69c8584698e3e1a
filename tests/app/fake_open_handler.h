// A program of the desktop's for text files, put in place for the tests: a script that the
// desktop starts on the file it opens and that records the file's path and bytes. On Linux a
// desktop entry in a private XDG_DATA_HOME made the default for text/plain by a mimeapps.list in a
// private XDG_CONFIG_HOME; on Windows a handler for .txt in HKEY_CURRENT_USER's classes that
// starts tests/app/open_recorder. It stays
// in place for the whole test program, so that no test opens a file in a real program.
#pragma once

#include <filesystem>
#include <string>

namespace tamwick::testing {

class FakeOpenHandler {
 public:
  FakeOpenHandler();
  ~FakeOpenHandler();
  FakeOpenHandler(const FakeOpenHandler&) = delete;
  FakeOpenHandler& operator=(const FakeOpenHandler&) = delete;

  // Whether the handler has recorded a file since Forget; the path it was started on and the
  // file's bytes.
  bool Recorded() const;
  std::string RecordedPath() const;
  std::string RecordedBytes() const;
  void Forget();

 private:
  std::filesystem::path root_;
#ifdef _WIN32
  bool machineSet_ = false;
  std::wstring machineTxt_;  // what the machine's classes opened .txt files with before
#endif
};

}  // namespace tamwick::testing
