// Reading EEG on the real window: filters, montages, a range per band, the
// measurement cursor and the shown traces' export, on recordings written
// byte by byte and the plot drawn offscreen.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/edfbuilder.h"
#include "tests/support/literalplot.h"
#include "tests/support/plainplot.h"
#include "tests/support/tempdir.h"
#include "tests/support/uistandins.h"
#include "viewer/csvformat.h"
#include "viewer/montagedialog.h"
#include "viewer/paintwidget.h"
#include "viewer/sorvanewindow.h"
#include "viewer/timeline.h"
#include "viewer/traces.h"
#include "viewer/uiseams.h"

using namespace edftest;

namespace {

// EEG A: a 3 Hz rhythm on a slow wave; EEG B: A less 100 uV (6553 steps);
// ECG in mV; Resp at an eighth of the rate.  One-second records.
constexpr int rate = 256, resprate = 32, seconds = 60;
std::int16_t eega(std::int64_t k)
{
  const double t = static_cast<double>(k) / rate;
  return static_cast<std::int16_t>(std::lround(9000 * std::sin(2 * M_PI * 3 * t) + 4000 * std::sin(2 * M_PI * 0.2 * t)));
}
std::int16_t sampleof(int signal, std::int64_t k)
{
  switch (signal) {
  case 0: return eega(k);
  case 1: return static_cast<std::int16_t>(eega(k) - 6553);
  case 2: return static_cast<std::int16_t>(k % rate == 0 ? 20000 : 0);
  default: return static_cast<std::int16_t>(std::lround(12000 * std::sin(2 * M_PI * 0.25 * k / resprate)));
  }
}
// The physical value of a sample of every signal here: -500..500 (or
// -5..5 mV) over the whole 16-bit range.
double physical(int signal, std::int16_t d)
{
  const double range = signal == 2 ? 10 : 1000;
  return -range / 2 + (d + 32768.0) * range / 65535;
}

std::string writeeeg(const TempDir &dir, const std::string &name = "eeg.edf")
{
  EdfFile f;
  const char *labels[] = {"EEG A", "EEG B", "ECG", "Resp"};
  for (int i = 0; i < 4; ++i) {
    SignalHeader s;
    s.label = labels[i];
    s.spr = std::to_string(i == 3 ? resprate : rate);
    if (i == 2) {
      s.dimension = "mV";
      s.physmin = "-5";
      s.physmax = "5";
    }
    f.signalheaders.push_back(s);
  }
  f.records(seconds, [](int signal, std::int64_t k) { return sampleof(signal, k); });
  const std::string path = dir.file(name);
  f.write(path);
  return path;
}

struct EegView {
  TempDir dir;
  BoxRecorder boxes;
  std::unique_ptr<SorvaneWindow> window = std::make_unique<SorvaneWindow>();
  PaintWidget *plot = window->findChild<PaintWidget *>("paintwidget");
  std::string path = writeeeg(dir);

  EegView()
  {
    plainplot(*window);
    plot->setFixedSize(600, 400);
    EXPECT_TRUE(window->fileOpen(path.c_str()));
  }
  QImage paint(double start)
  {
    window->setStartTime(start);
    QImage image(plot->size(), QImage::Format_RGB32);
    plot->render(&image);
    return image;
  }
  const TraceSetup &setup() const { return window->traceSetup(); }
  montage::Derivation bipolar(int a, int b) const { return *montage::bipolar(setup().signalinfo(), a, b); }
};

// Bands of 400 / n pixels with 10 free on every side.
struct BandRows {
  int top, bottom;
};
BandRows band(int g, int n, int height = 400) { return {g * (height / n) + 10, (g + 1) * (height / n) - 10}; }

bool istrace(QRgb p) { return qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) > 0x30 && qRed(p) != 0x99; }

// Rows in column x from `top` to `bottom` where the trace's grey lies.
std::vector<int> tracerows(const QImage &image, int x, int top, int bottom)
{
  std::vector<int> rows;
  for (int y = top; y <= bottom; ++y)
    if (istrace(image.pixel(x, y))) rows.push_back(y);
  return rows;
}

