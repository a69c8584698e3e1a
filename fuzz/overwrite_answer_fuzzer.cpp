// The overwrite question on the terminal (cli/terminal_host.h): the input's first line is the path
// asked about, its other lines are what the user types, one per question. Whatever they type, the
// question shows the path without a control character, the answer is one of the engine's, every
// answer but Cancel comes from a line the user typed, and the question is not asked again once
// the input has ended.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "cli/terminal_host.h"
#include "fuzz/text_check.h"

namespace {

using tamwick::OverwriteAnswer;

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// Hands out the lines after the first, then the empty line that stands for the end of input.
class TypedLines {
 public:
  explicit TypedLines(std::string_view lines) : lines_(lines) {}

  std::string Next() {
    if (ended_) Broken("asked again after the input ended");
    if (at_ >= lines_.size()) {
      ended_ = true;
      last_.clear();
      return last_;
    }
    const std::size_t end = std::min(lines_.find('\n', at_), lines_.size());
    last_ = std::string(lines_.substr(at_, end - at_));
    at_ = end + 1;
    return last_;
  }

  bool ended() const { return ended_; }
  const std::string& last() const { return last_; }

 private:
  std::string_view lines_;
  std::size_t at_ = 0;
  bool ended_ = false;
  std::string last_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t firstEnd = std::min(input.find('\n'), input.size());
  const std::string path(input.substr(0, firstEnd));
  TypedLines typed(firstEnd < input.size() ? input.substr(firstEnd + 1) : std::string_view());

  char* printedText = nullptr;
  std::size_t printedSize = 0;
  FILE* printed = ::open_memstream(&printedText, &printedSize);
  tamwick::cli::TerminalHost::Options options;
  options.overwrite = tamwick::cli::OverwriteMode::kAsk;
  options.out = printed;
  options.err = printed;
  options.ask = [&typed](const std::string& question) {
    if (tamwick::fuzzing::Utf8ErrorAt(question) != std::string::npos ||
        tamwick::fuzzing::UnsafeCharacterAt(question) != std::string::npos) {
      Broken("a question that is not safe to show: " + question);
    }
    return typed.Next();
  };
  tamwick::cli::TerminalHost host(std::move(options));
  const std::optional<tamwick::FileTime> written =
      path.size() % 2 == 0 ? std::optional(tamwick::FileTime{static_cast<std::int64_t>(size) << 40})
                           : std::nullopt;
  const OverwriteAnswer answer = host.AskOverwrite(path, written);
  std::fclose(printed);
  const std::string shown(printedText, printedSize);
  std::free(printedText);

  switch (answer) {
    case OverwriteAnswer::kCancel:
      break;
    case OverwriteAnswer::kYes:
    case OverwriteAnswer::kNo:
    case OverwriteAnswer::kYesToAll:
    case OverwriteAnswer::kNoToAll:
      if (typed.ended() || typed.last().empty()) Broken("an answer nobody typed");
      break;
    default:
      Broken("an answer the engine does not know");
  }
  if (tamwick::fuzzing::Utf8ErrorAt(shown) != std::string::npos) {
    Broken("printed text that is not UTF-8: " + shown);
  }
  return 0;
}
