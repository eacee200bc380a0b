// Where the plot's labels go: never over each other, never over the
// start-time text, and where the plain place is free, there.
#include <gtest/gtest.h>

#include <QRect>

#include <algorithm>
#include <cstdlib>

#include <string>
#include <vector>

#include "viewer/labelplacement.h"
#include "viewer/plotmath.h"

using namespace labelplacement;

namespace {

// A text box as QFontMetrics gives it: `width` wide, 12 above the baseline
// and 3 below, starting one pixel right of the origin.
QRect textbox(int width) { return QRect(1, -12, width, 15); }

struct BandLabelCase {
  const char *name;
  int scalewidth, labelwidth, bandheight;
  bool movesaside;
};

// The band's scale labels stand at (left + 2, bottom − 2) and (left + 2,
// top + 10), its signal label on the upper one's baseline.
void expectclear(const BandLabelCase &c)
{
  const int left = 10, top = 50, bottom = top + c.bandheight, gap = 6;
  const std::vector<QRect> scales = {textbox(c.scalewidth).translated(left + 2, bottom - 2),
                                     textbox(c.scalewidth + 7).translated(left + 2, top + 10)};
  const QRect box = textbox(c.labelwidth);
  const QPoint at = bandlabel({left + 60, top + 10}, box, scales, gap);
  EXPECT_EQ(at.y(), top + 10);
  EXPECT_EQ(at.x() != left + 60, c.movesaside) << at.x();
  const QRect placed = box.translated(at);
  for (const QRect &s : scales) {
    EXPECT_FALSE(placed.intersects(s));
    if (placed.top() <= s.bottom() && s.top() <= placed.bottom()) {  // on the same lines
      EXPECT_GE(placed.left() - s.right() - 1, gap);
    }
  }
  // Just after: no further than the gap past the scale label it met.
  if (c.movesaside) {
    int nearest = 1 << 30;
    for (const QRect &s : scales)
      if (placed.left() > s.right()) nearest = std::min(nearest, placed.left() - s.right() - 1);
    EXPECT_EQ(nearest, gap);
  }
}

TEST(LabelPlacement, BandLabelClearOfBothScaleLabels)
{
  const BandLabelCase cases[] = {{"ShortScaleLeavesLeftPlus60", 30, 40, 100, false},
                                 {"ScaleReachingLeftPlus60", 55, 40, 100, true},
                                 {"ScaleWithinTheGapOfLeftPlus60", 46, 40, 100, true},
                                 {"LongScale", 120, 80, 100, true},
                                 // Bands so low that the lower scale label reaches
                                 // the label's lines, and the lower one is the wider.
                                 {"NarrowBandLowerScaleMeets", 90, 40, 14, true},
                                 {"NarrowBandShortScales", 20, 40, 14, false}};
  for (const BandLabelCase &c : cases) {
    SCOPED_TRACE(c.name);
    expectclear(c);
  }
}

TEST(LabelPlacement, GridTimesFollowTheTracesMapping)
{
  // 400 pixels over 10 s from 12 s: a grid line every 40 pixels, 1 s.
  const std::vector<GridTime> g = gridtimes(plotmath::verticalgrid(10, 410), 10, 410, 12, 10);
  ASSERT_EQ(g.size(), 10u);
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(g[k].x, 50 + 40 * k);
    EXPECT_DOUBLE_EQ(g[k].seconds, 13 + k);
  }
  // 408 pixels: steps of 40 pixels are 40/408 of the screen, not a tenth.
  EXPECT_DOUBLE_EQ(gridtimes(plotmath::verticalgrid(10, 418), 10, 418, 0, 5)[9].seconds, 400.0 / 408 * 5);
}

struct AxisCase {
  const char *name;
  int width, labelwidth;
  std::vector<int> labelled;  // grid indices, 0 to 9
};

void expectaxis(const AxisCase &c)
{
  const int gap = 4, baseline = 198;
  const std::vector<int> xs = plotmath::verticalgrid(10, c.width - 10);
  const std::vector<QRect> boxes(xs.size(), textbox(c.labelwidth));
  const QRect keepclear = textbox(70).translated(2, baseline);
  const std::vector<AxisLabel> labels = timeaxis(xs, boxes, baseline, c.width, keepclear, gap);
  std::vector<int> grids;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const AxisLabel &l = labels[i];
    grids.push_back(l.grid);
    const QRect r = boxes[l.grid].translated(l.at);
    EXPECT_EQ(l.at.y(), baseline);
    EXPECT_GE(r.left(), 0);
    EXPECT_LT(r.right(), c.width);
    EXPECT_GE(r.left() - keepclear.right() - 1, gap) << l.grid;
    // Centred under its grid line unless the widget's edge is in the way.
    if (r.right() < c.width - 1) {
      EXPECT_LE(std::abs(r.center().x() - xs[l.grid]), 1) << l.grid;
    }
    if (i > 0) {
      const AxisLabel &p = labels[i - 1];
      EXPECT_GE(r.left() - boxes[p.grid].translated(p.at).right() - 1, gap) << l.grid;
    }
  }
  EXPECT_EQ(grids, c.labelled);
}

TEST(LabelPlacement, TimeAxisLabelsNeverMeetAndStayInTheWidget)
{
  const AxisCase cases[] = {
      // Grid lines 100 pixels apart: every one.
      {"Wide", 1020, 50, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      // 41 pixels apart: every second one, counted back from the end; the
      // start-time text holds the place of the first.
      {"Default", 430, 50, {3, 5, 7, 9}},
      // 28 pixels apart, labels of 60: every fifth.
      {"Narrow", 300, 60, {4, 9}},
      // Room for one label only: the end of the screen keeps it.
      {"Tiny", 160, 60, {9}}};
  for (const AxisCase &c : cases) {
    SCOPED_TRACE(c.name);
    expectaxis(c);
  }
}

}  // namespace
