// The form layer's behaviour on whichever backend is built: layout, the keyboard rules of modal
// and modeless forms, labels, the memo and the exception box, driven through tests/components/
// driver.h.
#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "components/application.h"
#include "components/controls.h"
#include "components/form.h"
#include "components/gauge.h"
#include "tests/components/driver.h"
#include "tests/components/layouts.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tamwick {
namespace driver {
void PrintTo(const Bounds& b, std::ostream* out) {
  *out << b.left << "," << b.top << " " << b.width << "x" << b.height;
}
}  // namespace driver

namespace {

using driver::BoundsOf;
using driver::Key;
using driver::Press;
using testing::kMainControls;
using testing::kMainLayout;
using testing::kProgressControls;
using testing::kProgressLayout;
using testing::kQuestionControls;
using testing::kQuestionLayout;

TEST(WindowLayout, ClientSizeAndAnchorsHoldWhenTheWindowIsResized) {
  TForm form(kMainLayout, kMainControls);
  EXPECT_EQ(form.Caption(), "Main");
  EXPECT_EQ(form.ClientWidth(), 546);
  EXPECT_EQ(form.ClientHeight(), 448);

  struct Case {
    int width, height;
    driver::Bounds memo, exit, extract, panel, bar;
  };
  const Case cases[] = {
      {546,
       448,
       {16, 48, 514, 353},
       {455, 8, 75, 25},
       {16, 8, 75, 25},
       {16, 410, 337, 25},
       {2, 2, 333, 21}},
      {646,
       498,
       {16, 48, 614, 403},
       {555, 8, 75, 25},
       {16, 8, 75, 25},
       {16, 460, 437, 25},
       {2, 2, 433, 21}},
      {446,
       400,
       {16, 48, 414, 305},
       {355, 8, 75, 25},
       {16, 8, 75, 25},
       {16, 362, 237, 25},
       {2, 2, 233, 21}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    form.SetClientSize(c.width, c.height);
    EXPECT_EQ(form.ClientWidth(), c.width);
    EXPECT_EQ(BoundsOf(form, "Memo1"), c.memo);
    EXPECT_EQ(BoundsOf(form, "Exit"), c.exit);
    EXPECT_EQ(BoundsOf(form, "Extract"), c.extract);
    EXPECT_EQ(BoundsOf(form, "Panel1"), c.panel);
    EXPECT_EQ(BoundsOf(form, "Bar"), c.bar);
  }
}

TEST(WindowLayout, AMissingOrMistypedRowIsAnErrorAtOnce) {
  TForm form(kMainLayout, kMainControls);
  EXPECT_THROW(form.Control<TButton>("Nothing"), std::logic_error);
  EXPECT_THROW(form.Control<TButton>("Memo1"), std::logic_error);
  EXPECT_NE(form.Control<TMemo>("Memo1"), nullptr);
}

TEST(Label, ShowsAmpersandsAndGrowsWithItsText) {
  TForm form(kMainLayout, kMainControls);
  TLabel& label = *form.Control<TLabel>("Status");
  label.SetCaption("A & B");
  EXPECT_EQ(label.Caption(), "A & B");
  const int shortWidth = BoundsOf(form, "Status").width;
  label.SetCaption("A & B, and a good deal more text than before");
  EXPECT_GT(BoundsOf(form, "Status").width, 2 * shortWidth);
  EXPECT_EQ(BoundsOf(form, "Status").left, 100) << "grows to the right";
}

TEST(Memo, KeepsItsLinesOneEntryPerAdd) {
  TForm form(kMainLayout, kMainControls);
  TStrings& lines = form.Control<TMemo>("Memo1")->Lines();
  lines.Clear();
  for (const char* line : {"first", "",
                           "a line long enough to wrap at the memo's width "
                           "when word wrap is on, which changes nothing in the lines themselves"})
    lines.Add(line);
  ASSERT_EQ(lines.Count(), 3);
  EXPECT_EQ(lines[0], "first");
  EXPECT_EQ(lines[1], "");
  lines.Clear();
  EXPECT_EQ(lines.Count(), 0);
}

// Russian in a word-wrapped memo, shown and painted: the main window's help and a log line
// naming a long Cyrillic path, added line by line and as one text. Wine 8's text shaping reads
// before its glyphs when a run of Cyrillic begins with some letters ("заменить" after ", ", "зима"
// on a line of its own), and its edit control faults there; until a Wine that mends it is in use,
// the case is left out under Wine.
TEST(Memo, ShowsWrappedRussianTextWhole) {
#ifdef _WIN32
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr)
    GTEST_SKIP() << "Wine's edit control faults on Cyrillic runs that begin with some letters";
#endif
  const std::vector<std::string> text = {
      "Чтобы распаковать содержимое файла RWD, сделайте следующее:",
      "",
      "1) Нажмите кнопку «Распаковать».",
      "",
      "Программа распакует содержимое каждого выбранного файла RWD в подпапку с тем же именем, "
      "что и файл RWD. Например, при распаковке C:\\Games\\Kohan2\\Data.rwd программа "
      "распакует содержимое в C:\\Games\\Kohan2\\Data, сохраняя структуру папок, указанную "
      "в файле RWD.",
      "",
      "Если распаковываемый файл уже есть в целевой папке, программа спросит, заменить ли его. "
      "ЕСЛИ ВЫ ХОТИТЕ СОХРАНИТЬ КАКИЕ-ЛИБО ФАЙЛЫ В ЦЕЛЕВОЙ ПАПКЕ, СНАЧАЛА ПЕРЕНЕСИТЕ ИХ В ДРУГОЕ "
      "МЕСТО. Проще всего переименовать или скопировать целевую папку (в примере выше — Data).",
      "Распаковано: C:\\Игры\\Кохан\\Данные\\карты\\очень длинное имя папки с картами "
      "кампании\\первая глава\\вступление и описание первой миссии кампании.карта"};
  std::string whole;
  for (const std::string& line : text) whole += (whole.empty() ? "" : "\n") + line;
  TForm form(kMainLayout, kMainControls);
  TMemo& memo = *form.Control<TMemo>("Memo1");
  driver::ShowAndWait(form);
  TStrings& lines = memo.Lines();
  lines.Clear();
  for (const std::string& line : text) lines.Add(line);
  EXPECT_TRUE(driver::RunUntil([&] { return driver::ShownText(&memo) == whole; }));
  ASSERT_EQ(lines.Count(), static_cast<int>(text.size()));
  memo.SetText("");
  memo.AppendText(whole);
  EXPECT_TRUE(driver::RunUntil([&] { return driver::ShownText(&memo) == whole; }));
  EXPECT_EQ(memo.Lines()[text.size() - 1], text.back());
  form.Hide();
}

// Enter presses the focused button, else the default one; the memo does not take it.
TEST(ModelessKeys, EnterPressesTheFocusedButtonElseTheDefaultOne) {
  TForm form(kMainLayout, kMainControls);
  std::vector<std::string> clicks;
  for (const char* name : {"Extract", "Exit"})
    form.Control<TButton>(name)->OnClick = [&clicks, name](TObject*) { clicks.push_back(name); };
  driver::ShowAndWait(form);
  EXPECT_EQ(driver::Focused(form), "Memo1") << "the first in tab order";
  Press(Key::kEnter);
  Press(Key::kTab);
  EXPECT_EQ(driver::Focused(form), "Extract");
  Press(Key::kEnter);
  Press(Key::kTab, true);
  EXPECT_EQ(driver::Focused(form), "Memo1");
  Press(Key::kEscape);
  EXPECT_EQ(clicks, (std::vector<std::string>{"Exit", "Extract"}));
  form.Hide();
}

// The range rules hold in the gauge of a shown window, painted as it goes.
TEST(Gauge, ShowsTheWholePercentageDoneAndRefusesAMaximumBelowItsMinimum) {
  TForm form(kMainLayout, kMainControls);
  TCGauge& bar = *form.Control<TCGauge>("Bar");
  driver::ShowAndWait(form);
  bar.SetMinValue(0);
  bar.SetMaxValue(3);
  std::vector<int> shown;
  for (int entry = 1; entry <= 4; ++entry) {
    bar.SetProgress(bar.Progress() + 1);
    shown.push_back(bar.PercentDone());
  }
  EXPECT_EQ(shown, (std::vector<int>{33, 66, 100, 100})) << "never past the maximum";
  try {
    bar.SetMaxValue(-1);
    ADD_FAILURE() << "a negative maximum was taken";
  } catch (const EGaugeRangeError& e) {
    EXPECT_STREQ(e.what(), "Value must be between 1 and 2147483647");
  }
  EXPECT_EQ(std::pair(bar.MaxValue(), bar.Progress()), std::pair(3, 3)) << "left as it was";
  bar.SetMaxValue(0);
  EXPECT_EQ(bar.MaxValue(), 3) << "a maximum equal to the minimum is ignored";
  form.Hide();
}

// Screen readers read the gauge, drawn by the program itself, as a progress bar with the
// percentage it shows; a button by its caption.
TEST(Accessibility, TheGaugeAnswersAsAProgressBarWithThePercentageItShows) {
  TForm form(kProgressLayout, kProgressControls);
  driver::ShowAndWait(form);
  TCGauge& bar = *form.Control<TCGauge>("ProgressBar");
  bar.SetMaxValue(8);
  bar.SetProgress(3);
  const driver::Accessible gauge = driver::AccessibleOf(form, "ProgressBar");
  EXPECT_EQ(gauge.role, "progress bar");
  EXPECT_EQ(gauge.name, "Progress");
  EXPECT_EQ(gauge.value, "37%");
  // (Wine's stand-in for the system's button object calls every window a client area, so the
  // button's role is not asked here; Windows' own says "push button".)
  EXPECT_EQ(driver::AccessibleOf(form, "StopButton").name, "Stop");
  form.Hide();
}

class ModalKeys : public ::testing::Test {
 protected:
  // Shows the question and answers it with `keys` (after a click on `click`, when one is named).
  int Ask(std::vector<std::pair<Key, bool>> keys, const char* click = nullptr) {
    driver::WhenModal([this, keys, click](TForm& modal) {
      EXPECT_EQ(&modal, &form);
      focusedFirst = driver::Focused(modal);
      if (click != nullptr) driver::Click(modal.Control<TButton>(click));
      // The form stays on the screen until its wait has ended; an answer given is final.
      for (const auto& [key, shift] : keys) {
        if (modal.ModalResult() != mrNone) break;
        Press(key, shift);
      }
      if (modal.ModalResult() == mrNone) modal.Close();
    });
    return form.ShowModal();
  }

