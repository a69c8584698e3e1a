// The splitter bar on whichever backend is built, dragged with the mouse through
// tests/components/driver.h: which panes it gives room to, how far it goes, and that what it did
// lasts when the window is resized.
#include <gtest/gtest.h>

#include "components/controls.h"
#include "components/form.h"
#include "components/splitter.h"
#include "components/views.h"
#include "tests/components/driver.h"

namespace tamwick {
namespace {

using driver::BoundsOf;

// A list and a text side by side, a button below the text; below them a second text under a bar
// that moves up and down. The right-hand text grows with the window.
const TFormLayout kPanesLayout{
    .Caption = "Panes", .Left = 0, .Top = 0, .ClientWidth = 560, .ClientHeight = 400};
const TControlRow kPanesControls[] = {
    {.Name = "Left",
     .Kind = Make<TListView>,
     .Left = 8,
     .Top = 8,
     .Width = 200,
     .Height = 220,
     .Anchors = akLeft | akTop},
    {.Name = "Bar",
     .Kind = Make<TSplitter>,
     .Left = 208,
     .Top = 8,
     .Width = 6,
     .Height = 253,
     .Anchors = akLeft | akTop},
    {.Name = "Right",
     .Kind = Make<TMemo>,
     .Left = 214,
     .Top = 8,
     .Width = 338,
     .Height = 220,
     .Anchors = akLeft | akTop | akRight},
    {.Name = "Button",
     .Kind = Make<TButton>,
     .Left = 214,
     .Top = 236,
     .Width = 75,
     .Height = 25,
     .Caption = "Button"},
    {.Name = "Across",
     .Kind = Make<TSplitter>,
     .Left = 8,
     .Top = 261,
     .Width = 544,
     .Height = 6,
     .Anchors = akLeft | akTop | akRight},
    {.Name = "Bottom",
     .Kind = Make<TMemo>,
     .Left = 8,
     .Top = 267,
     .Width = 544,
     .Height = 125,
     .Anchors = akLeft | akTop | akRight | akBottom},
};

class Splitter : public ::testing::Test {
 protected:
  Splitter() {
    bar.OnMoved = [this](TObject*) { ++moves; };
    driver::ShowAndWait(form);
  }

  TForm form{kPanesLayout, kPanesControls};
  TSplitter& bar = *form.Control<TSplitter>("Bar");
  TSplitter& across = *form.Control<TSplitter>("Across");
  int moves = 0;
};

TEST_F(Splitter, ADragGivesThePaneBeforeTheBarWhatThePaneAfterItGivesUp) {
  const driver::Bounds left = BoundsOf(form, "Left"), right = BoundsOf(form, "Right"),
                       button = BoundsOf(form, "Button");
  const int by = form.Scaled(60);
  driver::DragSplitter(&bar, by);

  EXPECT_EQ(moves, 1);
  EXPECT_EQ(BoundsOf(form, "Left").width, left.width + by);
  EXPECT_EQ(BoundsOf(form, "Right").left, right.left + by);
  EXPECT_EQ(BoundsOf(form, "Right").width, right.width - by);
  // A button moves along without being squeezed; the bar across the window is not touched.
  EXPECT_EQ(BoundsOf(form, "Button").left, button.left + by);
  EXPECT_EQ(BoundsOf(form, "Button").width, button.width);
  EXPECT_EQ(BoundsOf(form, "Bottom").top, driver::BoundsOf(form, "Across").top + across.Height());

  // The room given stays where the person put it while the window grows.
  const int grown = form.Scaled(100);
  form.SetClientSize(form.ClientWidth() + grown, form.ClientHeight());
  EXPECT_EQ(BoundsOf(form, "Left").width, left.width + by);
  EXPECT_EQ(BoundsOf(form, "Right").width, right.width - by + grown);
}

TEST_F(Splitter, NoPaneIsDraggedSmallerThanItsLeast) {
  const driver::Bounds right = BoundsOf(form, "Right"), bottom = BoundsOf(form, "Bottom");
  driver::DragSplitter(&bar, -form.Scaled(190));
  EXPECT_EQ(BoundsOf(form, "Left").width, form.Scaled(40));
  EXPECT_EQ(BoundsOf(form, "Right").left, BoundsOf(form, "Bar").left + bar.Width());
  EXPECT_EQ(BoundsOf(form, "Right").left + BoundsOf(form, "Right").width, right.left + right.width);

  // Up and down: the text below gives room down to its least and no further.
  EXPECT_FALSE(across.Vertical());
  driver::DragSplitter(&across, form.Scaled(120));
  EXPECT_EQ(BoundsOf(form, "Bottom").height, form.Scaled(40));
  EXPECT_EQ(BoundsOf(form, "Bottom").top + BoundsOf(form, "Bottom").height,
            bottom.top + bottom.height);
  EXPECT_EQ(moves, 1);  // the other bar's drags are its own
}

}  // namespace
}  // namespace tamwick