// Whether `text` stands in `image` at `at` as a painter writes it in
// `font`, over whatever lines lie under it.
bool showstext(const QImage &image, const QString &text, QPoint at, const QFont &font)
{
  QImage expected(image.size(), QImage::Format_RGB32);
  expected.fill(Qt::black);
  QPainter p(&expected);
  p.setFont(font);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QColor(0x99, 0x99, 0x99));
  p.drawText(at, text);
  p.end();
  const QRect box = QFontMetrics(font).boundingRect(text).translated(at);
  int differing = 0, inked = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) {
      if (!image.rect().contains(x, y)) continue;
      // Pixels the text covers whole, which the lines under it cannot
      // tint, and those it leaves alone, where no text of another shape
      // may stand.
      const bool whole = expected.pixel(x, y) == qRgb(0x99, 0x99, 0x99);
      inked += whole;
      differing += whole ? image.pixel(x, y) != expected.pixel(x, y)
                         : expected.pixel(x, y) == qRgb(0, 0, 0) && image.pixel(x, y) == qRgb(0x99, 0x99, 0x99);
    }
  return inked > 10 && differing == 0;
}

TEST(EegFilters, APageIsDrawnAlikeFromEitherSideAndTheLabelsSayWhatIsInForce)
{
  EegView v;
  v.window->screentimechanged("5");
  const QImage plain = v.paint(20);
  ASSERT_TRUE(v.window->setFilters({0.5, 70, 50, 2}));
  v.paint(10);
  const QImage fromleft = v.paint(20);
  v.paint(30);
  const QImage fromright = v.paint(20);
  EXPECT_EQ(maxdifference(fromleft, fromright), 0);
  EXPECT_GT(maxdifference(fromleft, plain), 100);

  // Resp, at 32 Hz, cannot take the low-pass or the notch: drawn with the
  // high-pass alone, as a box said.
  EXPECT_EQ(v.setup().label(0), "EEG A HP 0.5 Hz LP 70 Hz N 50");
  EXPECT_EQ(v.setup().label(3), "Resp HP 0.5 Hz");
  ASSERT_EQ(v.boxes.boxes.size(), 1u);
  EXPECT_TRUE(v.boxes.boxes[0].text.contains("Resp")) << v.boxes.boxes[0].text.toStdString();
}

TEST(EegFilters, WhatNoTraceCanTakeIsRefusedAndTheFiltersStay)
{
  EegView v;
  ASSERT_TRUE(v.window->setFilters({1, 0, 0, 2}));
  EXPECT_FALSE(v.window->setFilters({1, 200, 0, 2}));
  EXPECT_EQ(v.setup().allfilters(), (filters::FilterSettings{1, 0, 0, 2}));
  ASSERT_EQ(v.boxes.boxes.size(), 1u);
  EXPECT_TRUE(v.boxes.boxes[0].text.contains("half the signal's sample rate")) << v.boxes.boxes[0].text.toStdString();
  EXPECT_EQ(QSettings("Sorvane", "Sorvane").value("filter/lowpass").toDouble(), 0);
  // A band's own filter is refused the same way.
  EXPECT_FALSE(v.window->setTraceFilters(3, filters::FilterSettings{0, 20, 0, 2}));
  EXPECT_FALSE(v.setup().ownfilters(3));
}

TEST(EegSettings, TheFiltersAndTheLastMontageComeBackAtTheNextOpen)
{
  EegView v;
  ASSERT_TRUE(v.window->setFilters({0.3, 35, 60, 3}));
  const montage::Montage m = {v.bipolar(0, 1), *montage::single(v.setup().signalinfo(), 2, -2.0)};
  v.window->setMontage(m);
  QSettings settings("Sorvane", "Sorvane");
  EXPECT_EQ(settings.value("filter/highpass").toDouble(), 0.3);
  EXPECT_EQ(settings.value("filter/lowpass").toDouble(), 35);
  EXPECT_EQ(settings.value("filter/notch").toDouble(), 60);
  EXPECT_EQ(settings.value("filter/order").toInt(), 3);

  SorvaneWindow again;
  ASSERT_TRUE(again.fileOpen(v.path.c_str()));
  EXPECT_EQ(again.traceSetup().allfilters(), (filters::FilterSettings{0.3, 35, 60, 3}));
  EXPECT_EQ(again.traceSetup().currentmontage(), m);
  EXPECT_FALSE(again.traceSetup().plainmontage());

  // A recording without those labels shows every signal alone.
  EdfFile other;
  other.signalheaders = {SignalHeader{}};
  other.records(2, [](int, std::int64_t) { return 0; });
  other.write(v.dir.file("other.edf"));
  ASSERT_TRUE(again.fileOpen(v.dir.file("other.edf").c_str()));
  EXPECT_TRUE(again.traceSetup().plainmontage());
}

