// What a handler of the user's action threw, as the text the exception box shows: the program
// goes on after any exception a handler lets out, on either backend.
#pragma once

#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <string>

namespace tamwick {

// Runs `handler`; empty when it returned, else the text of what it threw.
inline std::optional<std::string> HandlerFailure(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::bad_alloc&) {
    return "Out of memory: the work in hand has ended.";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "";
  }
  return std::nullopt;
}

}  // namespace tamwick
