#include "viewer/uiseams.h"

#include <QFileDialog>
#include <QMessageBox>

namespace uiseams {

FileDialog getOpenFileName = [](QWidget *parent, const QString &caption, const QString &dir,
                                const QString &filter) {
  return QFileDialog::getOpenFileName(parent, caption, dir, filter);
};

FileDialog getSaveFileName = [](QWidget *parent, const QString &caption, const QString &dir,
                                const QString &filter) {
  return QFileDialog::getSaveFileName(parent, caption, dir, filter);
};

MessageBox information = [](QWidget *parent, const QString &title, const QString &text) {
  // Paths and reasons come from outside: never rendered as rich text.
  QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::NoButton);
  box.exec();
};

int progressdelay = 500;

}  // namespace uiseams
