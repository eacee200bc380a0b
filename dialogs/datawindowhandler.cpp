/*
 * Shows two modal windows: the open recording's header data as plain text, and an About page as
 * HTML. Each call builds a new window that deletes itself when closed, so the handler keeps no
 * pointer to it. Header texts pass through headertext() into a plain-text label, while the build's
 * About values are escaped before they join the markup.
 */
#include "dialogs/datawindowhandler.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

#include "edf/edffilehandler.h"
#include "viewer/headertext.h"
#include "viewer/sorvanewindow.h"

// The About box's addresses and closing line come from the build; these
// neutral values stand in when a build names none.
#ifndef SORVANE_ABOUT_PROJECT_URL
#define SORVANE_ABOUT_PROJECT_URL "https://sorvane.example.org/"
#endif
#ifndef SORVANE_ABOUT_REPOSITORY_URL
#define SORVANE_ABOUT_REPOSITORY_URL "https://git.example.org/sorvane/sorvane"
#endif
#ifndef SORVANE_ABOUT_COPYRIGHT_YEARS
#define SORVANE_ABOUT_COPYRIGHT_YEARS "2024"
#endif
#ifndef SORVANE_ABOUT_CONTACT
#define SORVANE_ABOUT_CONTACT "sorvane@example.org"
#endif

namespace {

const char *const version = "v1.6";

// Escapes the address once for both places: a quote would end the href early, and a less-than sign
// would start a tag in the shown text.
QString link(const QString &address)
{
  const QString escaped = address.toHtmlEscaped();
  return "<a href=\"" + escaped + "\">" + escaped + "</a>";
}

}  // namespace

DataWindowHandler::DataWindowHandler(EDFfilehandler &filehandler_, SorvaneWindow &mainwindow_)
  : filehandler(filehandler_), mainwindow(mainwindow_)
{
}

void DataWindowHandler::open()
{
  if (!mainwindow.fileIsOpen()) return;

  // The identification, date and time fields are the header's bytes, shown
  // as written; the numbers are bounded, so their text always fits.
  char numbers[512];
  // The total is signal 0's sample count times the record duration, divided by its samples per
  // record: 921600 samples at 256 per 1 s record give 3600.00. It is 0 without signals, and a
  // total-time annotation may make it differ from records times duration.
  std::snprintf(numbers, sizeof numbers,
                "\nRecord duration:%.2f\nNum of Records:%lld\nTotal time:%.2f\nNum of signals:%d",
                static_cast<double>(filehandler.recordduration),
                static_cast<long long>(filehandler.numofrecords),
                static_cast<double>(filehandler.totaltime(0)), filehandler.numofsignals);
  const QString text = "Patient id:" + headertext(filehandler.patientid) + "\nRecord id:"
                       + headertext(filehandler.recordid) + "\nStarttime:"
                       + headertext(filehandler.starttime) + "\nStartdate:"
                       + headertext(filehandler.startdate) + QString::fromUtf8(numbers);

  // No parent owns the window. Closing deletes it together with the label and button, which its
  // layout makes its children.
  auto *window = new QWidget;
  auto *layout = new QVBoxLayout;
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowModality(Qt::ApplicationModal);
  window->setWindowTitle("EDF DATA");
  window->setLayout(layout);

  // The identification texts are the file's bytes; they must show as
  // written, never be read as markup.
  auto *label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  layout->addWidget(label);

  auto *ok = new QPushButton("O.K.");
  layout->addWidget(ok);
  connect(ok, SIGNAL(clicked()), window, SLOT(close()));
  // Returns at once: the window's modality, not a nested event loop, holds back the other windows.
  window->show();
}

void DataWindowHandler::openAbout()
{
  // Kept apart from the rest of the page because its width also sets the browser's width below.
  const QString closingline = QString("<br><br>Copyright ")
                              + QString(SORVANE_ABOUT_COPYRIGHT_YEARS).toHtmlEscaped()
                              + " The Sorvane developers, "
                              + QString(SORVANE_ABOUT_CONTACT).toHtmlEscaped();
  QString html;
  html += QString("<b>Sorvane ") + version + "</b><br>";
  html += "A viewer for EDF and EDF+ biosignal recordings.<br><br>";
  html += "Project page:<br>" + link(SORVANE_ABOUT_PROJECT_URL) + "<br>";
  html += "Github Page:<br>" + link(SORVANE_ABOUT_REPOSITORY_URL);
  html += closingline;

  auto *window = new QWidget;
  auto *layout = new QVBoxLayout;
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowModality(Qt::ApplicationModal);
  window->setWindowTitle("About Sorvane");
  window->setLayout(layout);

  auto *browser = new QTextBrowser;
  browser->setHtml(html);
  // Without this the browser would try to load a clicked address as its own next page.
  browser->setOpenExternalLinks(true);
  const QFontMetrics fm(browser->font());
  // Room for 14 lines, so 224 pixels at a line spacing of 16.
  browser->setFixedHeight(14 * fm.lineSpacing());
  browser->setFixedWidth(fm.horizontalAdvance(closingline) + 2);
  layout->addWidget(browser);

  auto *ok = new QPushButton("O.K.");
  layout->addWidget(ok);
  connect(ok, SIGNAL(clicked()), window, SLOT(close()));
  window->show();
}
