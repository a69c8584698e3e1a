// The desktop program as a desktop hands it archives: on its command line (as "Open with" does),
// dropped on its window, into a folder the user picks; and what it offers afterwards.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/browser_form.h"
#include "app/gui_extract_host.h"
#include "app/launch.h"
#include "app/tamwick_main.h"
#include "components/application.h"
#include "components/qt/widget.h"
#include "dialogs/progress.h"
#include "sysutils/batch_turn.h"
#include "tests/app/modal_script.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace fs = std::filesystem;

namespace tamwick::testing {

using qt::WidgetOf;
namespace {

// Takes the file manager's part: notes the folders the program asks it to show.
class FileManager : public QObject {
  Q_OBJECT

 public:
  FileManager() { QDesktopServices::setUrlHandler("file", this, "Show"); }
  ~FileManager() override { QDesktopServices::unsetUrlHandler("file"); }
  std::vector<std::string> shown;

 public slots:
  void Show(const QUrl& url) { shown.push_back(url.toLocalFile().toStdString()); }
};

// Drops `files` on `form`, as a file manager does.
void Drop(QWidget& form, const std::vector<std::string>& files) {
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& file : files) urls << QUrl::fromLocalFile(QString::fromStdString(file));
  data.setUrls(urls);
  const QPointF at(form.width() / 2.0, form.height() / 2.0);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&form, &enter);
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&form, &drop);
}

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    application.Initialize();
    application.CreateForm(TamwickMainForm);
    application.CreateForm(ProgressForm);
    form = TamwickMainForm;
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(WidgetOf(form)));
  }
  void TearDown() override {
    TamwickMainForm = nullptr;
    ProgressForm = nullptr;
  }
  void Write(const std::string& tag) { WriteFile(dir / (tag + ".rwd"), BuildArchive(Simple(tag))); }
  std::string ArchiveLine(const std::string& tag, const std::string& into) const {
    return "Extracting " + (dir / (tag + ".rwd")) + " to " + into;
  }

  TApplication application;
  TTamwickMainForm* form = nullptr;
  TempDir dir;
  ModalScript script;
};

// What "Open with" and a drop hand over runs as one batch, in the order given; a file that is no
// archive gets the bad archive's box and the batch goes on.
TEST_F(DesktopTest, ArchivesFromOutsideRunTheBatchInOrder) {
  Write("A");
  Write("B");
  WriteFile(dir / "notes.txt", "not an archive");
  form->ExtractFiles({dir / "A.rwd", dir / "notes.txt", dir / "B.rwd"});
  EXPECT_EQ(LogOf(*form), (Lines{ArchiveLine("A", dir / "A/"),
                                 "Extracting " + (dir / "notes.txt") + " to " + (dir / "notes/"),
                                 "Not extracted: not a TGCK archive.", ArchiveLine("B", dir / "B/"),
                                 "Done extracting files"}));
  ASSERT_EQ(script.boxes.size(), 1u);
  EXPECT_EQ(script.boxes[0].text, kBadArchiveText);
  EXPECT_EQ(TreeOf(dir / "A"), SimpleTree("A"));
  EXPECT_EQ(TreeOf(dir / "B"), SimpleTree("B"));
}

TEST_F(DesktopTest, DroppedArchivesRunTheBatchAndADropDuringItIsIgnored) {
  Write("A");
  Write("B");
  Write("Late");
  auto host = std::make_unique<GuiExtractHost>(*form->Memo1);
  // Every file takes a frame, so messages (and the drop below) arrive after each one.
  host->SetClock([t = std::chrono::steady_clock::now()]() mutable {
    return t += std::chrono::milliseconds(20);
  });
  form->SetExtractHost(std::move(host));
  bool dropped = false;
  QTimer::singleShot(0, WidgetOf(form), [&] {
    Drop(*WidgetOf(form), {dir / "A.rwd", dir / "B.rwd"});
  });
  // The second drop comes while the first batch runs.
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (!dropped && ProgressForm->Visible()) {
      dropped = true;
      Drop(*WidgetOf(form), {dir / "Late.rwd"});
    }
  });
  watcher.start(0);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !LogOf(*form).empty() && LogOf(*form).back() == "Done extracting files"; },
      10000));
  watcher.stop();
  EXPECT_TRUE(dropped);
  EXPECT_EQ(LogOf(*form), (Lines{ArchiveLine("A", dir / "A/"), ArchiveLine("B", dir / "B/"),
                                 "Done extracting files"}));
  EXPECT_EQ(TreeOf(dir / "B"), SimpleTree("B"));
  EXPECT_FALSE(fs::exists(dir / "Late"));
}

