#include "dialogs/overwrite_warning.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/extract/extractor.h"
#include "components/application.h"
#include "components/qt/widget.h"
#include "sysutils/datetime.h"
#include "sysutils/filesystem.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace tamwick {
namespace {

using qt::PaintedText;
using qt::WidgetOf;

using namespace std::chrono;
using namespace std::chrono_literals;
using testing::BuildArchive;
using TempFolder = testing::TempDir;
using testing::U16;
using testing::WriteFile;

// Sets the last-write time of `path`, given in UTC.
void SetLastWrite(const std::string& path, sys_seconds utc) {
  const timespec times[2] = {{0, UTIME_OMIT}, {utc.time_since_epoch().count(), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The mouse and the keyboard as the window system delivers them to a window: a window that a
// modal one blocks receives nothing.
QPoint CentreInWindow(const QWidget* control) {
  return control->mapTo(control->window(), control->rect().center());
}
void Click(const QWidget* control) {
  QTest::mouseClick(control->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    CentreInWindow(control));
}
void Key(const QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(window->windowHandle(), key, modifiers);
}

std::string FocusedName() {
  const QWidget* focused = QApplication::focusWidget();
  return focused != nullptr ? focused->objectName().toStdString() : "(none)";
}

// Whether the label's pixels are those of `text` drawn as plain characters in its font and colour:
// no character taken as markup or as an access key, nothing wrapped or shortened.
bool ShowsAsWritten(TLabel& label, const QString& text) {
  const QImage shown = WidgetOf(label)->grab().toImage();
  QImage expected(shown.size(), shown.format());
  expected.setDevicePixelRatio(shown.devicePixelRatio());
  expected.fill(WidgetOf(label)->palette().color(WidgetOf(label)->backgroundRole()));
  QPainter painter(&expected);
  painter.setFont(WidgetOf(label)->font());
  painter.setPen(WidgetOf(label)->palette().color(WidgetOf(label)->foregroundRole()));
  painter.drawText(WidgetOf(label)->rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextForceLeftToRight,
                   text);
  painter.end();
  return shown == expected;
}

// Counts how often a window is shown.
class ShowCounter : public QObject {
 public:
  explicit ShowCounter(QWidget& window) { window.installEventFilter(this); }
  int shown = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) ++shown;
    return false;
  }
};

// What a question ends with when the test's user left the dialog open.
constexpr int kLeftOpen = -1;

// Asks about `path` and, once the dialog is open and active, runs `user` inside its modal loop.
// A dialog that `user` leaves unanswered is ended with kLeftOpen, so that a fault fails the test
// instead of hanging it.
int Ask(TOverwriteWarningForm& form, const std::string& path, std::function<void()> user) {
  QTimer::singleShot(0, WidgetOf(form), [&form, user = std::move(user)] {
    EXPECT_TRUE(QTest::qWaitForWindowActive(WidgetOf(form)))
        << "the question did not become active";
    user();
    if (form.ModalResult() == mrNone) {
      ADD_FAILURE() << "the question was left open";
      form.SetModalResult(kLeftOpen);
    }
  });
  return form.AskOverwrite(path);
}

class OverwriteWarningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetRegionalSettings(DefaultRegionalSettings());
    WriteFile(existing, "old");
  }

  TempFolder dir;
  const std::string existing = dir / "a.bin";
  TOverwriteWarningForm form;
};

TEST_F(OverwriteWarningTest, EachButtonAnswersItsValueAndHidesTheDialog) {
  const struct {
    TButton* TOverwriteWarningForm::*button;
    int answer;
  } cases[] = {
      {&TOverwriteWarningForm::Yes, mrYes},       {&TOverwriteWarningForm::YesToAll, mrYesToAll},
      {&TOverwriteWarningForm::No, mrNo},         {&TOverwriteWarningForm::NoToAll, mrNoToAll},
      {&TOverwriteWarningForm::Cancel, mrCancel},
  };
  for (const auto& c : cases) {
    TButton* button = form.*c.button;
    SCOPED_TRACE(button->Caption());
    EXPECT_EQ(Ask(form, existing, [button] { Click(WidgetOf(button)); }), c.answer);
    EXPECT_FALSE(WidgetOf(form)->isVisible());
  }
}