  TForm form{kQuestionLayout, kQuestionControls};
  std::string focusedFirst;
};

TEST_F(ModalKeys, TabArrowsEnterAndSpaceAnswerAsTheUserMeant) {
  const struct {
    const char* keys;
    std::vector<std::pair<Key, bool>> pressed;
    int answer;
  } cases[] = {
      {"Enter", {{Key::kEnter, false}}, mrYes},
      {"Tab Enter", {{Key::kTab, false}, {Key::kEnter, false}}, mrYesToAll},
      {"Shift+Tab Enter", {{Key::kTab, true}, {Key::kEnter, false}}, mrCancel},
      {"Right Right Space",
       {{Key::kRight, false}, {Key::kRight, false}, {Key::kSpace, false}},
       mrNo},
      {"Left Enter (wraps)", {{Key::kLeft, false}, {Key::kEnter, false}}, mrCancel},
      {"Up Up Down Enter",
       {{Key::kUp, false}, {Key::kUp, false}, {Key::kDown, false}, {Key::kEnter, false}},
       mrCancel},
      {"Escape Enter", {{Key::kEscape, false}, {Key::kEnter, false}}, mrYes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(Ask(c.pressed), c.answer);
    EXPECT_FALSE(form.Visible());
    // Back to the first button for the next case: its answer moved the focus.
    driver::WhenModal([](TForm& modal) { driver::Click(modal.Control<TButton>("Yes")); });
    EXPECT_EQ(form.ShowModal(), mrYes);
  }
}

TEST_F(ModalKeys, TheFocusedButtonIsRememberedAndClosingAnswersCancel) {
  EXPECT_EQ(Ask({}, "No"), mrNo);
  EXPECT_EQ(Ask({{Key::kEnter, false}}), mrNo) << "Enter on the next question";
  EXPECT_EQ(focusedFirst, "No");
  EXPECT_EQ(Ask({}), mrCancel) << "closed from its title bar";
}

// What the program posts (the archives of its command line) runs once messages run, as an event
// handler, in the order posted.
TEST(Post, RunsHandlersInOrderOnceMessagesRun) {
  std::vector<int> ran;
  for (int i = 1; i <= 3; ++i) Application->Post([&ran, i] { ran.push_back(i); });
  EXPECT_TRUE(ran.empty()) << "not before messages run";
  EXPECT_TRUE(driver::RunUntil([&ran] { return ran.size() == 3; }));
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(ExceptionBox, AnExceptionFromAClickHandlerIsShownAndTheProgramGoesOn) {
  TForm form(kMainLayout, kMainControls);
  TButton& extract = *form.Control<TButton>("Extract");
  int clicks = 0;
  extract.OnClick = [&clicks](TObject*) {
    ++clicks;
    throw std::runtime_error("Value must be between 1 and 2147483647");
  };
  driver::ShowAndWait(form);
  std::string shown;
  driver::WhenMessageBox(shown);
  driver::Click(&extract);
  EXPECT_TRUE(driver::RunUntil([&shown] { return !shown.empty(); }));
  EXPECT_EQ(shown, "Value must be between 1 and 2147483647");
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(form.Visible());
  form.Hide();
}

// The windows of a run on the screen the tests are given (also a small one at a large scale, see
// CMakeLists.txt), made by an application of their own so that the first is the main form.
class OnScreen : public ::testing::Test {
 protected:
  struct MainForm : TForm {
    MainForm() : TForm(kMainLayout, kMainControls) {}
  };
  struct ProgressForm : TForm {
    ProgressForm() : TForm(kProgressLayout, kProgressControls) {}
  };
  struct QuestionForm : TForm {
    QuestionForm() : TForm(kQuestionLayout, kQuestionControls) {}
  };

  OnScreen() {
    application.Initialize();
    application.CreateForm(main);
    application.CreateForm(progress);
    application.CreateForm(question);
  }
  ~OnScreen() override { Application = outer; }

  // The window lies wholly inside the available area of its screen, and so does each button.
  static void ExpectOnScreen(TForm& form, std::initializer_list<const char*> buttons) {
    const driver::Bounds area = driver::AvailableAreaOf(form);
    const auto inside = [&area](const driver::Bounds& b) {
      return b.left >= area.left && b.top >= area.top &&
             b.left + b.width <= area.left + area.width &&
             b.top + b.height <= area.top + area.height;
    };
    const driver::Bounds frame = driver::FrameOf(form);
    EXPECT_TRUE(inside(frame)) << form.Caption() << " at " << ::testing::PrintToString(frame)
                               << " on " << ::testing::PrintToString(area);
    for (const char* name : buttons) {
      const driver::Bounds button = driver::ScreenBoundsOf(form, name);
      EXPECT_TRUE(inside(button)) << name << " at " << ::testing::PrintToString(button);
    }
  }

  // Shows the question and answers Cancel; where it was on the screen.
  driver::Bounds AskAndCancel() {
    driver::Bounds shown{};
    driver::WhenModal([&shown](TForm& modal) {
      shown = driver::FrameOf(modal);
      driver::Click(modal.Control<TButton>("Cancel"));
    });
    EXPECT_EQ(question->ShowModal(), mrCancel);
    return shown;
  }

  TApplication* const outer = Application;
  TApplication application;
  MainForm* main = nullptr;
  ProgressForm* progress = nullptr;
  QuestionForm* question = nullptr;
};

TEST_F(OnScreen, EveryWindowOpensWhollyOnTheScreenWithEveryButtonInReach) {
  driver::ShowAndWait(*main);
  ExpectOnScreen(*main, {"Extract", "Exit"});
  progress->Show();
  EXPECT_TRUE(driver::RunUntil([this] { return progress->Visible(); }));
  ExpectOnScreen(*progress, {"StopButton"});
  driver::WhenModal([](TForm& modal) {
    ExpectOnScreen(modal, {"Yes", "YesToAll", "No", "NoToAll", "Cancel"});
    driver::Click(modal.Control<TButton>("Cancel"));
  });
  EXPECT_EQ(question->ShowModal(), mrCancel);
  progress->Hide();
  main->Hide();
}

TEST_F(OnScreen, AQuestionTheUserMovedStaysThereUnlessItWouldBeOffTheScreen) {
  const driver::Bounds first = AskAndCancel();
  const driver::Bounds area = driver::AvailableAreaOf(*question);
  driver::MoveTo(*question, area.left + 1, area.top + 2);
  EXPECT_EQ(AskAndCancel(),
            (driver::Bounds{area.left + 1, area.top + 2, first.width, first.height}));
  // Dragged half past the right edge and below the bottom while hidden (a screen made smaller).
  driver::MoveTo(*question, area.left + area.width - first.width / 2, area.top + area.height - 10);
  EXPECT_EQ(AskAndCancel(),
            (driver::Bounds{area.left + area.width - first.width,
                            area.top + area.height - first.height, first.width, first.height}))
      << "moved back just inside";
}

}  // namespace
}  // namespace tamwick
