#include "components/application.h"

#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <exception>
#include <new>
#include <utility>

#include "components/form.h"
#include "components/handler_failure.h"

namespace tamwick {

TApplication* Application = nullptr;

// Qt answers a quit request by asking every window to close first, and drops the request when
// one stays open, as a modal form does by turning the close into its Cancel. The request is taken
// in before that, so the program ends all the same once the running handler returns. The same
// watch passes the system's locale changes on to OnSettingChange.
class TApplication::QuitWatch : public QObject {
 public:
  explicit QuitWatch(TApplication& application) : application_(application) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != QCoreApplication::instance() || Application != &application_) return false;
    if (event->type() == QEvent::Quit) application_.terminated_ = true;
    // Qt hands a locale change to every window as well; the application's own event is enough.
    if (event->type() == QEvent::LocaleChange && application_.OnSettingChange)
      tamwick::HandleEvent(application_.OnSettingChange);
    return false;
  }

 private:
  TApplication& application_;
};

TApplication::TApplication() {
  Application = this;
}

TApplication::~TApplication() {
  while (!forms_.empty()) forms_.pop_back();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
  Initialize(argc_, argv_);
}

void TApplication::Initialize(int& argc, char** argv) {
  // Qt keeps the references: they must outlive the application.
  if (QApplication::instance() == nullptr) ownApp_ = std::make_unique<QApplication>(argc, argv);
  if (argv != argv_) {
    arguments_.clear();
    for (int i = 1; i < argc; ++i) arguments_.emplace_back(argv[i]);
  }
  QApplication::setApplicationName(QString::fromStdString(title_));
  QApplication::setQuitOnLastWindowClosed(false);
  if (quitWatch_ == nullptr) {
    quitWatch_ = std::make_unique<QuitWatch>(*this);
    QCoreApplication::instance()->installEventFilter(quitWatch_.get());
  }
}

void TApplication::SetIdentity(const std::string& iconResource, const std::string& desktopEntry) {
  QApplication::setWindowIcon(QIcon(QString::fromStdString(iconResource)));
  QGuiApplication::setDesktopFileName(QString::fromStdString(desktopEntry));
}

void TApplication::Post(std::function<void()> handler) {
  QTimer::singleShot(0, QCoreApplication::instance(),
                     [handler = std::move(handler)] { tamwick::HandleEvent(handler); });
}

bool TApplication::OpenInFileManager(const std::string& folder) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
}

void TApplication::AdoptForm(std::unique_ptr<TForm> form) {
  if (mainForm_ == nullptr) mainForm_ = form.get();
  forms_.push_back(std::move(form));
}

void TApplication::Run() {
  if (mainForm_ == nullptr || terminated_) return;
  mainForm_->Show();
  QApplication::exec();
}

void TApplication::ProcessMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::Terminate() {
  terminated_ = true;
  if (!InEventHandler()) QCoreApplication::quit();
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, int flags) {
  static constexpr std::pair<int, QMessageBox::Icon> kIcons[] = {
      {MB_ICONERROR, QMessageBox::Critical},
      {MB_ICONWARNING, QMessageBox::Warning},
      {MB_ICONINFORMATION, QMessageBox::Information},
  };
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  for (const auto& [flag, qtIcon] : kIcons)
    if ((flags & 0xF0) == flag) icon = qtIcon;

  QMessageBox box(icon, QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::Ok, QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  return IDOK;
}

void TApplication::ShowException(const std::string& message) {
  MessageBox(message, title_, MB_OK | MB_ICONERROR);
}

void TApplication::HandleEvent(const std::function<void()>& handler) {
  ++handlerDepth_;
  if (const std::optional<std::string> failure = HandlerFailure(handler)) ShowException(*failure);
  --handlerDepth_;
  // A close of the main form during the handler waited for it to return.
  if (terminated_ && handlerDepth_ == 0) QCoreApplication::quit();
}

void HandleEvent(const std::function<void()>& handler) {
  if (Application != nullptr)
    Application->HandleEvent(handler);
  else
    handler();
}

// Those of QGuiApplication, QApplication, QCoreApplication and the X11 platform, which Qt also
// takes with two dashes.
int WindowSystemOptionValues(std::string_view argument) {
  static constexpr std::pair<std::string_view, int> kOptions[] = {
      {"-platform", 1},        {"-platformpluginpath", 1},
      {"-platformtheme", 1},   {"-plugin", 1},
      {"-qwindowgeometry", 1}, {"-geometry", 1},
      {"-qwindowtitle", 1},    {"-title", 1},
      {"-qwindowicon", 1},     {"-icon", 1},
      {"-session", 1},         {"-style", 1},
      {"-stylesheet", 1},      {"-qmljsdebugger", 1},
      {"-display", 1},         {"-name", 1},
      {"-visual", 1},          {"-reverse", 0},
      {"-widgetcount", 0},     {"-sync", 0},
      {"-nograb", 0},          {"-dograb", 0},
      {"-testability", 0},
  };
  static constexpr std::string_view kWithValue[] = {"-style=", "-stylesheet=", "-qmljsdebugger="};
  if (argument.starts_with("--")) argument.remove_prefix(1);
  for (const auto& [option, values] : kOptions) {
    if (argument == option) return values;
  }
  for (std::string_view option : kWithValue) {
    if (argument.starts_with(option)) return 0;
  }
  return -1;
}

void ShowOutsideWindows(const std::string& text, bool error) {
  std::fputs(text.c_str(), error ? stderr : stdout);
}

}  // namespace tamwick