TEST_F(OverwriteWarningTest, ShowsTheQuestionWithThePathAndTheLastWriteTime) {
  SetLastWrite(existing, sys_days{2004y / 10 / 20} + 13h + 7min + 43s);
  std::vector<std::string> seen;
  Ask(form, existing, [&] {
    for (const TLabel* label : {form.Label1, form.Filename, form.Filedatetime, form.Label2})
      seen.push_back(label->Caption());
    seen.push_back(form.Caption());
    Click(WidgetOf(form.Yes));
  });
  const std::string time = DateTimeText(*LocalTimeOf(*ReadFileLastWrite(existing).written));
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "This file already exists in the target folder.", existing, time,
                      "Do you want to replace the existing file?", "Overwrite Warning"}));
}

TEST_F(OverwriteWarningTest, EscapeIsIgnoredAndEnterPressesTheFirstButton) {
  std::string focused;
  bool focusShown = false;
  const int answer = Ask(form, existing, [&] {
    focused = FocusedName();
    // Styles draw the focus frame only once the window counts as driven by the keyboard; the
    // button Enter will press shows it from the start.
    focusShown = WidgetOf(form)->testAttribute(Qt::WA_KeyboardFocusChange);
    Key(WidgetOf(form), Qt::Key_Escape);
    EXPECT_EQ(form.ModalResult(), mrNone) << "Escape ended the question";
    Key(WidgetOf(form), Qt::Key_Return);
  });
  EXPECT_EQ(focused, "Yes");
  EXPECT_TRUE(focusShown);
  EXPECT_EQ(answer, mrYes);
}

TEST_F(OverwriteWarningTest, KeysMoveTheFocusThroughTheButtonsAndWrapAround) {
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* focused;
  } steps[] = {
      {Qt::Key_Left, Qt::NoModifier, "Cancel"},         {Qt::Key_Down, Qt::NoModifier, "Yes"},
      {Qt::Key_Up, Qt::NoModifier, "Cancel"},           {Qt::Key_Right, Qt::NoModifier, "Yes"},
      {Qt::Key_Backtab, Qt::ShiftModifier, "Cancel"},   {Qt::Key_Tab, Qt::NoModifier, "Yes"},
      {Qt::Key_Tab, Qt::NoModifier, "YesToAll"},        {Qt::Key_Right, Qt::NoModifier, "No"},
      {Qt::Key_Down, Qt::NoModifier, "NoToAll"},        {Qt::Key_Tab, Qt::NoModifier, "Cancel"},
      {Qt::Key_Up, Qt::NoModifier, "NoToAll"},          {Qt::Key_Left, Qt::NoModifier, "No"},
      {Qt::Key_Backtab, Qt::ShiftModifier, "YesToAll"}, {Qt::Key_Right, Qt::NoModifier, "No"},
      {Qt::Key_Right, Qt::NoModifier, "NoToAll"},
  };
  std::vector<std::string> expected, seen;
  const int answer = Ask(form, existing, [&] {
    for (const auto& step : steps) {
      Key(WidgetOf(form), step.key, step.modifiers);
      expected.push_back(step.focused);
      seen.push_back(FocusedName());
    }
    Key(WidgetOf(form), Qt::Key_Space);
  });
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(answer, mrNoToAll);
}

TEST_F(OverwriteWarningTest, TheNextQuestionStartsOnTheButtonLastUsed) {
  EXPECT_EQ(Ask(form, existing, [&] { Click(WidgetOf(form.No)); }), mrNo);
  EXPECT_EQ(Ask(form, existing, [&] { Key(WidgetOf(form), Qt::Key_Enter); }), mrNo);
  EXPECT_EQ(Ask(form, existing,
                [&] {
                  Key(WidgetOf(form), Qt::Key_Tab);
                  Key(WidgetOf(form), Qt::Key_Return);
                }),
            mrNoToAll);
  EXPECT_EQ(Ask(form, existing, [&] { Key(WidgetOf(form), Qt::Key_Space); }), mrNoToAll);
}

