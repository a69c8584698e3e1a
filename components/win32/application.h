// TApplication on the Win32 API: the one application object. It owns the program's forms, runs
// the message loop until the main form closes, shows message boxes and the standard exception
// box, and guards every event handler so that an exception ends the handler, not the program.
// Its interface is that of the Qt backend (components/qt/application.h).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "components/form.h"
#include "components/types.h"

namespace tamwick {

class TApplication {
 public:
  TApplication();
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Prepares COM (for the folder dialog) and the common controls.
  void Initialize();
  // The same; the arguments come from the UTF-16 command line, not from `argv`, so that every
  // name arrives whole as UTF-8 in Arguments().
  void Initialize(int& argc, char** argv);
  const std::vector<std::string>& Arguments() const { return arguments_; }

  // The program's icon is its first icon resource, whatever the names given here.
  void SetIdentity(const std::string& iconResource, const std::string& desktopEntry);

  // Runs `handler` as an event handler once the message loop is running and the messages pending
  // now have run.
  void Post(std::function<void()> handler);

  // Shows the folder in Explorer; false when it could not be asked.
  bool OpenInFileManager(const std::string& folder);

  // Creates a form of class T, stores it in `global` and keeps ownership until the application
  // object is destroyed (last created, first destroyed). The first form created becomes the main
  // form.
  template <class T>
  void CreateForm(T*& global) {
    auto form = std::make_unique<T>();
    global = form.get();
    AdoptForm(std::move(form));
  }

  TForm* MainForm() const { return mainForm_; }

  // Shows the main form and runs the message loop until the main form has been closed.
  void Run();
  // Runs every message that is pending now, then returns.
  void ProcessMessages();

  // The request to end, taken in at once: the main form stays on screen while a handler runs,
  // modal forms shown from now on answer mrCancel without waiting, and the loop ends when the
  // outermost handler has returned. A quit message (the end of the session) counts as one.
  void Terminate();
  bool Terminated() const { return terminated_; }

  // A modal box with `text`, `caption` as its title and the buttons and icon of `flags`; every
  // other window of the program is disabled while it is up. Returns IDOK.
  int MessageBox(const std::string& text, const std::string& caption, int flags);
  // The standard exception box: the message, the application's title, an error icon, OK.
  void ShowException(const std::string& message);
  const std::string& Title() const { return title_; }

  // Runs an event handler; an exception that escapes it is shown in the standard exception box
  // and the program goes on.
  void HandleEvent(const std::function<void()>& handler);
  bool InEventHandler() const { return handlerDepth_ > 0; }

  // Runs when the system announces that its settings (regional formats among them) have changed.
  std::function<void()> OnSettingChange;

  // The program's icon, or null.
  void* Icon() const { return icon_; }
  // A quit message was taken out of the queue by a nested loop: the request counts, and the
  // outer loop ends once the running handler returns.
  void QuitReceived();

 private:
  void AdoptForm(std::unique_ptr<TForm> form);
  void EndLoopWhenIdle();

  std::vector<std::string> arguments_;
  std::string title_ = "Tamwick";
  std::vector<std::unique_ptr<TForm>> forms_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
  bool quitPosted_ = false;
  int handlerDepth_ = 0;
  void* icon_ = nullptr;
  THandle postWindow_ = nullptr;  // receives Post's handlers
};

extern TApplication* Application;

void HandleEvent(const std::function<void()>& handler);

// Text for a person when no window is wanted (--help, --version, a wrong option): on the
// standard stream when it leads somewhere (a console the program was started from, a file),
// else in a message box.
void ShowOutsideWindows(const std::string& text, bool error);

// The window system's own command-line options, for the program's help text.
inline constexpr char kWindowSystemOptionsHelp[] = "";

// How many of the arguments after `argument` the window system takes with it when `argument` is
// one of its own options; -1 when it is not. Windows has none.
inline int WindowSystemOptionValues(std::string_view) {
  return -1;
}

}  // namespace tamwick