// Extract to... asks for the archives, then for a folder, and puts each archive into a folder of
// its own there; Open folder then shows that folder. Both dialogs remember where they were.
TEST_F(DesktopTest, ExtractToUnpacksEachArchiveIntoItsOwnFolderInThePickedOne) {
  Write("A");
  Write("B");
  fs::create_directories(dir / "picked");
  FileManager fileManager;
  EXPECT_FALSE(form->OpenFolder->Enabled());

  script.fileDialogs = {ChooseFiles(dir.str(), {"A.rwd", "B.rwd"}), ChooseFolder(dir / "picked")};
  Click(WidgetOf(form->ExtractTo));
  EXPECT_TRUE(script.fileDialogs.empty());
  EXPECT_EQ(LogOf(*form), (Lines{ArchiveLine("A", dir / "picked/A/"),
                                 ArchiveLine("B", dir / "picked/B/"), "Done extracting files"}));
  EXPECT_EQ(TreeOf(dir / "picked/A"), SimpleTree("A"));
  EXPECT_EQ(TreeOf(dir / "picked/B"), SimpleTree("B"));
  EXPECT_FALSE(fs::exists(dir / "A"));

  ASSERT_TRUE(form->OpenFolder->Enabled());
  Click(WidgetOf(form->OpenFolder));
  EXPECT_EQ(fileManager.shown, (std::vector<std::string>{dir / "picked"}));

  // The folder dialog opens where the last one was left; cancelling it runs nothing.
  script.fileDialogs = {ChooseFiles(dir.str(), {"A.rwd"}), [&](QFileDialog* dialog) {
                          EXPECT_EQ(dialog->directory().absolutePath().toStdString(),
                                    dir / "picked");
                          dialog->reject();
                        }};
  Click(WidgetOf(form->ExtractTo));
  EXPECT_TRUE(script.fileDialogs.empty());
  EXPECT_EQ(LogOf(*form).back(), "Done extracting files");

  // After Extract, Open folder shows the last archive's own folder.
  form->ExtractFiles({dir / "A.rwd", dir / "B.rwd"});
  Click(WidgetOf(form->OpenFolder));
  EXPECT_EQ(fileManager.shown.back(), dir / "B/");
}

// Without a program to show folders with (none on the PATH), Open folder says so in the log.
TEST_F(DesktopTest, OpenFolderWithoutAFileManagerSaysSoInTheLog) {
  Write("A");
  form->ExtractFiles({dir / "A.rwd"});
  ASSERT_TRUE(form->OpenFolder->Enabled());
  const std::string path = qEnvironmentVariable("PATH").toStdString();
  const std::string desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toStdString();
  testing::TempDir empty;
  qputenv("PATH", QByteArray::fromStdString(empty.str()));
  qunsetenv("XDG_CURRENT_DESKTOP");
  Click(WidgetOf(form->OpenFolder));
  qputenv("PATH", QByteArray::fromStdString(path));
  if (!desktop.empty()) qputenv("XDG_CURRENT_DESKTOP", QByteArray::fromStdString(desktop));
  EXPECT_EQ(LogOf(*form).back(),
            "Cannot open " + (dir / "A/") + ": no file manager could be started");
}

// --extract-to asks for the folder first, opening beside the first archive, and puts each archive
// into a folder of its own there; without archives it asks for them first, as Extract to... does.
TEST_F(DesktopTest, ExtractToFromTheCommandLineAsksForTheFolderFirst) {
  Write("A");
  Write("B");
  fs::create_directories(dir / "picked");
  script.fileDialogs = {[&](QFileDialog* dialog) {
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), dir.str());
    ChooseFolder(dir / "picked")(dialog);
  }};
  Start(*form, LaunchOf({kExtractToOption, dir / "A.rwd", dir / "B.rwd"}));
  EXPECT_TRUE(script.fileDialogs.empty());
  EXPECT_EQ(LogOf(*form), (Lines{ArchiveLine("A", dir / "picked/A/"),
                                 ArchiveLine("B", dir / "picked/B/"), "Done extracting files"}));
  EXPECT_EQ(TreeOf(dir / "picked/A"), SimpleTree("A"));
  EXPECT_EQ(TreeOf(dir / "picked/B"), SimpleTree("B"));

  fs::create_directories(dir / "other");
  script.fileDialogs = {ChooseFiles(dir.str(), {"B.rwd"}), ChooseFolder(dir / "other")};
  Start(*form, LaunchOf({kExtractToOption}));
  EXPECT_TRUE(script.fileDialogs.empty());
  EXPECT_EQ(TreeOf(dir / "other/B"), SimpleTree("B"));

  // Cancelling the folder dialog runs nothing.
  script.fileDialogs = {Cancel()};
  Start(*form, LaunchOf({kExtractToOption, dir / "A.rwd"}));
  EXPECT_TRUE(script.fileDialogs.empty());
  EXPECT_FALSE(fs::exists(dir / "other/A"));
  EXPECT_FALSE(fs::exists(dir / "A"));
}