TEST_F(OverwriteWarningTest, TheTitleBarCloseButtonAnswersCancel) {
  const int answer = Ask(form, existing, [&] { WidgetOf(form)->windowHandle()->close(); });
  EXPECT_EQ(answer, mrCancel);
  EXPECT_FALSE(WidgetOf(form)->isVisible());
}

// A request to end the application may be for good, so this test has an application object of
// its own.
TEST_F(OverwriteWarningTest, ARequestToEndTheApplicationAnswersCancel) {
  TApplication* const shared = Application;
  int answer = kLeftOpen;
  {
    TApplication ending;
    ending.Initialize();
    QTimer::singleShot(0, [&] {
      QTimer::singleShot(0, WidgetOf(form), [&] {
        EXPECT_TRUE(QTest::qWaitForWindowActive(WidgetOf(form)));
        QCoreApplication::quit();
        if (form.ModalResult() == mrNone) form.SetModalResult(kLeftOpen);
      });
      answer = form.AskOverwrite(existing);
      QCoreApplication::exit();
    });
    QApplication::exec();
  }
  Application = shared;
  EXPECT_EQ(answer, mrCancel);
}

// A window of the program that stays up while the question is asked, like the progress window
// with its Stop button.
class OtherWindow : public TForm {
 public:
  OtherWindow() : TForm(kForm, kControls), Stop(Control<TButton>("Stop")) {
    Stop->OnClick = [this](TObject*) { ++clicks; };
  }
  TButton* Stop;
  int clicks = 0;

 private:
  static constexpr TFormLayout kForm{
      .Caption = "Other", .Left = 20, .Top = 20, .Width = 200, .Height = 100};
  static constexpr TControlRow kControls[] = {
      {.Name = "Stop",
       .Kind = Make<TButton>,
       .Left = 10,
       .Top = 10,
       .Width = 75,
       .Height = 25,
       .Caption = "Stop",
       .TabOrder = 0},
  };
};

TEST_F(OverwriteWarningTest, OtherWindowsTakeNoInputWhileTheQuestionIsOpen) {
  OtherWindow other;
  other.Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(WidgetOf(other)));

  Ask(form, existing, [&] {
    Click(WidgetOf(other.Stop));
    Key(WidgetOf(other), Qt::Key_Space);
    Click(WidgetOf(form.Yes));
  });
  EXPECT_EQ(other.clicks, 0);

  EXPECT_TRUE(QTest::qWaitForWindowActive(WidgetOf(other)))
      << "the window active before was not again";
  Click(WidgetOf(other.Stop));
  EXPECT_EQ(other.clicks, 1);
}

// A path too long for the window is drawn on one line, literally, shortened in its middle to the
// label, which reaches from its place to the buttons' right edge.
TEST_F(OverwriteWarningTest, ALongPathIsDrawnLiterallyOnOneLineShortenedToTheWindow) {
  const std::string folder = dir / ("R&D <b>maps " + std::string(150, 'x'));
  std::filesystem::create_directory(folder);
  const std::string path = folder + "/a&&b.bin";
  WriteFile(path, "old");

  QString painted;
  bool asPainted = false;
  int textWidth = 0;
  QRect geometry;
  Ask(form, path, [&] {
    TLabel* label = form.Filename;
    painted = PaintedText(*label);
    asPainted = ShowsAsWritten(*label, painted);
    textWidth = WidgetOf(label)->fontMetrics().horizontalAdvance(painted);
    geometry = WidgetOf(label)->geometry();
    Click(WidgetOf(form.Cancel));
  });
  EXPECT_TRUE(painted.startsWith(QString::fromStdString(folder.substr(0, 20))))
      << painted.toStdString();
  EXPECT_TRUE(painted.endsWith(QStringLiteral("\u2026/a&&b.bin"))) << painted.toStdString();
  EXPECT_TRUE(asPainted);
  EXPECT_LE(textWidth, geometry.width());
  const TRect designed = form.Scaled(TRect{72, 40, 372, 13});
  EXPECT_EQ(geometry.topLeft(), QPoint(designed.Left, designed.Top));
  EXPECT_EQ(geometry.right() + 1, designed.Right()) << "to the buttons' right edge";
}

