/*
 * Gives each replaceable dialog function its ordinary behaviour, a modal Qt call. They are global
 * std::function variables, so assigning to one changes it for every later call through it, until
 * it is assigned again.
 */
#include "viewer/uiseams.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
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
  // Qt's default, AutoText, would guess rich text from anything that looks like tags.
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::NoButton);
  box.exec();
};

TextDialog getText = [](QWidget *parent, const QString &title, const QString &label, QString *text) {
  bool ok = false;
  const QString answer = QInputDialog::getText(parent, title, label, QLineEdit::Normal, *text, &ok);
  // After a cancel the caller's text stays untouched; an empty answer that was confirmed does
  // replace it.
  if (ok) *text = answer;
  return ok;
};

MenuPopup popup = [](QMenu &menu, const QPoint &globalpos) { menu.exec(globalpos); };

int progressdelay = 500;

}  // namespace uiseams