TEST(EegMontage, ABipolarTraceIsDrawnWhereTheDifferenceLies)
{
  EegView v;
  v.window->setMontage({v.bipolar(0, 1)});
  const QImage image = v.paint(10);
  // A - B is 6553 steps, 99.99 uV, everywhere: one flat line at that level
  // of the band's -500..500 uV.
  const BandRows b = band(0, 1);
  const int row = static_cast<int>(b.bottom - (6553 * 1000.0 / 65535 + 500) / 1000 * (b.bottom - b.top));
  for (int x : {200, 350, 500}) {
    // Where a grid line lies under it, that row is the grid's green mixed in.
    const std::vector<int> rows = tracerows(image, x, b.top + 12, b.bottom - 2);
    EXPECT_TRUE(rows == (std::vector<int>{row - 1, row}) || rows == std::vector<int>{row}
                || rows == std::vector<int>{row - 1})
        << "x " << x;
  }
}

// Stands in for the context menu: triggers the named actions of the menu
// it is given, as a user would choose them.
struct MenuChoice {
  uiseams::MenuPopup saved = uiseams::popup;
  std::vector<QString> names;
  explicit MenuChoice(std::vector<QString> n) : names(std::move(n))
  {
    uiseams::popup = [this](QMenu &menu, const QPoint &) {
      for (const QString &name : names)
        if (QAction *a = menu.findChild<QAction *>(name)) a->trigger();
    };
  }
  ~MenuChoice() { uiseams::popup = saved; }
};

TEST(EegScale, TheBandMenuFitsTheRangeToThePageAndSetsTheBandsFilter)
{
  EegView v;
  v.window->screentimechanged("2");
  v.paint(4);
  {
    MenuChoice choose({"scale_fit", "lowpass_30"});
    QTest::mouseClick(v.plot, Qt::RightButton, Qt::NoModifier, QPoint(300, 50));
  }
  double low = INFINITY, high = -INFINITY;
  for (std::int64_t k = 4 * rate; k < 6 * rate; ++k) {
    low = std::min(low, physical(0, eega(k)));
    high = std::max(high, physical(0, eega(k)));
  }
  ASSERT_TRUE(v.setup().scale(0));
  EXPECT_DOUBLE_EQ(v.setup().scale(0)->low, low);
  EXPECT_DOUBLE_EQ(v.setup().scale(0)->high, high);
  EXPECT_FALSE(v.setup().scale(1));
  EXPECT_EQ(v.setup().filtersof(0).lowpass, 30);
  EXPECT_EQ(v.setup().filtersof(1).lowpass, 0);
}

struct LabelCase {
  const char *name;
  double zoom;
  bool ranged;  // the band's range set to -100..50
  const char *low, *high;
};

void PrintTo(const LabelCase &c, std::ostream *os) { *os << c.name; }

class EegScaleLabels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(EegScaleLabels, GiveTheRangeDrawn)
{
  const LabelCase &c = GetParam();
  EegView v;
  v.window->yzoomchanged(QString::number(c.zoom));
  if (c.ranged) v.window->setTraceScale(0, plotmath::Range{-100, 50});
  const QImage image = v.paint(0);
  const BandRows b = band(0, 4);
  EXPECT_TRUE(showstext(image, c.low, {12, b.bottom - 2}, v.plot->font())) << c.low;
  EXPECT_TRUE(showstext(image, c.high, {12, b.top + 10}, v.plot->font())) << c.high;
}

