// The fake program for text files of the Windows tests: started by the desktop as
// `open_recorder RECORD FILE`, it writes FILE's path to RECORD.path and its bytes to RECORD (last,
// under its final name, so that a reader never sees half of them). A GUI program: it opens no
// console window, which would take the focus from the window under test.
#include <filesystem>
#include <fstream>
#include <sstream>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::filesystem::path record = argv[1], file = argv[2];
  std::ofstream(record.string() + ".path", std::ios::binary) << argv[2];
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::filesystem::path part = record.string() + ".part";
  std::ofstream(part, std::ios::binary) << bytes.str();
  std::error_code error;
  std::filesystem::rename(part, record, error);
  return error ? 1 : 0;
}