// Where the caller has no time for the file, its place says so, whole and inside the window.
TEST_F(OverwriteWarningTest, AnUnknownTimeIsShownWholeInItsPlace) {
  bool asWritten = false;
  QRect geometry;
  QTimer::singleShot(0, WidgetOf(form), [&] {
    EXPECT_TRUE(QTest::qWaitForWindowActive(WidgetOf(form)));
    asWritten = ShowsAsWritten(*form.Filedatetime, QString::fromUtf8(kTimeUnknown));
    geometry = WidgetOf(form.Filedatetime)->geometry();
    Click(WidgetOf(form.No));
  });
  EXPECT_EQ(form.AskOverwrite(existing, std::nullopt), mrNo);
  EXPECT_EQ(form.Filedatetime->Caption(), "(time unknown)");
  EXPECT_TRUE(asWritten);
  EXPECT_EQ(geometry.topLeft(), QPoint(72, 64));
  EXPECT_TRUE(WidgetOf(form)->rect().contains(geometry)) << geometry.right();
}

// A right-to-left override could make "exe.txt" of "\u202Etxt.exe" read as another file, and a
// line break or a line separator could push the real name out of sight: all are shown as escapes.
TEST_F(OverwriteWarningTest, ControlsAndDirectionOverridesInThePathAreShownEscaped) {
  const std::string path = dir / "report\u202Etxt.exe\nsecond line\u2028third";
  WriteFile(path, "old");
  std::string shown;
  Ask(form, path, [&] {
    shown = form.Filename->Caption();
    Click(WidgetOf(form.No));
  });
  EXPECT_EQ(shown, dir / "report\\u202Etxt.exe\\x0Asecond line\\u2028third");
}

TEST_F(OverwriteWarningTest, OpensAtItsPlaceAndKeepsWhereTheUserPutIt) {
  QPoint first, second;
  QSize size;
  QRect area;
  int outerWidth = 0;
  Ask(form, existing, [&] {
    first = WidgetOf(form)->pos();
    area = WidgetOf(form)->screen()->availableGeometry();
    outerWidth = WidgetOf(form)->frameGeometry().width();
    WidgetOf(form)->move(100, 300);
    WidgetOf(form)->resize(600, 250);
    Click(WidgetOf(form.Yes));
  });
  Ask(form, existing, [&] {
    second = WidgetOf(form)->pos();
    size = WidgetOf(form)->size();
    Click(WidgetOf(form.Yes));
  });
  // At its place, moved left only as far as it takes to be wholly on the (narrow) test screen.
  EXPECT_EQ(first, QPoint(std::min(346, area.x() + area.width() - outerWidth), 238));
  EXPECT_EQ(second, QPoint(100, 300));
  EXPECT_EQ(size, QSize(600, 250));
}

