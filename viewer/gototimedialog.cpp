/*
 * Builds the dialog and checks the typed text when OK or Enter calls accept(). Text that does not
 * parse, or a time more than 0.05 s past the end, puts a message in the label and returns without
 * closing, so the user can correct it. Otherwise chosen() carries the seconds out before the base
 * class closes the dialog.
 */
#include "viewer/gototimedialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "viewer/timeline.h"

GoToTimeDialog::GoToTimeDialog(QWidget *parent, const QString &current, double total)
  : QDialog(parent), totaltime(total)
{
  setWindowTitle("Go to time");
  auto *layout = new QVBoxLayout(this);
  auto *prompt = new QLabel("Elapsed time (h:mm:ss, m:ss or seconds):");
  layout->addWidget(prompt);
  edit = new QLineEdit(current);
  edit->setObjectName("gototimeedit");
  // Selected, so that typing replaces the starting text.
  edit->selectAll();
  prompt->setBuddy(edit);
  layout->addWidget(edit);
  error = new QLabel;
  error->setObjectName("gototimeerror");
  error->setTextFormat(Qt::PlainText);
  layout->addWidget(error);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &GoToTimeDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &GoToTimeDialog::reject);
  layout->addWidget(buttons);
}

void GoToTimeDialog::accept()
{
  double seconds = 0;
  if (!timeline::parseelapsed(edit->text(), &seconds)) {
    error->setText("Not a time: type h:mm:ss, m:ss or seconds.");
    return;
  }
  // The end is shown to the tenth, so a time typed as shown is within.
  if (seconds > totaltime + 0.05) {
    error->setText("The recording ends at " + timeline::elapsedtext(totaltime, true) + ".");
    return;
  }
  emit chosen(seconds);
  QDialog::accept();
}
