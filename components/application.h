// TApplication: the one application object. It owns the program's forms, runs the event loop until
// the main form closes, shows message boxes and the standard exception box, and guards every event
// handler so that an exception ends the handler, not the program.
//
// Typical entry:
//
//   int main(int argc, char** argv) {
//     TApplication application;          // makes itself the global `Application`
//     try {
//       Application->Initialize(argc, argv);
//       Application->CreateForm(TamwickMainForm);   // first form: the main form
//       Application->CreateForm(ProgressForm);
//       Application->Run();
//     } catch (const std::exception& e) {
//       Application->ShowException(e.what());
//     } catch (...) {
//       Application->ShowException("");
//     }
//     return 0;
//   }
//
// On Qt, tests that already have a QApplication create a TApplication too; Initialize then reuses
// the existing QApplication and leaves it alone on destruction.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "components/types.h"

namespace tamwick {

namespace native {
class Application;
}  // namespace native

class TForm;

class TApplication {
 public:
  TApplication();
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Starts the window system for the program (Qt: makes the QApplication unless one exists and
  // stops it from ending the program when its last window closes, as only the main form does;
  // Win32: COM for the folder dialog and the common controls).
  void Initialize();
  // The same with the program's command line. Qt: the window system's own options (-platform,
  // -style, ...) are taken out and act. Win32: the arguments come from the UTF-16 command line,
  // not from `argv`, so that every name arrives whole as UTF-8.
  void Initialize(int& argc, char** argv);
  // The command-line arguments left for the program, without its name.
  const std::vector<std::string>& Arguments() const { return arguments_; }

  // The window icon (Qt: a compiled-in resource; Win32: always the program's first icon
  // resource) and the name of the program's desktop entry, which desktops use to find its icon
  // and name.
  void SetIdentity(const std::string& iconResource, const std::string& desktopEntry);

  // Runs `handler` as an event handler once the event loop is running and the events pending
  // now have run.
  void Post(std::function<void()> handler);

  // Shows the folder in the desktop's file manager; false when none could be asked.
  bool OpenInFileManager(const std::string& folder);
  // Opens `file` in the desktop's program for its type; false, with the reason in `problem`,
  // when none could be started.
  bool OpenDocument(const std::string& file, std::string& problem);
  // Lets the user choose the program that opens `file`, in the desktop's own chooser; false,
  // with the reason in `problem`, where the desktop has none or it could not be started.
  bool OpenWith(const std::string& file, std::string& problem);
  // The desktop's clipboard, as text.
  void SetClipboardText(const std::string& text);
  std::string ClipboardText() const;

  // Creates a form of class T (default-constructible, derived from TForm), stores it in `global`
  // and keeps ownership until the application object is destroyed (last created, first
  // destroyed). The first form created becomes the main form.
  template <class T>
  void CreateForm(T*& global) {
    auto form = std::make_unique<T>();
    global = form.get();
    if (mainForm_ == nullptr) {
      mainForm_ = global;
      showMainForm_ = [global] { global->Show(); };
    }
    AdoptForm(std::unique_ptr<TObject>(form.release()), *global);
  }

  TForm* MainForm() const { return mainForm_; }

  // Shows the main form (unless ShowMainForm was turned off) and runs the event loop until the
  // main form has been closed.
  void Run();
  bool ShowMainForm = true;

  // Runs every event that is pending now, then returns.
  void ProcessMessages();

  // The request to end. It is taken in at once, while a handler may still run: the main form
  // stays on screen and modal forms shown from now on answer mrCancel without waiting. The event
  // loop ends when the outermost event handler has returned. A quit request from outside (the
  // window system's quit, the end of the session) counts as one, also while a modal form holds
  // it up.
  void Terminate();
  bool Terminated() const { return terminated_; }

  // A modal box with `text`, `caption` as its title, the buttons and icon of `flags` (only MB_OK
  // buttons are offered; the icon is one of the MB_ICON* values); every other window of the
  // program waits while it is up. Returns IDOK.
  int MessageBox(const std::string& text, const std::string& caption, int flags);

  // The standard exception box: the message, the application's title, an error icon, OK.
  void ShowException(const std::string& message);

  const std::string& Title() const { return title_; }

  // Runs an event handler. An exception that escapes it is shown in the standard exception box
  // and the program goes on. Controls call this for their events (TButton::OnClick).
  void HandleEvent(const std::function<void()>& handler);

  // True while an event handler runs (directly or nested inside another one).
  bool InEventHandler() const { return handlerDepth_ > 0; }

  // Runs when the system announces that its settings (regional formats among them) have changed.
  std::function<void()> OnSettingChange;

  // For the backends: a quit request from outside was taken in; the loop ends once no handler
  // runs any more.
  void QuitRequested();
  native::Application& Native() const { return *native_; }

 private:
  void AdoptForm(std::unique_ptr<TObject> form, TForm& window);
  void EndLoopWhenIdle();

  std::unique_ptr<native::Application> native_;
  std::vector<std::string> arguments_;
  std::string title_ = "Tamwick";
  std::vector<std::unique_ptr<TObject>> forms_;
  TForm* mainForm_ = nullptr;
  std::function<void()> showMainForm_;
  bool terminated_ = false;
  int handlerDepth_ = 0;
};

// The application object of the running program; null when none exists.
extern TApplication* Application;

// Runs `handler` through Application->HandleEvent, or directly when there is no application object.
void HandleEvent(const std::function<void()>& handler);

// Text for a person when no window is wanted (--help, --version, a wrong option): on Qt the
// standard output, or the standard error for an `error`; on Win32 there when it leads somewhere
// (a console the program was started from, a file), else in a message box.
void ShowOutsideWindows(const std::string& text, bool error);

// The window system's own command-line options, for the program's help text ("" on Win32).
extern const char* const kWindowSystemOptionsHelp;

// How many of the arguments after `argument` the window system takes with it when `argument` is
// one of its own options; -1 when it is not (always on Win32, which has none). Read before the
// window system starts, so that a program can refuse an option it does not know without a
// display.
int WindowSystemOptionValues(std::string_view argument);

}  // namespace tamwick
