// Where a window opens on a screen too small for its table, and how far a resizable one may
// shrink: the rules both backends place their windows by.
#include "components/placement.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace tamwick {

std::ostream& operator<<(std::ostream& out, const TRect& r) {
  return out << r.Left << "," << r.Top << " " << r.Width << "x" << r.Height;
}

namespace {

TEST(CascadedFrame, StepsDownAndRightShrinkingAtTheAreasEdgeElseStartsAtItsCorner) {
  const TRect area{0, 40, 1280, 984};
  const struct Case {
    const char* what;
    TRect previous;
    int leastWidth, leastHeight;
    TRect placed;
  } cases[] = {
      {"room: one step on", {120, 80, 968, 627}, 400, 300, {146, 106, 968, 627}},
      {"up to the bottom edge", {120, 371, 968, 627}, 400, 300, {146, 397, 968, 627}},
      {"past the bottom edge: shorter", {120, 500, 968, 627}, 400, 300, {146, 526, 968, 498}},
      {"past the right edge: narrower", {300, 80, 968, 627}, 400, 300, {326, 106, 954, 627}},
      {"no room across: only down", {312, 80, 968, 627}, 968, 300, {312, 106, 968, 627}},
      {"no room either way: the corner", {312, 397, 968, 627}, 968, 627, {0, 40, 968, 627}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CascadedFrame(c.previous, 968, 627, c.leastWidth, c.leastHeight, 26, area), c.placed);
  }
}

TEST(FitIntoArea, MovesOrShrinksAWindowOnlyAsFarAsItTakesToBeOnTheArea) {
  // A screen of 1280 x 1024 with a panel of 40 pixels along its top.
  const TRect area{0, 40, 1280, 984};
  const struct Case {
    const char* what;
    TRect wanted;
    int leastWidth, leastHeight;
    bool resizable;
    TRect placed;
  } cases[] = {
      {"inside: as designed", {299, 169, 554, 475}, 300, 200, true, {299, 169, 554, 475}},
      {"touching every edge", {0, 40, 1280, 984}, 300, 200, true, {0, 40, 1280, 984}},
      {"past the right and bottom: moved back",
       {900, 700, 554, 475},
       300,
       200,
       false,
       {726, 549, 554, 475}},
      {"under the panel: moved down", {100, 10, 466, 210}, 466, 210, false, {100, 40, 466, 210}},
      {"left of and above the screen: moved in",
       {-50, -20, 466, 210},
       466,
       210,
       false,
       {0, 40, 466, 210}},
      {"too large, resizable: shrunk to the area",
       {299, 169, 1700, 1300},
       300,
       200,
       true,
       {0, 40, 1280, 984}},
      {"too wide only: shrunk across, moved down",
       {299, 900, 1700, 300},
       300,
       200,
       true,
       {0, 724, 1280, 300}},
      {"shrunk no further than its least size",
       {299, 169, 1700, 1300},
       1400,
       1100,
       true,
       {0, 40, 1400, 1100}},
      {"too large, fixed size: at the top-left corner",
       {299, 169, 1400, 1100},
       1400,
       1100,
       false,
       {0, 40, 1400, 1100}},
      {"too wide, fixed size: at the left edge, moved up",
       {299, 900, 1400, 300},
       1400,
       300,
       false,
       {0, 724, 1400, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FitIntoArea(c.wanted, c.leastWidth, c.leastHeight, c.resizable, area), c.placed);
  }
}

TEST(FitIntoArea, AScreenOffTheOriginAndAnEmptyArea) {
  // A second screen to the left of the first, its panel on the left.
  EXPECT_EQ(FitIntoArea({-200, 100, 400, 300}, 0, 0, false, {-1024, 0, 990, 768}),
            (TRect{-434, 100, 400, 300}));
  EXPECT_EQ(FitIntoArea({299, 169, 554, 475}, 0, 0, true, {0, 0, 0, 0}),
            (TRect{299, 169, 554, 475}))
      << "a screen that tells no area leaves the window alone";
}

TEST(LeastClientSize, KeepsTheControlsAtEitherEdgeApartAndRoomToStretch) {
  // Laid out like the main window: a button at each top corner, a memo stretching both ways.
  const TAnchoredBox boxes[] = {
      {{16, 8, 75, 25}, 546, 448, akLeft | akTop},                          // Extract
      {{455, 8, 75, 25}, 546, 448, akRight | akTop},                        // Exit
      {{16, 48, 514, 353}, 546, 448, akLeft | akTop | akRight | akBottom},  // memo
      {{16, 410, 337, 25}, 546, 448, akLeft | akRight | akBottom},          // panel
  };
  // Across: Extract's right edge (91) + gap 8 + Exit's distance to the right edge (91) = 190,
  // but the panel keeps its frame (209) + 40. Down: the top buttons (33) + gap + the panel's
  // distance to the bottom (38) = 79, but the memo keeps its frame (95) + 40.
  EXPECT_EQ(LeastClientSize(boxes, 8, 40, 546, 448), std::pair(249, 135));
  EXPECT_EQ(LeastClientSize(std::span(boxes, 2), 8, 40, 546, 448), std::pair(190, 33))
      << "the two buttons alone";
  EXPECT_EQ(LeastClientSize(boxes, 8, 40, 150, 100), std::pair(150, 100))
      << "never more than the designed size";
}

// A row of a text box and two buttons above a tree, a list and a preview, as a browser's table
// places them in a client of 920 x 600.
std::vector<TSqueezedBox> BrowserLike() {
  return {
      {{8, 8, 200, 24}, true, true},      // filter box
      {{216, 8, 120, 25}, true, false},   // button
      {{344, 8, 95, 25}, true, false},    // button
      {{8, 40, 200, 528}, true, true},    // tree
      {{216, 40, 400, 528}, true, true},  // list
      {{624, 40, 288, 500}, true, true},  // preview
      {{624, 543, 75, 25}, true, false},  // a button below the preview
      {{8, 576, 60, 13}, false, false},   // a caption, which only moves
  };
}

TEST(SqueezeIntoClient, PanesGiveUpRoomButtonsAndNarrowGapsKeepTheirs) {
  const std::vector<TSqueezedBox> boxes = BrowserLike();
  const int least = SqueezedLeast(boxes, 0, 920, 8);
  EXPECT_LT(least, 920);
  for (const int width : {700, 500, least}) {
    SCOPED_TRACE(width);
    const std::vector<TRect> placed = SqueezeIntoClient(boxes, 920, 600, width, 600, 8);
    ASSERT_EQ(placed.size(), boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_LE(placed[i].Right(), width) << "box " << i;
      EXPECT_EQ(placed[i].Top, boxes[i].placed.Top) << "nothing moves across";
      if (!boxes[i].gives) {
        EXPECT_EQ(placed[i].Width, boxes[i].placed.Width) << "box " << i;
      }
    }
    // Side by side as before, 8 apart, each pane keeping at least a quarter of itself.
    EXPECT_EQ(placed[1].Left - placed[0].Right(), 8);
    EXPECT_EQ(placed[4].Left - placed[3].Right(), 8);
    EXPECT_EQ(placed[5].Left - placed[4].Right(), 8);
    for (const std::size_t pane : {0u, 3u, 4u, 5u})
      EXPECT_GE(placed[pane].Width, boxes[pane].placed.Width / 4) << "pane " << pane;
    EXPECT_EQ(placed[6].Left, placed[5].Left) << "the button below the preview stays with it";
  }
  // Room to spare: nothing changes.
  const std::vector<TRect> roomy = SqueezeIntoClient(boxes, 920, 600, 920, 600, 8);
  for (std::size_t i = 0; i < boxes.size(); ++i) EXPECT_EQ(roomy[i], boxes[i].placed);
}

// One unit per byte, as a font whose characters are all one width.
int Bytes(const std::string& text) {
  return static_cast<int>(text.size());
}

TEST(ElidePath, KeepsTheStartAndTheLastNameAndTakesOutTheMiddle) {
  const struct Case {
    const char* what;
    std::string text;
    int width;
    std::string shown;
  } cases[] = {
      {"fits: whole", "/games/k2/Data.rwd", 18, "/games/k2/Data.rwd"},
      {"a path", "/games/kohan2/data/maps/forest.map", 26, "/games/kohan\u2026/forest.map"},
      {"backslashes, text after the path", "Extracting C:\\Games\\Kohan2\\Data\\a.txt ...", 30,
       "Extracting C:\\Gam\u2026\\a.txt ..."},
      {"a folder: its name stays", "/games/kohan2/data/maps/", 16, "/games/\u2026/maps/"},
      {"a name too long for the width: the middle of the whole",
       "/g/" + std::string(30, 'n') + ".map", 14, "/g/nn\u2026nn.map"},
      {"no separator", "abcdefghijklmnop", 9, "abc\u2026nop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string shown = ElidePath(c.text, c.width, Bytes);
    EXPECT_EQ(shown, c.shown);
    EXPECT_LE(Bytes(shown), c.width);
  }
  // Never inside a character of several bytes.
  const std::string shown =
      ElidePath("/sp\u00e9cial/\u00e9\u00e9\u00e9\u00e9\u00e9/x.map", 16, Bytes);
  EXPECT_EQ(shown, "/sp\u00e9ci\u2026/x.map");
}

}  // namespace
}  // namespace tamwick
