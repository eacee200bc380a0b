#ifndef SORVANE_TESTS_SUPPORT_LITERALPLOT_H
#define SORVANE_TESTS_SUPPORT_LITERALPLOT_H

// The plot drawn the plain way, as a reference for the real widget: black
// fill, one QPainter with antialiasing, every band's axes, scale labels,
// grid, zero line, label at left + 60, and one segment per sample, each
// sample read by getdata() on its own, kept to its band's rows (the one
// above its top edge to its bottom edge); then the start-time text.  It shares
// no code with the widget, so a fault in the widget's faster drawing shows
// as a difference.

#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>

#include <vector>

class EDFfilehandler;

namespace edftest {

struct PlotView {
  double starttime = 0;
  double screentime = 5;
  double yzoom = 1;
  std::vector<bool> shown;  // per graph signal; empty: all shown
  bool grid = true;
};

// The picture at `size`, in Format_ARGB32_Premultiplied, as QWidget::render
// gives it; texts in `font`.
QImage literalplot(EDFfilehandler &h, const PlotView &view, QSize size, const QFont &font);

// The rectangles of every text literalplot() draws (scale labels, band
// labels, the start time), a pixel wider all round for antialiasing.
std::vector<QRect> literaltextrects(EDFfilehandler &h, const PlotView &view, QSize size,
                                    const QFont &font);

// The largest difference of any colour channel between two pictures of one
// size over the pixels outside `ignore`; 256 when the sizes differ.
int maxdifference(const QImage &a, const QImage &b, const std::vector<QRect> &ignore = {});

}  // namespace edftest

#endif
