#ifndef SORVANE_VIEWER_BANDMENUS_H
#define SORVANE_VIEWER_BANDMENUS_H

// The choices of filters and ranges that the Filter menu and a band's
// context menu offer, and the reading of the values typed for them.

#include <QString>

#include <functional>

#include "viewer/filters.h"

class QMenu;
class QWidget;

namespace bandmenus {

// A decimal number with '.' or ',' before its fraction, blanks around it
// allowed; false for anything else, and for what is no finite number.
bool parsedecimal(const QString &text, double *value);
// Two such numbers between blanks, the lower limit first: "-100 100".
bool parserange(const QString &text, double *low, double *high);

// The corners offered, in hertz.
inline constexpr double highpasscorners[] = {0.1, 0.3, 0.5, 1, 5};
inline constexpr double lowpasscorners[] = {15, 30, 35, 70, 100};
inline constexpr double notchcentres[] = {50, 60};

using FilterChoice = std::function<void(const filters::FilterSettings &)>;

// Adds to `menu` the submenus "High-pass", "Low-pass", "Notch" and
// "Order", each entry checkable and the one of `current` checked, and
// "Other..." for a corner typed in a dialog over `parent` (a number that
// does not read is told there).  `choose` gets `current` with the one
// choice changed.
void addfilterchoices(QMenu *menu, const filters::FilterSettings &current, QWidget *parent,
                      const FilterChoice &choose);

}  // namespace bandmenus

#endif
