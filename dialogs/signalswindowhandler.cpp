#include "dialogs/signalswindowhandler.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "edf/edffilehandler.h"
#include "viewer/headertext.h"
#include "viewer/sorvanewindow.h"

namespace {

// Beyond this many columns the dialog grows downwards instead of sideways.
const int maxcolumns = 10;

// Up to 24 signals each row shows four lines; from 25 on one line, which
// is why the column count drops there.
int columncount(int n)
{
  const int c = n <= 24 ? n / 8 + 1 : n / 16 + 1;
  return std::min(c, maxcolumns);
}

// A tool tip is taken for rich text when it looks like markup; escaping
// the file's text and keeping its line breaks shows it as written.
QString plaintooltip(const QString &text)
{
  return "<p style='white-space:pre'>" + text.toHtmlEscaped() + "</p>";
}

}  // namespace

SignalsWindowHandler::SignalsWindowHandler(EDFfilehandler &filehandler_, SorvaneWindow &mainwindow_)
  : filehandler(filehandler_), mainwindow(mainwindow_)
{
}

void SignalsWindowHandler::open()
{
  if (!mainwindow.fileIsOpen()) return;
  const int n = std::max(0, filehandler.numofgraphsingals());

  // Owned here until shown: a dialog that runs out of memory half built
  // (thousands of signals) goes with the exception.
  std::unique_ptr<QWidget> owner(new QWidget);
  QWidget *window = owner.get();
  signalswindow = window;
  auto *mainlayout = new QVBoxLayout;
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowModality(Qt::ApplicationModal);
  window->setWindowTitle("EDF Signals");
  window->setLayout(mainlayout);

  const int c = columncount(n);
  auto *grid = new QHBoxLayout;
  std::vector<QVBoxLayout *> columns(c);
  for (QVBoxLayout *&column : columns) {
    column = new QVBoxLayout;
    grid->addLayout(column, 1);
  }

  checkboxes.assign(static_cast<std::size_t>(n), nullptr);
  for (int i = 0; i < n; ++i) {
    auto *row = new QHBoxLayout;
    auto *box = new QCheckBox;
    box->setCheckState(mainwindow.getShowSignal(i) ? Qt::Checked : Qt::Unchecked);
    checkboxes[i] = box;
    row->addWidget(box, 0);

    char label[81] = {}, dimension[81] = {};
    float physmin = 0, physmax = 0;
    int digmin = 0, digmax = 0, spr = 0;
    filehandler.getsignaldata(i, label, nullptr, dimension, &physmin, &physmax, &digmin, &digmax,
                              nullptr, &spr);
    // Label and dimension are the header's bytes, shown as written.
    char physical[128], rest[128];
    std::snprintf(physical, sizeof physical, "]\nPhysical %.2f...%.2f",
                  static_cast<double>(physmin), static_cast<double>(physmax));
    std::snprintf(rest, sizeof rest, "\nDigital :%d...%d\nSamples per record :%d", digmin,
                  digmax, spr);
    const QString name = QString("Signal %1 [").arg(i + 1) + headertext(label);
    const QString longtext =
        name + QString::fromUtf8(physical) + headertext(dimension) + QString::fromUtf8(rest);

    auto *text = new QLabel;
    text->setTextFormat(Qt::PlainText);
    if (n >= 25) {
      text->setText(name + "]");
      text->setToolTip(plaintooltip(longtext));
    } else {
      text->setText(longtext);
    }
    row->addWidget(text);
    row->setStretch(row->count() - 1, 1);
    columns[i % c]->addLayout(row, 0);
  }

  // Empty labels close the last line from the right, so that every column
  // holds as many entries as the first.
  const int fill = (c - n % c) % c;
  for (int k = 1; k <= fill; ++k) columns[c - k]->addWidget(new QLabel, 0);

  // The grid stands in a widget of its own, so that it can be measured
  // before the dialog is shown.  Larger than the screen, it scrolls inside
  // the dialog, and the buttons stay within reach.
  auto *gridwidget = new QWidget;
  grid->setContentsMargins(0, 0, 0, 0);
  gridwidget->setLayout(grid);
  const QScreen *screen = window->screen();
  const QRect available = screen ? screen->availableGeometry() : QRect();
  const int reserve = 6 * window->fontMetrics().lineSpacing();
  const QSize room(available.width() - reserve, available.height() - reserve);
  const QSize wanted = gridwidget->sizeHint();
  if (!available.isEmpty()
      && (wanted.height() > room.height() || wanted.width() > room.width())) {
    auto *scroll = new QScrollArea;
    scroll->setWidget(gridwidget);
    scroll->setWidgetResizable(true);
    const int extent = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent)
                       + 2 * scroll->frameWidth();
    scroll->setMinimumSize(std::min(wanted.width() + extent, room.width()),
                           std::min(wanted.height() + extent, room.height()));
    mainlayout->addWidget(scroll, 1);
  } else {
    mainlayout->addWidget(gridwidget, 0);
  }

  auto *buttons = new QHBoxLayout;
  auto *all = new QPushButton("Deselect/Select All");
  auto *ok = new QPushButton("O.K.");
  buttons->addWidget(all);
  buttons->addWidget(ok);
  connect(all, SIGNAL(clicked()), this, SLOT(seldeselall()));
  connect(ok, SIGNAL(clicked()), this, SLOT(closesignalswindow()));
  mainlayout->addLayout(buttons, 0);

  // Shown while still owned: showing a large dialog needs memory too.
  window->show();
  owner.release();
}

void SignalsWindowHandler::seldeselall()
{
  const bool anychecked = std::any_of(checkboxes.begin(), checkboxes.end(),
                                      [](const QCheckBox *box) { return box->isChecked(); });
  for (QCheckBox *box : checkboxes) box->setCheckState(anychecked ? Qt::Unchecked : Qt::Checked);
}

void SignalsWindowHandler::closesignalswindow()
{
  for (std::size_t i = 0; i < checkboxes.size(); ++i)
    mainwindow.setShowSignal(static_cast<int>(i), checkboxes[i]->isChecked());
  signalswindow->close();
  mainwindow.update();
}
