/*
 * Builds the filter submenus and reads the numbers typed for corners and ranges. Each menu entry
 * carries its own copy of the settings the menu was built from, changes one field in it and hands
 * the result to the caller's callback; nothing here stores the choice. A menu therefore has to be
 * built anew once the settings change, or its next choice would bring back the old values of the
 * other fields.
 */
#include "viewer/bandmenus.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QStringList>

#include <cctype>
#include <cmath>
#include <iterator>
#include <cstdlib>
#include <string>

#include "edf/edffilehandler.h"
#include "viewer/uiseams.h"

namespace bandmenus {

bool parsedecimal(const QString &text, double *value)
{
  const QString t = text.trimmed();
  if (t.isEmpty()) return false;
  // Digits, one sign in front and one separator, '.' or ',', an exponent
  // allowed; strtod reads them in whatever numeric locale is in force.
  std::string bytes = t.toStdString();
  // Keeps out what strtod would otherwise accept, such as "inf", "nan" and hexadecimal "0x10". The
  // cast is needed because isdigit is undefined for negative char values, which UTF-8 bytes can
  // be.
  for (char c : bytes)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == ',' || c == '-' || c == '+' || c == 'e'
          || c == 'E'))
      return false;
  setdecimalseparator(bytes);
  char *end = nullptr;
  const double v = std::strtod(bytes.c_str(), &end);
  // "1.5.2" and "1e" stop strtod before the end of the text, and "1e999" overflows to infinity;
  // `value` is left alone in these cases.
  if (end != bytes.c_str() + bytes.size() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

bool parserange(const QString &text, double *low, double *high)
{
  const QStringList parts = text.split(' ', Qt::SkipEmptyParts);
  // Low is read first, so "5 x" returns false with `low` already set to 5: the outputs count only
  // after true. Whether low lies below high is not compared here.
  return parts.size() == 2 && parsedecimal(parts[0], low) && parsedecimal(parts[1], high);
}

namespace {

QString hz(double v) { return QString::number(v, 'g', 6) + " Hz"; }

// One submenu of corners: "Off", the offered ones, and "Other..." where
// a corner can be typed.
void addcorners(QMenu *menu, const QString &title, const char *name, const double *corners, int count,
                double filters::FilterSettings::*field, bool typed, const filters::FilterSettings &current,
                QWidget *parent, const FilterChoice &choose)
{
  QMenu *sub = menu->addMenu(title);
  sub->setObjectName(QString(name) + "menu");
  auto *group = new QActionGroup(sub);
  auto add = [&](const QString &text, const QString &suffix, double v) {
    QAction *a = sub->addAction(text);
    a->setObjectName(QString(name) + "_" + suffix);
    a->setCheckable(true);
    // setChecked does not emit triggered, so building the menu never calls `choose`. Exact
    // comparison fits here, as a picked corner is stored as the very constant it is compared with.
    a->setChecked(current.*field == v);
    group->addAction(a);
    // Captured by value, since the action fires long after this function and its reference
    // parameters are gone.
    QObject::connect(a, &QAction::triggered, sub, [choose, current, field, v] {
      filters::FilterSettings f = current;
      f.*field = v;
      choose(f);
    });
    return a;
  };
  add(QObject::tr("Off"), "off", 0);
  // 0 stands for "Off". A high-pass of 0.7 matches no entry, so `offered` stays false and the last
  // entry reads "Other (0.7 Hz)..." and is checked.
  bool offered = current.*field == 0;
  for (int k = 0; k < count; ++k) {
    add(hz(corners[k]), QString::number(corners[k]), corners[k]);
    offered = offered || current.*field == corners[k];
  }
  if (!typed) return;
  QAction *other = sub->addAction(offered ? QObject::tr("Other...") : QObject::tr("Other (%1)...").arg(hz(current.*field)));
  other->setObjectName(QString(name) + "_other");
  other->setCheckable(true);
  other->setChecked(!offered);
  group->addAction(other);
  QObject::connect(other, &QAction::triggered, sub, [=] {
    QString text = current.*field > 0 ? QString::number(current.*field, 'g', 6) : QString();
    if (!uiseams::getText(parent, title, QObject::tr("Corner in Hz:"), &text)) return;
    double v = 0;
    // 0 is turned away too, as it would silently mean "Off".
    if (!parsedecimal(text, &v) || v <= 0) {
      uiseams::information(parent, title, QObject::tr("\"%1\" is no frequency in hertz above 0.").arg(text));
      return;
    }
    filters::FilterSettings f = current;
    f.*field = v;
    choose(f);
  });
}

}  // namespace

void addfilterchoices(QMenu *menu, const filters::FilterSettings &current, QWidget *parent,
                      const FilterChoice &choose)
{
  addcorners(menu, QObject::tr("High-pass"), "highpass", highpasscorners, static_cast<int>(std::size(highpasscorners)), &filters::FilterSettings::highpass,
             true, current, parent, choose);
  addcorners(menu, QObject::tr("Low-pass"), "lowpass", lowpasscorners, static_cast<int>(std::size(lowpasscorners)), &filters::FilterSettings::lowpass, true,
             current, parent, choose);
  addcorners(menu, QObject::tr("Notch"), "notch", notchcentres, static_cast<int>(std::size(notchcentres)), &filters::FilterSettings::notch, false, current,
             parent, choose);
  QMenu *order = menu->addMenu(QObject::tr("Order"));
  order->setObjectName("ordermenu");
  auto *group = new QActionGroup(order);
  // The group is exclusive, so one order at most is checked; an order outside 1 to 4 checks none.
  for (int k = 1; k <= 4; ++k) {
    QAction *a = order->addAction(QString::number(k));
    a->setObjectName("order_" + QString::number(k));
    a->setCheckable(true);
    a->setChecked(current.order == k);
    group->addAction(a);
    QObject::connect(a, &QAction::triggered, order, [choose, current, k] {
      filters::FilterSettings f = current;
      f.order = k;
      choose(f);
    });
  }
}

}  // namespace bandmenus