// The groups of a desktop-entry-like file: [group] -> key -> value.
std::map<std::string, std::map<std::string, std::string>> GroupsOf(const std::string& file) {
  std::map<std::string, std::map<std::string, std::string>> groups;
  std::ifstream in(file);
  std::string line, group;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      group = line.substr(1, line.find(']') - 1);
    } else if (const auto equals = line.find('='); equals != std::string::npos) {
      groups[group][line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return groups;
}

// Every verb of the desktop entry and the file managers' menus, its command line run as the file
// manager runs it on two selected archives: with %F the selected files, the rest as written. A
// new verb is one row here.
TEST_F(DesktopTest, TheFileManagersMenusRunTheirVerbs) {
  enum class Verb { kExtract, kExtractTo, kBrowse };
  const struct {
    std::string file, group;
    Verb verb;
  } menus[] = {
      // Opening an archive from the desktop browses it; the actions unpack.
      {"org.example.Tamwick.desktop", "Desktop Entry", Verb::kBrowse},
      {"org.example.Tamwick.desktop", "Desktop Action Extract", Verb::kExtract},
      {"org.example.Tamwick.desktop", "Desktop Action ExtractTo", Verb::kExtractTo},
      {"org.example.Tamwick.servicemenu.desktop", "Desktop Action Extract", Verb::kExtract},
      {"org.example.Tamwick.servicemenu.desktop", "Desktop Action ExtractTo", Verb::kExtractTo},
      {"org.example.Tamwick.servicemenu.desktop", "Desktop Action Browse", Verb::kBrowse},
      {"org.example.Tamwick.extract.nemo_action", "Nemo Action", Verb::kExtract},
      {"org.example.Tamwick.extract-to.nemo_action", "Nemo Action", Verb::kExtractTo},
      {"org.example.Tamwick.browse.nemo_action", "Nemo Action", Verb::kBrowse},
  };
  int n = 0;
  for (const auto& menu : menus) {
    SCOPED_TRACE(menu.file + " [" + menu.group + "]");
    const fs::path here = dir.path() / std::to_string(++n);
    fs::create_directories(here / "picked");
    WriteFile(here / "A.rwd", BuildArchive(Simple("A")));
    WriteFile(here / "B.rwd", BuildArchive(Simple("B")));

    const std::string exec =
        GroupsOf(std::string(TAMWICK_PACKAGING_DIR "/") + menu.file)[menu.group]["Exec"];
    std::istringstream words(exec);
    std::string program, word;
    words >> program;
    EXPECT_EQ(program, "tamwick");
    std::vector<std::string> arguments;
    while (words >> word) {
      if (word == "%F") {
        arguments.push_back(here / "A.rwd");
        arguments.push_back(here / "B.rwd");
      } else {
        arguments.push_back(word);
      }
    }
    const fs::path into = menu.verb == Verb::kExtractTo ? here / "picked" : here;
    if (menu.verb == Verb::kExtractTo) script.fileDialogs = {ChooseFolder(into)};
    Start(*form, LaunchOf(arguments));
    EXPECT_TRUE(script.fileDialogs.empty());
    if (menu.verb == Verb::kBrowse) {
      // A browser on each archive, and nothing unpacked.
      std::vector<std::string> browsed;
      for (const TBrowserForm* browser : form->Browsers()) {
        browsed.push_back(browser->ArchivePath());
        EXPECT_TRUE(browser->Visible());
      }
      EXPECT_EQ(browsed, (std::vector<std::string>{here / "A.rwd", here / "B.rwd"}));
      for (TBrowserForm* browser : form->Browsers()) browser->Close();
      EXPECT_TRUE(QTest::qWaitFor([&] { return form->Browsers().empty(); }));
      EXPECT_FALSE(fs::exists(here / "A"));
      continue;
    }
    EXPECT_EQ(TreeOf(into / "A"), SimpleTree("A"));
    EXPECT_EQ(TreeOf(into / "B"), SimpleTree("B"));
    EXPECT_EQ(fs::exists(here / "A"), menu.verb == Verb::kExtract);
  }
}

TEST_F(DesktopTest, TheProgressWindowBelongsToTheMainWindow) {
  Write("A");
  QWindow* parent = nullptr;
  auto host = std::make_unique<GuiExtractHost>(*form->Memo1);
  form->SetExtractHost(std::move(host));
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (ProgressForm->Visible()) parent = WidgetOf(ProgressForm)->windowHandle()->transientParent();
  });
  watcher.start(0);
  form->ExtractFiles({dir / "A.rwd"});
  watcher.stop();
  if (parent == nullptr) parent = WidgetOf(ProgressForm)->windowHandle()->transientParent();
  EXPECT_EQ(parent, WidgetOf(form)->windowHandle());
}

