// Header text as the file holds it, in the dialogs: a Latin-1 degree sign
// (0xB0), micro sign (0xB5) or umlaut shows as that character, and UTF-8
// shows as UTF-8, field by field.
#include "tests/dialogs/dialoghelpers.h"

#include <QLabel>
#include <QStringList>

using namespace dialogtest;
using namespace edftest;

namespace {

EdfFile latin1header()
{
  EdfFile f;
  // 0xFC followed by a letter is not valid UTF-8, while the 0xC3 0xA9 of the next field is, so one
  // header needs both decodings.
  f.patient = "M\xFCller";            // Latin-1
  f.recording = "Caf\xC3\xA9 12";     // UTF-8
  SignalHeader temp, emg;
  temp.label = "Temp \xB0";
  // The literal is split because C is a hex digit: written together, the escape would swallow it
  // and no longer fit a char.
  temp.dimension = "\xB0" "C";
  emg.label = "EMG";
  emg.dimension = "\xB5V";
  f.signalheaders = {temp, emg};
  f.records(2, nullptr);
  return f;
}

}  // namespace

using HeaderText = DialogTest;

TEST_F(HeaderText, SignalsDialogShowsLatin1LabelsAndDimensions)
{
  openrecording(latin1header());
  QWidget *dialog = trigger("signalsaction", "EDF Signals");
  ASSERT_NE(dialog, nullptr);
  QStringList texts;
  for (QLabel *l : dialog->findChildren<QLabel *>())
    if (!l->text().isEmpty()) texts << l->text();
  // The ranges and the 256 samples are SignalHeader's defaults, since latin1header() sets only
  // labels and dimensions.
  EXPECT_TRUE(texts.contains(QString::fromUtf8("Signal 1 [Temp \u00B0]\nPhysical -500.00...500.00"
                                               "\u00B0C\nDigital :-32768...32767\n"
                                               "Samples per record :256")))
      << texts.join(" | ").toStdString();
  EXPECT_TRUE(texts.contains(QString::fromUtf8("Signal 2 [EMG]\nPhysical -500.00...500.00\u00B5V\n"
                                               "Digital :-32768...32767\nSamples per record :256")))
      << texts.join(" | ").toStdString();
  // U+FFFD is what a UTF-8 decoder puts in place of bytes it can't read.
  EXPECT_FALSE(texts.join("").contains(QChar(0xFFFD)));
}

// A single encoding chosen for the whole header would spoil one of the two names: Latin-1 would
// turn the recording's two-byte letter into two characters, and UTF-8 would lose the patient's
// umlaut.
TEST_F(HeaderText, RecordingDataDecodesEachFieldOnItsOwn)
{
  openrecording(latin1header());
  QWidget *dialog = trigger("edfdataaction", "EDF DATA");
  ASSERT_NE(dialog, nullptr);
  const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
  ASSERT_EQ(labels.size(), 1);
  EXPECT_TRUE(labels[0]->text().startsWith(
      QString::fromUtf8("Patient id:M\u00FCller\nRecord id:Caf\u00E9 12\nStarttime:04.05.06\n")))
      << labels[0]->text().toStdString();
}