// Central European time with its daylight-saving rules, written out so that no time zone database
// is needed.
class CentralEuropeanTimeTest : public OverwriteWarningTest {
 protected:
  void SetUp() override {
    OverwriteWarningTest::SetUp();
    if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
  }
  void TearDown() override {
    if (savedTz_)
      ::setenv("TZ", savedTz_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
    SetRegionalSettings(DefaultRegionalSettings());
  }

  // The date-time text the question shows for a file last written at `utc`.
  std::string ShownFor(sys_seconds utc) {
    SetLastWrite(existing, utc);
    std::string shown;
    Ask(form, existing, [&] {
      shown = form.Filedatetime->Caption();
      Click(WidgetOf(form.No));
    });
    return shown;
  }

  std::optional<std::string> savedTz_;
};

TEST_F(CentralEuropeanTimeTest, TheTimeIsLocalWithTheOffsetOfTheFilesOwnDate) {
  // One file in summer time and one in winter time: whatever the season of the test run, one of
  // them differs from the offset in force now.
  const sys_days october = 2004y / 10 / 20;
  const sys_days january = 2004y / 1 / 15;
  const struct {
    sys_seconds utc;
    const char* shown;
  } cases[] = {
      {october + 13h + 7min + 43s, "10/20/04 3:07:42 pm"},
      {january + 13h + 7min + 43s, "1/15/04 2:07:42 pm"},
      {october - 2h, "10/20/04"},
      {january - 1h + 1s, "1/15/04"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShownFor(c.utc), c.shown);
}

TEST_F(CentralEuropeanTimeTest, EachQuestionUsesTheRegionalSettingsInForce) {
  const sys_seconds written = sys_days{2004y / 10 / 20} + 7h + 5min + 2s;
  RegionalSettings settings = DefaultRegionalSettings();
  settings.shortDatePattern = "dd/mm/yyyy";
  settings.dateSeparator = '.';
  settings.twentyFourHour = true;
  settings.hourLeadingZero = true;
  SetRegionalSettings(settings);
  EXPECT_EQ(ShownFor(written), "20.10.2004 09:05:02");

  // The process's own settings are the fixed defaults; a change announced by Qt brings them back.
  QEvent changed(QEvent::LocaleChange);
  QCoreApplication::sendEvent(qApp, &changed);
  EXPECT_EQ(ShownFor(written), "10/20/04 9:05:02 am");
}

// The file is replaced by something else between the extractor's existence test and the
// question.
class ChangedUnderTheQuestionTest : public OverwriteWarningTest {
 protected:
  // Asks the real dialog, after `beforeAsking` has changed what lies at the path.
  class DialogHost : public ExtractHost {
   public:
    DialogHost(TOverwriteWarningForm& form, std::function<void(const std::string&)> beforeAsking)
        : form_(form), beforeAsking_(std::move(beforeAsking)) {}
    void BeginArchive(const std::string&) override {}
    void BadArchive(BadArchiveKind, const std::string&, const std::string&) override {}
    void SetRange(std::int32_t, std::uint64_t) override {}
    void EntryStarted(const EntryInHand&) override {}
    // These cases never show the question: its answer is Yes (write the file anew) or nothing.
    OverwriteAnswer AskOverwrite(const std::string& path, std::optional<FileTime>) override {
      beforeAsking_(path);
      return form_.AskOverwrite(path) == mrYes ? OverwriteAnswer::kYes : OverwriteAnswer::kCancel;
    }
    void Failure(const ExtractFailure& failure) override { failures.push_back(failure.LogLine()); }
    bool EntryDone() override { return false; }
    bool Pulse() override { return false; }
    void EndArchive() override {}

    std::vector<std::string> failures;

   private:
    TOverwriteWarningForm& form_;
    std::function<void(const std::string&)> beforeAsking_;
  };
};

TEST_F(ChangedUnderTheQuestionTest, NoQuestionIsAskedAndNoErrorEscapes) {
  const std::string archive = dir / "x.rwd";
  testing::ArchivePlan layout;
  layout.entries = {{U16("a.txt"), "fresh"}};
  WriteFile(archive, BuildArchive(layout));
  const std::string target = dir / "x/";
  const std::string path = target + "a.txt";

  const struct {
    const char* what;
    std::function<void(const std::string&)> change;
    std::vector<std::string> failures;
    std::optional<std::string> content;  // empty: a folder is left there
  } cases[] = {
      {"the file has gone", [](const std::string& p) { std::filesystem::remove(p); }, {}, "fresh"},
      {"a folder took its place",
       [](const std::string& p) {
         std::filesystem::remove(p);
         std::filesystem::create_directory(p);
       },
       {"Not written: " + path + ": Is a directory"},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(target);
    std::filesystem::create_directory(target);
    WriteFile(path, "old");

    ShowCounter shows(*WidgetOf(form));
    // Should the question open after all, it is answered, so that the test fails and goes on.
    QTimer::singleShot(0, WidgetOf(form), [this] {
      if (WidgetOf(form)->isVisible()) form.SetModalResult(kLeftOpen);
    });
    DialogHost host(form, c.change);
    EXPECT_NO_THROW(ExtractArchive(archive, target, host));

    EXPECT_EQ(shows.shown, 0);
    EXPECT_EQ(host.failures, c.failures);
    if (c.content)
      EXPECT_EQ(testing::ReadFile(path), *c.content);
    else
      EXPECT_TRUE(std::filesystem::is_directory(path));
  }
}

}  // namespace
}  // namespace tamwick