TEST(DesktopLaunch, TellsTheVerbAndTheArchivesFromTheArguments) {
  const std::string here = fs::current_path().string();
  const struct {
    std::vector<std::string> args;
    bool extractTo;
    std::vector<std::string> archives;
    std::string refused;
    bool runsABatch;
    bool browses = false;
  } cases[] = {
      {{}, false, {}, "", false},
      {{"a.rwd"}, false, {here + "/a.rwd"}, "", true},
      {{"--extract-to"}, true, {}, "", true},
      {{"--extract-to", "a.rwd", "/b.rwd"}, true, {here + "/a.rwd", "/b.rwd"}, "", true},
      {{"a.rwd", "--extract-to"}, true, {here + "/a.rwd"}, "", true},
      {{"--", "--extract-to"}, false, {here + "/--extract-to"}, "", true},
      {{"--extract-to", "-x", "a.rwd"}, true, {}, "-x", false},
      {{"--browse", "a.rwd", "/b.rwd"}, false, {here + "/a.rwd", "/b.rwd"}, "", false, true},
      {{"--browse"}, false, {}, "", false, true},
      {{"--browse", "-x"}, false, {}, "-x", false, false},
      {{"--extract", "a.rwd"}, false, {here + "/a.rwd"}, "", true},
      {{"--browse", "--extract", "a.rwd"}, false, {here + "/a.rwd"}, "", true},
      {{"--extract", "--browse", "a.rwd"}, false, {here + "/a.rwd"}, "", false, true},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    const Launch launch = LaunchOf(c.args);
    EXPECT_EQ(launch.extractTo, c.extractTo);
    EXPECT_EQ(launch.archives, c.archives);
    EXPECT_EQ(launch.refused, c.refused);
    EXPECT_EQ(launch.RunsABatch(), c.runsABatch);
    EXPECT_EQ(launch.Browses(), c.browses);
  }
}

