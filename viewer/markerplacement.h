#ifndef SORVANE_VIEWER_MARKERPLACEMENT_H
#define SORVANE_VIEWER_MARKERPLACEMENT_H

// Where the plot marks the annotations in view, as pure functions of the
// view, so that a test can check every column without a widget.  Time maps
// to pixels as it does for the traces and the time axis: `start` lies at
// `left`, start + screen time at `right`.

#include <cstddef>
#include <vector>

class AnnotationIndex;

namespace markerplacement {

// The pixel column that holds the moment `seconds`: left + (seconds −
// start) / screen time × (right − left), rounded down, so that a sample
// at that moment is drawn in the same column.  Kept within left − 1 ..
// right + 1, whatever the numbers.
int column(double seconds, double start, double screentime, int left, int right);

struct Mark {
  std::size_t annotation;  // its number in the index
  bool line;               // its onset lies in view: a line in column x
  int x;
  int spanleft, spanright;  // the columns [spanleft, spanright) its duration covers in view; empty when none
  int textx;                // where its text begins: just right of its line, or of the left edge for a span begun before the view
  int textroom;             // pixels its text may take; 0 when another text begins at the same place
};

// The annotations shown from `start` over `screentime`, in onset order,
// with room for each text up to `gap` pixels before the next text or the
// right edge.
std::vector<Mark> marks(const AnnotationIndex &index, double start, double screentime, int left,
                        int right, int gap);

}  // namespace markerplacement

#endif
