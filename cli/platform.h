// What tamwick-cli needs of its system beyond the engine: its arguments, the requests to end
// (Ctrl+C and the like), the terminal the overwrite question is asked on, standard output for
// raw bytes, and whether a name it was given names anything. One implementation per system:
// platform_posix.cpp, platform_win32.cpp.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tamwick::cli {

// Readies the process (output encoding, signals that would kill it on a full disk) and returns
// its arguments after the program name, as UTF-8.
std::vector<std::string> StartProcess(int argc, char** argv);

// True when the program's console is its own and closes with it: tamwick-cli.exe started from
// Explorer. Never elsewhere.
bool ConsoleIsItsOwn();
// Waits for a key pressed at that console.
void AwaitKey();

// From now on an end request (Ctrl+C; on POSIX also SIGTERM and SIGHUP) is only recorded, so
// that the extraction ends after the file in hand is cleaned up. The first thing the program
// does, so that a request as it starts is taken in as one that comes later.
void CatchEndRequests();
// Gives end requests back to the system, for a command that has nothing to clean up: from now
// on one ends the process at once, and one recorded already ends it now.
void StopCatchingEndRequests();
// The signal number of the end request that came (SIGINT for Ctrl+C everywhere), or 0.
int EndRequest();

// The files that an archive argument names. On Windows the shell leaves wildcards to the
// program: there an argument with '*' or '?' that names no file as written stands for the files
// its last level matches, in name order, and for none when it matches none. Elsewhere the shell
// has expanded them already, and the argument stands for itself.
std::vector<std::string> FilesNamedBy(const std::string& argument);

// True when `stream` is an interactive terminal (a console window on Windows).
bool IsTerminal(std::FILE* stream);

// No answer to the overwrite question is longer; a longer line is read to its end but not kept.
inline constexpr std::size_t kLongestAnswer = 256;

// The user's terminal itself, also when the standard streams are redirected.
class Terminal {
 public:
  virtual ~Terminal() = default;
  virtual void Write(std::string_view text) = 0;
  // One line without its end, at most kLongestAnswer + 1 bytes of it kept (so that a longer one
  // shows as such); false at the end of input or when an end request cut it short.
  virtual bool ReadLine(std::string& line) = 0;
};

// The terminal, when standard input is one; null otherwise.
std::unique_ptr<Terminal> OpenTerminal();

// Makes `stream` take bytes as they are (no newline translation).
void SetBinary(std::FILE* stream);

// Writes all of `data` straight to the descriptor under `stream`, past its buffer: the C
// library's error number of the write that failed, else 0.
int WriteRaw(std::FILE* stream, const char* data, std::size_t size);

// True when the system finds nothing under `path`, not even a link that leads nowhere.
bool NothingAt(const std::string& path);

#ifdef __MINGW32__
#define TAMWICK_PRINTF_FORMAT __attribute__((format(__MINGW_PRINTF_FORMAT, 2, 3)))
#else
#define TAMWICK_PRINTF_FORMAT __attribute__((format(printf, 2, 3)))
#endif

// Text (UTF-8) for a person or a script. A Windows console is written in UTF-16, so that
// every name shows as it is whatever the console's code page and the C runtime make of bytes;
// everything else gets the bytes as they are.
void Print(std::FILE* stream, const char* format, ...) TAMWICK_PRINTF_FORMAT;
void PrintText(std::FILE* stream, std::string_view text);

}  // namespace tamwick::cli
