/*
 * Owns the forms, passes window-system work to a native backend and decides when the event loop
 * may end. A request to end only sets terminated_; the loop is ended once handlerDepth_ is back at
 * zero, which Terminate checks at once and HandleEvent after each handler.
 */
#include "components/application.h"

#include <optional>
#include <utility>

#include "components/handler_failure.h"
#include "components/native_hooks.h"

namespace tamwick {

TApplication* Application = nullptr;

// native_ is the first member, so the backend receives this object before the later members are
// constructed: it may keep the reference but must not use them yet.
TApplication::TApplication() : native_(native::MakeApplication(*this)) {
  Application = this;
}

// The forms go before the window system they are shown on.
TApplication::~TApplication() {
  while (!forms_.empty()) forms_.pop_back();
  // Reset here, not left to member destruction, so the backend goes while the other members and
  // the global pointer still exist.
  native_.reset();
  // A newer application object that has taken over the global keeps it.
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
  native_->Initialize(nullptr, nullptr, arguments_);
}

void TApplication::Initialize(int& argc, char** argv) {
  native_->Initialize(&argc, argv, arguments_);
}

void TApplication::SetIdentity(const std::string& iconResource, const std::string& desktopEntry) {
  native_->SetIdentity(iconResource, desktopEntry);
}

void TApplication::Post(std::function<void()> handler) {
  native_->Post(std::move(handler));
}

bool TApplication::OpenInFileManager(const std::string& folder) {
  return native_->OpenInFileManager(folder);
}

bool TApplication::OpenDocument(const std::string& file, std::string& problem) {
  return native_->OpenDocument(file, problem);
}

bool TApplication::OpenWith(const std::string& file, std::string& problem) {
  return native_->OpenWith(file, problem);
}

void TApplication::SetClipboardText(const std::string& text) {
  native_->SetClipboardText(text);
}

std::string TApplication::ClipboardText() const {
  return native_->ClipboardText();
}

// `window` is the object `form` owns, so it stays valid after the move into forms_.
void TApplication::AdoptForm(std::unique_ptr<TObject> form, TForm& window) {
  native_->Adopt(window);
  forms_.push_back(std::move(form));
}

void TApplication::Run() {
  // A Terminate before Run, say while forms are created, means the loop never starts.
  if (mainForm_ == nullptr || terminated_) return;
  if (ShowMainForm) showMainForm_();
  native_->RunLoop();
  // Also covers a loop that ended by itself, so a second Run returns at once.
  terminated_ = true;
}

void TApplication::ProcessMessages() {
  native_->ProcessMessages();
}

void TApplication::Terminate() {
  terminated_ = true;
  EndLoopWhenIdle();
}

void TApplication::QuitRequested() {
  // Leaves the loop alone; if a handler is running, HandleEvent ends the loop after it.
  terminated_ = true;
}

// The loop ends once no handler runs any more.
void TApplication::EndLoopWhenIdle() {
  if (!InEventHandler()) native_->EndLoop();
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, int flags) {
  native_->MessageBox(text, caption, flags);
  return IDOK;
}

void TApplication::ShowException(const std::string& message) {
  MessageBox(message, title_, MB_OK | MB_ICONERROR);
}

void TApplication::HandleEvent(const std::function<void()>& handler) {
  // Nested handlers count up, say to 2; the inner return to 1 ends nothing, the outer return to 0
  // may end the loop. The exception box is shown before the count drops, so a Terminate while it
  // is up also waits.
  ++handlerDepth_;
  if (const std::optional<std::string> failure = HandlerFailure(handler)) ShowException(*failure);
  --handlerDepth_;
  // A close of the main form during the handler waited for it to return.
  if (terminated_) EndLoopWhenIdle();
}

// Without an application object, an exception from the handler reaches the caller.
void HandleEvent(const std::function<void()>& handler) {
  if (Application != nullptr)
    Application->HandleEvent(handler);
  else
    handler();
}

}  // namespace tamwick
