#include "dialogs/annotationswindowhandler.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <memory>
#include <string_view>

#include "edf/edffilehandler.h"
#include "viewer/annotationindex.h"
#include "viewer/sorvanewindow.h"

namespace {

// A text never holds a zero byte (one ends its TAL), so its whole length
// can be handed over.
QString utf8(std::string_view s)
{
  return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

}  // namespace

AnnotationsWindowHandler::AnnotationsWindowHandler(EDFfilehandler &filehandler_,
                                                   SorvaneWindow &mainwindow_)
  : filehandler(filehandler_), mainwindow(mainwindow_)
{
}

void AnnotationsWindowHandler::open()
{
  if (!mainwindow.fileIsOpen()) return;

  // Owned here until shown: a dialog that runs out of memory half built
  // goes with the exception.
  std::unique_ptr<QWidget> owner(new QWidget);
  QWidget *window = owner.get();
  annotationswindow = window;
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowModality(Qt::ApplicationModal);
  window->setWindowTitle("EDF Annotations");
  auto *mainlayout = new QVBoxLayout;
  window->setLayout(mainlayout);

  const int annot = filehandler.annotsignal;
  if (annot == -1) {
    mainlayout->addWidget(new QLabel("This file does not contain annotations"));
  } else {
    auto *table = new QTableWidget(0, 2);
    annotationstable = table;
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setHorizontalHeaderLabels(QStringList() << "Time" << "Annotation");

    // Every annotation of the recording, in record order, from what the
    // window collected when it opened the file.
    const AnnotationIndex &index = mainwindow.annotationIndex();
    const int count = static_cast<int>(std::min<std::size_t>(index.size(), INT_MAX));
    table->setRowCount(count);
    for (int row = 0; row < count; ++row) {
      table->setItem(row, 0, new QTableWidgetItem(utf8(index.time(row))));
      table->setItem(row, 1, new QTableWidgetItem(utf8(index.text(row))));
    }
    // Records whose areas could not be read list nothing; the user must
    // not take that for a recording without those annotations.
    if (mainwindow.annotationsUnread()) {
      auto *unread = new QLabel("Some data records could not be read: their annotations are not listed.");
      unread->setObjectName("unreadannotations");
      mainlayout->addWidget(unread);
    }

    mainlayout->addWidget(table);
    ignorenextchange = true;
    connect(table, &QTableWidget::currentItemChanged, table,
            [this](QTableWidgetItem *, QTableWidgetItem *) { annotationchanged(); });
  }

  auto *buttons = new QHBoxLayout;
  auto *ok = new QPushButton("O.K.");
  buttons->addWidget(ok);
  connect(ok, SIGNAL(clicked()), window, SLOT(close()));
  mainlayout->addLayout(buttons, 0);

  // Shown while still owned: showing a large dialog needs memory too.
  window->show();
  owner.release();
}

void AnnotationsWindowHandler::annotationchanged()
{
  if (ignorenextchange) {
    ignorenextchange = false;
    return;
  }
  const int row = annotationstable->currentRow();
  if (row < 0) return;
  const QTableWidgetItem *item = annotationstable->item(row, 0);
  if (item == nullptr) return;
  // The row is the annotation's number: the table lists them all in order.
  const AnnotationIndex &index = mainwindow.annotationIndex();
  double onset = 0;
  if (static_cast<std::size_t>(row) >= index.size()
      || !index.jumptarget(static_cast<std::size_t>(row), &onset))
    return;
  mainwindow.setStartTime(onset);
  mainwindow.repaint();
}
