/*
 * Opens the recording data box and the about box of a real main window through their menu actions
 * and checks what they show. The data tests first build an EDF file in memory, have the window
 * open it, then compare the dialog's single label with the header values that went in. The about
 * tests need no recording and read the text browser's document instead. A test that closes its box
 * runs the pending deletions before it counts windows, because a closed window counts until it is
 * destroyed.
 */
#include "tests/dialogs/dialoghelpers.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>
#include <QUrl>

#include <vector>

using namespace dialogtest;
using namespace edftest;

namespace {

// Patient X, recording Y, 01.02.03 04.05.06, three graph signals of 256
// samples per record and an annotation signal.
EdfFile headerexample(const std::string &duration, int records)
{
  EdfFile f;
  SignalHeader s;
  s.spr = "256";
  // The annotation signal counts as a signal of the header, so the dialog is expected to report 4
  // and not 3.
  f.signalheaders = {s, s, s, annotationsignal(8)};
  f.duration = duration;
  f.records(records, nullptr, [](int r) { return timekeeping("+" + std::to_string(r)); });
  return f;
}

// EXPECT stands here since ASSERT needs a void function; without a label the empty string makes
// the caller's comparison fail instead of reading past the list.
QString labeltext(QWidget *dialog)
{
  const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
  EXPECT_EQ(labels.size(), 1);
  return labels.isEmpty() ? QString() : labels[0]->text();
}

}  // namespace

using RecordingData = DialogTest;

TEST_F(RecordingData, ShowsTheEightLinesOfTheHeader)
{
  openrecording(headerexample("1", 3600));
  QWidget *dialog = trigger("edfdataaction", "EDF DATA");
  ASSERT_NE(dialog, nullptr);
  // Total time is records times duration: 3600 records of 1 second give 3600.00.
  EXPECT_EQ(labeltext(dialog),
            "Patient id:X\nRecord id:Y\nStarttime:04.05.06\nStartdate:01.02.03\n"
            "Record duration:1.00\nNum of Records:3600\nTotal time:3600.00\nNum of signals:4");
  QTest::mouseClick(button(dialog, "O.K."), Qt::LeftButton);
  processdeletes();
  EXPECT_EQ(livewindows("EDF DATA"), 0);
}

TEST_F(RecordingData, HalfSecondRecordsAndTotalTimeOfSignalZero)
{
  openrecording(headerexample("0.5", 10));
  QWidget *dialog = trigger("edfdataaction", "EDF DATA");
  ASSERT_NE(dialog, nullptr);
  const QStringList lines = labeltext(dialog).split('\n');
  // Stops the test before the lines are indexed below.
  ASSERT_EQ(lines.size(), 8);
  EXPECT_EQ(lines[4], "Record duration:0.50");
  // 10 records of 0.5 seconds make 5.00, so the fraction must survive the multiplication.
  EXPECT_EQ(lines[6], "Total time:5.00");
}

TEST_F(RecordingData, IdentificationShowsAsWritten)
{
  EdfFile f = headerexample("1", 1);
  f.patient = "<b>P</b> &amp; <i>";
  openrecording(f);
  QWidget *dialog = trigger("edfdataaction", "EDF DATA");
  ASSERT_NE(dialog, nullptr);
  QLabel *label = dialog->findChild<QLabel *>();
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->text().startsWith("Patient id:<b>P</b> &amp; <i>\n"));
  // text() returns the string as it was set, whatever the format, so only this check shows that
  // the tags are not rendered.
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST_F(RecordingData, NothingWithoutARecording)
{
  EXPECT_EQ(trigger("edfdataaction", "EDF DATA"), nullptr);
  EXPECT_EQ(livewindows("EDF DATA"), 0);
}

namespace {

// Stands in for the desktop's handler of web addresses.
class UrlRecorder : public QObject {
  Q_OBJECT

public:
  std::vector<QUrl> opened;

public Q_SLOTS:
  // QDesktopServices calls this slot by its name through the meta-object, hence the Q_OBJECT class
  // and the moc include at the end.
  void open(const QUrl &url) { opened.push_back(url); }
};

struct Anchor {
  QString href;
  int position;  // inside the anchor's text
};

// Takes the middle of each anchor fragment, so that a click there is clear of its edges: a
// fragment at 40 with length 10 gives 45.
std::vector<Anchor> anchors(const QTextDocument *doc)
{
  std::vector<Anchor> out;
  for (QTextBlock b = doc->begin(); b != doc->end(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      if (frag.charFormat().isAnchor())
        out.push_back({frag.charFormat().anchorHref(), frag.position() + frag.length() / 2});
    }
  return out;
}

}  // namespace

using About = DialogTest;

TEST_F(About, OpensWithoutARecording)
{
  QWidget *box = trigger("aboutaction", "About Sorvane");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
  auto *browser = box->findChild<QTextBrowser *>();
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(browser->toPlainText().startsWith("Sorvane v1.6\n"));
  EXPECT_TRUE(browser->toPlainText().contains("Copyright"));
  EXPECT_TRUE(browser->toPlainText().contains("The Sorvane developers"));
  // The browser is 14 text lines high, so at a line spacing of 15 pixels it would be 210.
  EXPECT_EQ(browser->height(), 14 * QFontMetrics(browser->font()).lineSpacing());
  QTest::mouseClick(button(box, "O.K."), Qt::LeftButton);
  processdeletes();
  EXPECT_EQ(livewindows("About Sorvane"), 0);
}

// Each link goes to the desktop's handler; the box stays open.
TEST_F(About, LinksOpenOutsideAndTheBoxStays)
{
  QWidget *box = trigger("aboutaction", "About Sorvane");
  ASSERT_NE(box, nullptr);
  auto *browser = box->findChild<QTextBrowser *>();
  ASSERT_NE(browser, nullptr);
  const std::vector<Anchor> links = anchors(browser->document());
  ASSERT_EQ(links.size(), 2u);

  UrlRecorder recorder;
  const QString scheme = QUrl(links[0].href).scheme();
  ASSERT_FALSE(scheme.isEmpty());
  // Handlers are registered per scheme, so the second link is recorded only if it shares the
  // scheme of the first.
  QDesktopServices::setUrlHandler(scheme, &recorder, "open");
  box->layout()->activate();
  // If the browser followed a link itself, its document would change and differ from this copy.
  const QString before = browser->toHtml();
  for (const Anchor &link : links) {
    QTextCursor cursor(browser->document());
    cursor.setPosition(link.position);
    // cursorRect() is in viewport coordinates, which is why the click goes to the viewport and not
    // to the browser.
    const QPoint p = browser->cursorRect(cursor).center();
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, p);
  }
  // Unset before the next ASSERT, which may leave the test early while the handler still points to
  // the local recorder.
  QDesktopServices::unsetUrlHandler(scheme);
  ASSERT_EQ(recorder.opened.size(), 2u);
  EXPECT_EQ(recorder.opened[0], QUrl(links[0].href));
  EXPECT_EQ(recorder.opened[1], QUrl(links[1].href));
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(browser->toHtml(), before);
}

#include "datawindow_test.moc"