// The program itself: what a terminal and a file manager ask of it.
TEST(DesktopProgram, AnswersOnTheTerminalAndRunsTheArchivesItIsGiven) {
  struct Run {
    int status;  // -1: ended by a signal (Qt aborts without a display)
    std::string out, err;
  };
  TempDir dir;
  const auto run = [&](std::vector<std::string> args, bool display) {
    const std::string out = dir / "out.txt";
    const std::string err = dir / "err.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
      if (display)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      else
        ::unsetenv("QT_QPA_PLATFORM");
      std::freopen(out.c_str(), "w", stdout);
      std::freopen(err.c_str(), "w", stderr);
      std::vector<char*> argv{const_cast<char*>(TAMWICK_PROGRAM)};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(TAMWICK_PROGRAM, argv.data());
      ::_exit(98);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return Run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
  };
  // The program's own options need no display; Qt's are passed over with their values.
  const std::string version = "tamwick " TAMWICK_VERSION "\n(" TAMWICK_VERSION
                              " is this release; \"" +
                              std::string(kMainFormCaption) + "\" is the window's title";
  const std::string refusal = "tamwick: unknown option '--frobnicate'\nTry 'tamwick --help'.\n";
  const struct {
    std::vector<std::string> args;
    bool display;
    int status;
    std::string outStart, err;
  } cases[] = {
      {{"--help"}, false, 0, "Usage: tamwick [OPTION]... [ARCHIVE]...\n", ""},
      {{"--version"}, false, 0, version, ""},
      {{"--frobnicate"}, false, 2, "", refusal},
      {{"--frobnicate"}, true, 2, "", refusal},
      {{"-style", "--frobnicate", "--reverse", "a.rwd", "--frobnicate"}, false, 2, "", refusal},
      {{"a.rwd", "-V"}, false, 0, version, ""},
      {{"--extract-to", "a.rwd", "--frobnicate"}, false, 2, "", refusal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + (c.display ? " with a display" : " without a display"));
    const Run r = run(c.args, c.display);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out.substr(0, c.outStart.size()), c.outStart);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_NE(run({"--help"}, false).out.find("\n  --extract-to "), std::string::npos);
  EXPECT_NE(run({"--help"}, false).out.find("\n  --browse "), std::string::npos);

  // Archives on the command line are unpacked as soon as the window is up; Qt's own options
  // are taken by Qt.
  WriteFile(dir / "A.rwd", BuildArchive(Simple("A")));
  WriteFile(dir / "B.rwd", BuildArchive(Simple("B")));
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::execl(TAMWICK_PROGRAM, TAMWICK_PROGRAM, "-style", "Fusion", (dir / "A.rwd").c_str(),
            (dir / "B.rwd").c_str(), nullptr);
    ::_exit(98);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (TreeOf(dir / "B") != SimpleTree("B") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  EXPECT_EQ(TreeOf(dir / "A"), SimpleTree("A"));
  EXPECT_EQ(TreeOf(dir / "B"), SimpleTree("B"));
}

}  // namespace
// A second Tamwick given archives while the first one's batch waits at its question: its window
// is up at once, says that it waits, goes on answering, and runs its batch once the first one has
// ended. The first is the program itself, in a process of its own; this test is the second.
TEST_F(DesktopTest, ASecondWindowWaitsInSightForTheFirstOnesBatch) {
  TempDir runtime;
  const char* const outerRuntime = std::getenv("XDG_RUNTIME_DIR");
  const std::string outer = outerRuntime != nullptr ? outerRuntime : "";
  ::setenv("XDG_RUNTIME_DIR", runtime.str().c_str(), 1);
  Write("A");
  Write("B");
  fs::create_directories(dir / "A");
  WriteFile(dir / "A/first.txt", "mine");  // the first asks about it and waits there
  const pid_t first = ::fork();
  if (first == 0) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::execl(TAMWICK_PROGRAM, TAMWICK_PROGRAM, (dir / "A.rwd").c_str(), nullptr);
    ::_exit(98);
  }
  const auto turnIsFree = [] {
    bool free = false;
    std::thread([&free] { free = BatchTurn::Try().has_value(); }).join();
    return free;
  };
  const bool held = QTest::qWaitFor([&] { return !turnIsFree(); }, 20000);

  std::optional<TurnWait> second;
  if (held) second.emplace(*form, LaunchOf({dir / "B.rwd"}));
  EXPECT_TRUE(held) << "the first program never took the turn";
  EXPECT_EQ(LogOf(*form), (Lines{kWaitingForTurn}));
  EXPECT_TRUE(form->Visible());
  // The window goes on answering: what is posted to it runs, and its buttons take clicks.
  bool ran = false;
  Application->Post([&ran] { ran = true; });
  EXPECT_TRUE(QTest::qWaitFor([&ran] { return ran; }));
  EXPECT_FALSE(fs::exists(dir / "B")) << "ran before its turn";
  EXPECT_TRUE(second && second->Waiting());

  ::kill(first, SIGTERM);  // the first program ends, its question unanswered
  ::waitpid(first, nullptr, 0);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !LogOf(*form).empty() && LogOf(*form).back() == "Done extracting files"; },
      10000));
  EXPECT_EQ(LogOf(*form), (Lines{ArchiveLine("B", dir / "B/"), "Done extracting files"}));
  EXPECT_EQ(TreeOf(dir / "B"), SimpleTree("B"));
  EXPECT_EQ(ReadFile(dir / "A/first.txt"), "mine");
  second.reset();
  EXPECT_TRUE(turnIsFree()) << "given up with the batch";
  if (outer.empty())
    ::unsetenv("XDG_RUNTIME_DIR");
  else
    ::setenv("XDG_RUNTIME_DIR", outer.c_str(), 1);
}

}  // namespace tamwick::testing

#include "desktop_test.moc"
