#include <fcntl.h>
#include <unistd.h>
#include <QApplication>
#include <QClipboard>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDesktopServices>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "components/application.h"
#include "components/qt/widgets.h"

namespace tamwick {
namespace {

// Qt answers a quit request by asking every window to close first, and drops the request when
// one stays open, as a modal form does by turning the close into its Cancel. The request is taken
// in before that, so the program ends all the same once the running handler returns. The same
// watch passes the system's locale changes on to OnSettingChange.
class QuitWatch : public QObject {
 public:
  explicit QuitWatch(TApplication& application) : application_(application) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != QCoreApplication::instance() || Application != &application_) return false;
    if (event->type() == QEvent::Quit) application_.QuitRequested();
    // Qt hands a locale change to every window as well; the application's own event is enough.
    if (event->type() == QEvent::LocaleChange && application_.OnSettingChange)
      tamwick::HandleEvent(application_.OnSettingChange);
    return false;
  }

 private:
  TApplication& application_;
};

class QtApplication : public native::Application {
 public:
  explicit QtApplication(TApplication& application) : application_(application) {}

  // Makes the QApplication unless one exists, names the program and stops Qt from ending the
  // program when its last window closes: only the main form does that.
  void Initialize(int* argc, char** argv, std::vector<std::string>& arguments) override {
    // Qt keeps the references: they must outlive the application.
    if (argc == nullptr) {
      argc = &argc_;
      argv = argv_;
    }
    if (QApplication::instance() == nullptr) ownApp_ = std::make_unique<QApplication>(*argc, argv);
    if (argv != argv_) {
      arguments.clear();
      for (int i = 1; i < *argc; ++i) arguments.emplace_back(argv[i]);
    }
    QApplication::setApplicationName(qt::Text(application_.Title()));
    QApplication::setQuitOnLastWindowClosed(false);
    if (quitWatch_ == nullptr) {
      quitWatch_ = std::make_unique<QuitWatch>(application_);
      QCoreApplication::instance()->installEventFilter(quitWatch_.get());
    }
  }

  void SetIdentity(const std::string& iconResource, const std::string& desktopEntry) override {
    QApplication::setWindowIcon(QIcon(qt::Text(iconResource)));
    QGuiApplication::setDesktopFileName(qt::Text(desktopEntry));
  }

  void Post(std::function<void()> handler) override {
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [handler = std::move(handler)] { tamwick::HandleEvent(handler); });
  }

  bool OpenInFileManager(const std::string& folder) override {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(qt::Text(folder)));
  }

  bool OpenDocument(const std::string& file, std::string& problem) override {
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(qt::Text(file)))) return true;
    problem = "the desktop could not start a program for it";
    return false;
  }

  // The desktop portal's chooser, the one that sandboxed and plain programs alike are offered.
  bool OpenWith(const std::string& file, std::string& problem) override {
    QDBusInterface portal(QStringLiteral("org.freedesktop.portal.Desktop"),
                          QStringLiteral("/org/freedesktop/portal/desktop"),
                          QStringLiteral("org.freedesktop.portal.OpenURI"));
    if (!portal.isValid()) {
      problem = "this desktop offers no choice of programs (no desktop portal answers)";
      return false;
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      problem = std::strerror(errno);
      return false;
    }
    const QDBusUnixFileDescriptor descriptor(fd);
    ::close(fd);
    const QVariantMap options{{QStringLiteral("ask"), true}};
    const QDBusMessage reply = portal.call(QStringLiteral("OpenFile"), QString(),
                                           QVariant::fromValue(descriptor), options);
    if (reply.type() != QDBusMessage::ErrorMessage) return true;
    problem = "the desktop portal refused: " + reply.errorMessage().toStdString();
    return false;
  }

  void SetClipboardText(const std::string& text) override {
    QGuiApplication::clipboard()->setText(qt::Text(text));
  }
  std::string ClipboardText() const override {
    return QGuiApplication::clipboard()->text().toStdString();
  }

  void Adopt(TForm&) override {}
  void RunLoop() override { QApplication::exec(); }
  void ProcessMessages() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }
  void EndLoop() override { QCoreApplication::quit(); }

  void MessageBox(const std::string& text, const std::string& caption, int flags) override {
    static constexpr std::pair<int, QMessageBox::Icon> kIcons[] = {
        {MB_ICONERROR, QMessageBox::Critical},
        {MB_ICONWARNING, QMessageBox::Warning},
        {MB_ICONINFORMATION, QMessageBox::Information},
    };
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    for (const auto& [flag, qtIcon] : kIcons)
      if ((flags & 0xF0) == flag) icon = qtIcon;

    QMessageBox box(icon, qt::Text(caption), qt::Text(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
  }

 private:
  TApplication& application_;
  int argc_ = 1;
  char programName_[8] = "tamwick";
  char* argv_[2] = {programName_, nullptr};
  std::unique_ptr<QApplication> ownApp_;  // only when Initialize had to make it
  std::unique_ptr<QuitWatch> quitWatch_;
};

}  // namespace

std::unique_ptr<native::Application> native::MakeApplication(TApplication& application) {
  return std::make_unique<QtApplication>(application);
}

const char* const kWindowSystemOptionsHelp =
    "Qt's own options (-platform, -style, ...) work as in every Qt program.\n";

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
