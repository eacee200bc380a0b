#ifndef SORVANE_TESTS_SUPPORT_UISTANDINS_H
#define SORVANE_TESTS_SUPPORT_UISTANDINS_H

// Stand-ins the GUI tests share: a recorder for the information boxes that
// also gives back the file dialogs a test replaced, and a counter of a
// widget's paints.

#include <QEvent>
#include <QObject>
#include <QString>
#include <QWidget>

#include <ostream>
#include <vector>

#include "viewer/uiseams.h"

// Failed comparisons print texts as text.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace edftest {

// Records every information box instead of showing it; the open and save
// dialogs, should a test replace them, are given back at the end too.
struct BoxRecorder {
  struct Box {
    QString title, text;
  };
  std::vector<Box> boxes;
  uiseams::MessageBox saved = uiseams::information;
  uiseams::FileDialog savedopen = uiseams::getOpenFileName;
  uiseams::FileDialog savedsave = uiseams::getSaveFileName;
  BoxRecorder()
  {
    uiseams::information = [this](QWidget *, const QString &title, const QString &text) {
      boxes.push_back({title, text});
    };
  }
  ~BoxRecorder()
  {
    uiseams::information = saved;
    uiseams::getOpenFileName = savedopen;
    uiseams::getSaveFileName = savedsave;
  }
  BoxRecorder(const BoxRecorder &) = delete;
  BoxRecorder &operator=(const BoxRecorder &) = delete;
};

// Counts the paint events of the widgets it is installed on.
class PaintCounter : public QObject {
public:
  int paints = 0;
  bool eventFilter(QObject *, QEvent *e) override
  {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace edftest

#endif
