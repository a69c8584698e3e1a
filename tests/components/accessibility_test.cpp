// What screen readers are told about a form and its controls, read back through Qt's
// accessibility interfaces (tests/app/accessibility-tree reads the desktop's tree itself).
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <string>

#include <gtest/gtest.h>

#include "components/application.h"
#include "components/controls.h"
#include "components/form.h"
#include "components/gauge.h"
#include "components/qt/widget.h"
#include "tests/components/layouts.h"

namespace tamwick {
namespace {

using qt::WidgetOf;
using testing::kMainControls;
using testing::kMainLayout;
using testing::kProgressControls;
using testing::kProgressLayout;

std::string NameOf(QAccessibleInterface* read) {
  return read->text(QAccessible::Name).toStdString();
}

TEST(Accessibility, EveryControlHasANameAndARoleFittingWhatItIs) {
  TForm form(kMainLayout, kMainControls);
  // Qt keeps the returned interface in its own cache and owns it, so the tests do not delete it.
  // The form need not be shown for this.
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(WidgetOf(form));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(NameOf(window), "Main");

  // The rows cover three sources for a name: one given in the table, the caption, and the row's
  // own name when there is neither.
  const struct {
    const char* control;
    QAccessible::Role role;
    const char* name;
  } cases[] = {
      {"Memo1", QAccessible::EditableText, "Log"},  // named in the table
      {"Extract", QAccessible::Button, "Extract"},  // by its caption
      {"Exit", QAccessible::Button, "Exit"},       {"Status", QAccessible::StaticText, "Status"},
      {"Panel1", QAccessible::Grouping, "Panel1"},  // no caption: by its row's name
      {"Bar", QAccessible::ProgressBar, "Bar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(WidgetOf(form, c.control));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), c.role);
    EXPECT_EQ(NameOf(read), c.name);
  }
  form.Control<TButton>("Exit")->SetCaption("Quit");
  // The interface is asked for again after the change, as a reader would do, and must give the new
  // caption without the form being rebuilt.
  EXPECT_EQ(NameOf(QAccessible::queryAccessibleInterface(WidgetOf(form, "Exit"))), "Quit")
      << "a caption's name follows the caption";
}

TEST(Accessibility, TheGaugeTellsItsRangeAndPositionAndThePercentageItShows) {
  TForm form(kProgressLayout, kProgressControls);
  TCGauge& bar = *form.Control<TCGauge>("ProgressBar");
  bar.SetMaxValue(8);
  bar.SetProgress(3);
  QAccessibleInterface* read = QAccessible::queryAccessibleInterface(WidgetOf(bar));
  ASSERT_NE(read, nullptr);
  QAccessibleValueInterface* value = read->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->minimumValue().toInt(), 0);
  EXPECT_EQ(value->maximumValue().toInt(), 8);
  EXPECT_EQ(value->currentValue().toInt(), 3);
  // 3 of 8 is 37.5 percent, and the text reads 37: the fraction is dropped, where rounding would
  // have given 38.
  EXPECT_EQ(read->text(QAccessible::Value).toStdString(), "37%");
  bar.SetProgress(99);
  // Read through the interface obtained before the change, so the value must be looked up at each
  // call and not stored. 99 is beyond the maximum and is held at 8.
  EXPECT_EQ(value->currentValue().toInt(), 8) << "clamped, as shown";
}

TEST(Accessibility, TheMainFormIsTheFrameAndTheOthersAreDialogs) {
  // CreateForm is handed nothing but a pointer, so each form needs a type whose constructor takes
  // no arguments and brings its own layout and controls.
  struct MainForm : TForm {
    MainForm() : TForm(kMainLayout, kMainControls) {}
  };
  struct ProgressForm : TForm {
    ProgressForm() : TForm(kProgressLayout, kProgressControls) {}
  };
  TApplication application;
  application.Initialize();
  MainForm* main = nullptr;
  ProgressForm* progress = nullptr;
  // The order decides the roles: the first form created becomes the main one and is read as a
  // window, the second as a dialog.
  application.CreateForm(main);
  application.CreateForm(progress);
  QAccessibleInterface* mainRead = QAccessible::queryAccessibleInterface(WidgetOf(main));
  QAccessibleInterface* progressRead = QAccessible::queryAccessibleInterface(WidgetOf(progress));
  EXPECT_EQ(mainRead->role(), QAccessible::Window);
  EXPECT_EQ(progressRead->role(), QAccessible::Dialog);
  EXPECT_EQ(NameOf(progressRead), "Progress");
}

}  // namespace
}  // namespace tamwick
