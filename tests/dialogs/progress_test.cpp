/*
 * Checks the progress window's initial layout, its Stop button and its title-bar close. Each test
 * gets a newly built form from the fixture, so no flag or position carries over. The tests that
 * click or close first call ShowMidArchive, because windowHandle() is null until the window has
 * been created natively.
 */
#include "dialogs/progress.h"
#include "components/qt/widget.h"

#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace tamwick {
namespace {

using qt::WidgetOf;

// A click as the window system delivers it: to the window, at the control's place in it.
void Click(const QWidget* control) {
  QTest::mouseClick(control->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    control->mapTo(control->window(), control->rect().center()));
}

class ProgressFormTest : public ::testing::Test {
 protected:
  // Puts the form at step 1 of 3, values unlike the initial 0 of 100, so a reset would be noticed.
  // A failed ASSERT here leaves only this helper, and the calling test goes on.
  void ShowMidArchive() {
    form.Extracting->SetCaption("Extracting /games/Data/maps/a.txt ...");
    form.ProgressBar->SetMaxValue(3);
    form.ProgressBar->SetProgress(1);
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(form)));
  }

  TProgressForm form;
};

TEST_F(ProgressFormTest, IsCreatedHiddenWithItsLayout) {
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(form.Caption(), "Extracting files");
  EXPECT_EQ(form.BorderStyle(), bsToolWindow);
  EXPECT_EQ(form.Position(), poMainFormCenter);
  EXPECT_EQ(WidgetOf(form)->size(), QSize(391, 125));
  EXPECT_EQ(WidgetOf(form)->minimumSize(), WidgetOf(form)->maximumSize())
      << "a tool window cannot be resized";

  EXPECT_EQ(form.Extracting->Caption(), "Extracting");
  EXPECT_EQ(WidgetOf(form.Extracting)->pos(), QPoint(24, 16));
  EXPECT_FALSE(form.Extracting->WordWrap());
  EXPECT_EQ(WidgetOf(form.Panel1)->geometry(), QRect(24, 40, 337, 25));
  EXPECT_EQ(form.Panel1->BevelInner(), bvLowered);
  EXPECT_EQ(form.Panel1->BevelOuter(), bvLowered);
  EXPECT_EQ(WidgetOf(form.ProgressBar)->parentWidget(), WidgetOf(form.Panel1));
  // Two pixels are left free on each side: 337 - 4 = 333 wide and 25 - 4 = 21 high.
  EXPECT_EQ(WidgetOf(form.ProgressBar)->geometry(), QRect(2, 2, 333, 21))
      << "fills the panel's bevels";
  // Centred across the form: (391 - 75) / 2 = 158.
  EXPECT_EQ(WidgetOf(form.StopButton)->geometry(), QRect(158, 88, 75, 25));
  EXPECT_EQ(form.StopButton->Caption(), "Stop");

  const TCGauge& bar = *form.ProgressBar;
  EXPECT_EQ(std::tuple(bar.MinValue(), bar.MaxValue(), bar.Progress()), std::tuple(0, 100, 0));
  EXPECT_EQ(bar.ForeColor(), clNavy);
  EXPECT_EQ(bar.BackColor(), clWhite);
  EXPECT_TRUE(bar.ShowText());
  EXPECT_FALSE(form.StopRequested);
}

TEST_F(ProgressFormTest, StopOnlySetsTheFlag) {
  ShowMidArchive();
  // The second click shows that the flag stays set and does not toggle.
  for (int click = 1; click <= 2; ++click) {
    SCOPED_TRACE(click);
    Click(WidgetOf(form.StopButton));
    EXPECT_TRUE(form.StopRequested);
    EXPECT_TRUE(form.Visible());
    EXPECT_EQ(form.Extracting->Caption(), "Extracting /games/Data/maps/a.txt ...");
    EXPECT_EQ(form.ProgressBar->Progress(), 1);
    EXPECT_EQ(form.ProgressBar->MaxValue(), 3);
  }
}

TEST_F(ProgressFormTest, TheTitleBarCloseButtonHidesWithoutStopping) {
  ShowMidArchive();
  WidgetOf(form)->move(40, 60);
  // Read back after the move, so the later comparison does not depend on the platform granting
  // exactly (40, 60).
  const QPoint place = WidgetOf(form)->pos();
  WidgetOf(form)->windowHandle()->close();
  EXPECT_FALSE(form.Visible());
  EXPECT_FALSE(form.StopRequested);

  form.Show();
  EXPECT_TRUE(form.Visible());
  EXPECT_EQ(WidgetOf(form)->pos(), place);
}

}  // namespace
}  // namespace tamwick