INSTANTIATE_TEST_SUITE_P(Cases, EegScaleLabels,
                         ::testing::Values(LabelCase{"Stored", 1, false, "-500.00 uV", "500.00 uV"},
                                           LabelCase{"StoredZoomTwo", 2, false, "-250.00 uV", "250.00 uV"},
                                           LabelCase{"Ranged", 1, true, "-100.00 uV", "50.00 uV"},
                                           LabelCase{"RangedZoomTwo", 2, true, "-62.50 uV", "12.50 uV"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Band 0's trace, which runs far past both of its edges, is cut there: no
// pixel of it outside the band, and the trace along both edges.
void expectcutatband0(const QImage &image)
{
  const BandRows b0 = band(0, 4), b1 = band(1, 4);
  int attop = 0, atbottom = 0;
  // Right of the band labels, which stand on the band's top edge.
  for (int x = 200; x < 590; ++x) {
    for (int y = b0.bottom + 1; y < b1.top - 1; ++y)
      ASSERT_EQ(image.pixel(x, y), qRgb(0, 0, 0)) << "x " << x << " y " << y;
    for (int y = 0; y < b0.top - 1; ++y) ASSERT_EQ(image.pixel(x, y), qRgb(0, 0, 0)) << "x " << x << " y " << y;
    attop += istrace(image.pixel(x, b0.top - 1));
    atbottom += istrace(image.pixel(x, b0.bottom - 1));
  }
  // Cut, not left out: the trace runs along both edges.
  EXPECT_GT(attop, 30);
  EXPECT_GT(atbottom, 30);
}

TEST(EegScale, ATraceThatLeavesItsBandIsCutAtItsEdges)
{
  EegView v;
  // +-1 uV: A's +-200 uV swing runs far past both edges of band 0.
  v.window->setTraceScale(0, plotmath::Range{-1, 1});
  expectcutatband0(v.paint(0));
}

TEST(EegScale, AStoredTraceZoomedPastItsBandIsCutAtItsEdges)
{
  EegView v;
  // Neither filter, montage nor range: the stored samples, zoomed.
  v.window->yzoomchanged("300");
  expectcutatband0(v.paint(0));
}

int xof(const SorvaneWindow &w, double seconds)
{
  return static_cast<int>(std::lround(10 + (seconds - w.getStartTime()) / w.getScreenTime() * 580));
}

TEST(EegCursor, AClickShowsTheTimeAndEveryTracesValueAtItsNearestSample)
{
  EegView v;
  v.window->screentimechanged("10");
  v.paint(20);
  const int x = 300;
  QTest::mouseClick(v.plot, Qt::LeftButton, Qt::NoModifier, QPoint(x, 100));
  ASSERT_TRUE(v.plot->hascursor());
  const double t = 20 + (x - 10) / 580.0 * 10;
  const PaintWidget::Readout r = v.plot->cursorreadout();
  EXPECT_EQ(r.time, timeline::elapsedtext(t, 3) + "   " + timeline::clocktext(v.window->recordingStart(), t, 3));
  EXPECT_TRUE(r.time.startsWith("0:00:25.000   04:05:31.000 01.02.2003")) << r.time.toStdString();
  ASSERT_EQ(r.values.size(), 4u);
  for (int s = 0; s < 4; ++s) {
    const int spr = s == 3 ? resprate : rate;
    const double value = physical(s, sampleof(s, std::llround(t * spr)));
    EXPECT_EQ(r.values[s], QString::number(value, 'g', 6) + (s == 2 ? " mV" : " uV")) << s;
  }
  // The line, in the cursor's colour, across the bands.
  const QImage image = v.paint(20);
  EXPECT_EQ(image.pixel(xof(*v.window, t), 60), qRgb(0x40, 0xC8, 0xFF));
  EXPECT_EQ(image.pixel(xof(*v.window, t), 300), qRgb(0x40, 0xC8, 0xFF));

  // Shift and a drag measure from where the drag began.
  QTest::mousePress(v.plot, Qt::LeftButton, Qt::ShiftModifier, QPoint(200, 100));
  QMouseEvent move(QEvent::MouseMove, QPointF(420, 100), Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  QApplication::sendEvent(v.plot, &move);
  QTest::mouseRelease(v.plot, Qt::LeftButton, Qt::ShiftModifier, QPoint(420, 100));
  const double from = 20 + 190 / 580.0 * 10, to = 20 + 410 / 580.0 * 10;
  const PaintWidget::Readout span = v.plot->cursorreadout();
  EXPECT_TRUE(span.time.endsWith(QString::number(to - from, 'f', 3) + " s")) << span.time.toStdString();
  const double delta = physical(0, sampleof(0, std::llround(to * rate))) - physical(0, sampleof(0, std::llround(from * rate)));
  EXPECT_EQ(span.values[0], "\u0394 " + QString::number(delta, 'g', 6) + " uV");

  // Escape, or a click elsewhere in the window, takes it away.
  v.window->show();
  QTest::keyClick(v.plot, Qt::Key_Escape);
  EXPECT_FALSE(v.plot->hascursor());
  QTest::mouseClick(v.plot, Qt::LeftButton, Qt::NoModifier, QPoint(x, 100));
  ASSERT_TRUE(v.plot->hascursor());
  QTest::mouseClick(v.window->findChild<QLineEdit *>("yzoomedit"), Qt::LeftButton);
  EXPECT_FALSE(v.plot->hascursor());
}

TEST(EegCursor, AFilteredTracesValueIsTheOneThePageDraws)
{
  EegView v;
  ASSERT_TRUE(v.window->setFilters({0.5, 30, 0, 4}));
  v.window->setMontage({v.bipolar(0, 2 - 1), *montage::single(v.setup().signalinfo(), 0)});
  v.window->screentimechanged("4");
  v.paint(12);
  v.plot->setcursor(13.3);
  const std::vector<std::vector<double>> page = traces::computepage(
      v.window->edfHandler(), v.setup().signalinfo(), v.setup().tracelist(), 12 * rate, 4 * rate);
  const std::size_t i = static_cast<std::size_t>(std::llround(13.3 * rate) - 12 * rate);
  const PaintWidget::Readout r = v.plot->cursorreadout();
  EXPECT_EQ(r.values[0], QString::number(page[0][i], 'g', 6) + " uV");
  EXPECT_EQ(r.values[1], QString::number(page[1][i], 'g', 6) + " uV");
  EXPECT_NE(r.values[1], QString::number(physical(0, eega(std::llround(13.3 * rate))), 'g', 6) + " uV");
}

std::vector<std::string> lines(const std::string &text)
{
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(EegExport, WritesTheShownTracesOfTheWholeRecordingAsComputed)
{
  EegView v;
  ASSERT_TRUE(v.window->setFilters({0.5, 0, 0, 2}));
  v.window->setMontage({v.bipolar(0, 1), *montage::single(v.setup().signalinfo(), 3)});
  const QString out = QString::fromStdString(v.dir.file("shown.csv"));
  ASSERT_TRUE(v.window->exportShownTraces(out));
  const std::vector<std::string> got = lines(readfile(v.dir.file("shown.csv")));
  ASSERT_EQ(got.size(), 1u + seconds * rate);
  EXPECT_EQ(got[0], "EEG A-B HP 0.5 Hz (uV);Resp HP 0.5 Hz (uV)");
  // Filtered from the first sample on, in its steady state.
  const std::vector<std::vector<double>> all = traces::computepage(
      v.window->edfHandler(), v.setup().signalinfo(), v.setup().tracelist(), 0, seconds * rate);
  for (std::size_t i = 0; i < all[0].size(); ++i) {
    char a[16], b[16];
    std::string expected(a, static_cast<std::size_t>(csvformat::formatvalue(static_cast<float>(all[0][i]), a)));
    expected += ';';
    // Resp's field is empty past its own samples.
    if (i < static_cast<std::size_t>(seconds * resprate))
      expected.append(b, static_cast<std::size_t>(csvformat::formatvalue(static_cast<float>(all[1][i]), b)));
    ASSERT_EQ(got[i + 1], expected) << "line " << i + 1;
  }
  EXPECT_TRUE(v.boxes.boxes.empty());
}

TEST(EegExport, CancelLeavesNoFileAndAFailureIsTold)
{
  EegView v;
  const int saveddelay = uiseams::progressdelay;
  uiseams::progressdelay = 0;
  QTimer::singleShot(0, [] {
    for (QWidget *top : QApplication::topLevelWidgets())
      if (auto *d = qobject_cast<QProgressDialog *>(top); d && d->isVisible())
        if (auto *cancel = d->findChild<QPushButton *>()) cancel->click();
  });
  EXPECT_FALSE(v.window->exportShownTraces(QString::fromStdString(v.dir.file("cancelled.csv"))));
  uiseams::progressdelay = saveddelay;
  EXPECT_FALSE(QFile::exists(QString::fromStdString(v.dir.file("cancelled.csv"))));
  EXPECT_TRUE(v.boxes.boxes.empty());

  EXPECT_FALSE(v.window->exportShownTraces(QString::fromStdString(v.dir.file("no/such/folder.csv"))));
  ASSERT_EQ(v.boxes.boxes.size(), 1u);
  EXPECT_EQ(v.boxes.boxes[0].title, "Cannot write file...");
  // The File menu's entry asks for the name as the stored samples' export does.
  QString asked;
  uiseams::getSaveFileName = [&asked](QWidget *, const QString &caption, const QString &, const QString &filter) {
    asked = caption + " " + filter;
    return QString();
  };
  v.window->findChild<QAction *>("exportshownaction")->trigger();
  EXPECT_EQ(asked, "Create New File CSV (*.csv)");
}

MontageDialog *opendialog(SorvaneWindow &w)
{
  w.findChild<QAction *>("editmontageaction")->trigger();
  return w.findChild<MontageDialog *>("montagedialog");
}

QComboBox *cell(MontageDialog *d, int row, int column)
{
  return static_cast<QComboBox *>(d->findChild<QTableWidget *>("montagetable")->cellWidget(row, column));
}

TEST(EegMontageDialog, BuildsRefusesSavesAndLoadsThroughItsSeams)
{
  EegView v;
  MontageDialog *d = opendialog(*v.window);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->findChild<QTableWidget *>("montagetable")->rowCount(), 4);
  cell(d, 0, MontageDialog::kindcolumn)->setCurrentIndex(MontageDialog::bipolar);
  cell(d, 0, MontageDialog::referencecolumn)->setCurrentIndex(1);
  // Mixed units, then mixed rates: told, and the dialog stays.
  cell(d, 1, MontageDialog::kindcolumn)->setCurrentIndex(MontageDialog::bipolar);
  cell(d, 1, MontageDialog::referencecolumn)->setCurrentIndex(2);
  d->findChild<QPushButton *>("okbutton")->click();
  cell(d, 1, MontageDialog::referencecolumn)->setCurrentIndex(3);
  d->findChild<QPushButton *>("okbutton")->click();
  ASSERT_EQ(v.boxes.boxes.size(), 2u);
  EXPECT_TRUE(v.boxes.boxes[0].text.contains("physical dimensions differ")) << v.boxes.boxes[0].text.toStdString();
  EXPECT_TRUE(v.boxes.boxes[1].text.contains("sample rates differ")) << v.boxes.boxes[1].text.toStdString();
  EXPECT_TRUE(v.boxes.boxes[1].text.startsWith("Derivation 2: "));
  EXPECT_TRUE(v.setup().plainmontage());

  cell(d, 1, MontageDialog::kindcolumn)->setCurrentIndex(MontageDialog::alone);
  const QString file = QString::fromStdString(v.dir.file("two.montage"));
  uiseams::getSaveFileName = [file](QWidget *, const QString &, const QString &, const QString &) { return file; };
  d->findChild<QPushButton *>("savemontage")->click();
  d->findChild<QPushButton *>("okbutton")->click();
  const montage::Montage made = v.setup().currentmontage();
  ASSERT_EQ(made.size(), 4u);
  EXPECT_EQ(made[0], v.bipolar(0, 1));

  // Loaded into a new dialog, the file gives the same montage back.
  v.window->setMontage(montage::plainmontage(v.setup().signalinfo()));
  d = opendialog(*v.window);
  uiseams::getOpenFileName = [file](QWidget *, const QString &, const QString &, const QString &) { return file; };
  d->findChild<QPushButton *>("loadmontage")->click();
  d->findChild<QPushButton *>("okbutton")->click();
  EXPECT_EQ(v.setup().currentmontage(), made);

  // A file that is no montage is refused with its reason.
  std::ofstream(v.dir.file("bad.montage")) << "not a montage\n";
  const QString bad = QString::fromStdString(v.dir.file("bad.montage"));
  uiseams::getOpenFileName = [bad](QWidget *, const QString &, const QString &, const QString &) { return bad; };
  v.window->findChild<QAction *>("loadmontageaction")->trigger();
  ASSERT_EQ(v.boxes.boxes.size(), 3u);
  EXPECT_EQ(v.boxes.boxes[2].title, "Cannot load montage...");
  EXPECT_EQ(v.setup().currentmontage(), made);
}

// A label the dialog shows as Latin-1, left as shown, keeps its bytes.
TEST(EegMontageDialog, ALabelLeftAsShownKeepsItsBytes)
{
  EegView v;
  montage::Montage m = montage::plainmontage(v.setup().signalinfo());
  m[0].label = "Fp1 \xb0";
  v.window->setMontage(m);
  MontageDialog *d = opendialog(*v.window);
  ASSERT_NE(d, nullptr);
  const auto *label = static_cast<QLineEdit *>(
      d->findChild<QTableWidget *>("montagetable")->cellWidget(0, MontageDialog::labelcolumn));
  EXPECT_EQ(label->text(), QString::fromUtf8("Fp1 \u00b0"));
  d->findChild<QPushButton *>("okbutton")->click();
  EXPECT_EQ(v.setup().currentmontage(), m);
}

}  // namespace
