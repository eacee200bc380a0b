#ifndef SORVANE_VIEWER_GOTOTIMEDIALOG_H
#define SORVANE_VIEWER_GOTOTIMEDIALOG_H

#include <QDialog>

class QLabel;
class QLineEdit;

// Asks for an elapsed time to move the view to: one field ("gototimeedit")
// taking h:mm:ss, m:ss or seconds.  Enter goes there when the text is a
// time within the recording; otherwise the dialog says what is wrong
// ("gototimeerror") and stays.  Escape cancels.  It runs no modal loop of
// its own: shown with open(), it blocks its parent window only.
class GoToTimeDialog : public QDialog {
  Q_OBJECT

public:
  // `current` is the text the field starts with; `total` the length of
  // the recording in seconds.
  GoToTimeDialog(QWidget *parent, const QString &current, double total);

  void accept() override;

signals:
  void chosen(double seconds);

private:
  QLineEdit *edit = nullptr;
  QLabel *error = nullptr;
  double totaltime;
};

#endif
