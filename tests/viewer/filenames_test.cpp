// File names keep their bytes between the toolkit and the file handler:
// the open dialog's answer, the title, Open Recent, the proposed CSV name
// and the export.  Qt converts names with the locale's encoding; a name
// whose bytes are no text in it cannot be held in a QString at all.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTextCodec>

#include <filesystem>
#include <string>

#include "tests/support/edfbuilder.h"
#include "tests/support/tempdir.h"
#include "tests/support/uistandins.h"
#include "tests/viewer/windowfixture.h"
#include "viewer/sorvanewindow.h"
#include "viewer/uiseams.h"

using namespace edftest;

namespace {

// The locale's encoding as Qt sees it, for the object's lifetime.
struct LocaleCodec {
  QTextCodec *saved = QTextCodec::codecForLocale();
  explicit LocaleCodec(const char *name) { QTextCodec::setCodecForLocale(QTextCodec::codecForName(name)); }
  ~LocaleCodec() { QTextCodec::setCodecForLocale(saved); }
};

const std::string latinname = "\xe9t\xe9";  // "été" in Latin-1, no UTF-8

QAction *recententry(SorvaneWindow &w, int k)
{
  auto *menu = w.findChild<QMenu *>("recentmenu");
  return menu && k < menu->actions().size() ? menu->actions()[k] : nullptr;
}

}  // namespace

// Under a Latin-1 locale every byte is a character: the name comes through
// the dialog, the title, the recent list and the export whole.
TEST(FileNames, NameInTheLocalesEncodingKeepsItsBytesEverywhere)
{
  LocaleCodec latin1("ISO-8859-1");
  TempDir dir;
  const std::string raw = viewertest::recording(dir, latinname + ".edf", 2);
  BoxRecorder boxes;
  uiseams::getOpenFileName = [&](QWidget *, const QString &, const QString &, const QString &) {
    return QFile::decodeName(raw.c_str());
  };
  SorvaneWindow w;
  w.findChild<QAction *>("openaction")->trigger();
  ASSERT_TRUE(w.fileIsOpen()) << (boxes.boxes.empty() ? "" : boxes.boxes[0].text.toStdString());
  EXPECT_EQ(w.edfHandler().filename, raw);
  EXPECT_EQ(w.windowTitle(), QString("Sorvane : ") + QChar(0xe9) + "t" + QChar(0xe9) + ".edf");

  const std::string csv = dir.file(latinname + ".csv");
  EXPECT_EQ(QFile::encodeName(w.proposedCSVName()).toStdString(), csv);
  uiseams::getSaveFileName = [](QWidget *, const QString &, const QString &proposed, const QString &) {
    return proposed;
  };
  w.findChild<QAction *>("exportaction")->trigger();
  EXPECT_TRUE(std::filesystem::exists(csv));

  ASSERT_TRUE(w.fileOpen(viewertest::recording(dir, "other.edf", 2).c_str()));
  QAction *entry = recententry(w, 1);
  ASSERT_NE(entry, nullptr);
  entry->trigger();
  EXPECT_EQ(w.edfHandler().filename, raw);
  EXPECT_TRUE(boxes.boxes.empty());
}

// Under UTF-8 Qt turns the bytes that are no UTF-8 into U+FFFD: no QString
// names the file, so neither a dialog nor the recent list can give it.  The
// command line gives the bytes themselves, and those open.
TEST(FileNames, NameThatIsNoTextOpensFromTheCommandLineOnly)
{
  LocaleCodec utf8("UTF-8");
  TempDir dir;
  const std::string raw = viewertest::recording(dir, latinname + ".edf", 2);
  BoxRecorder boxes;
  SorvaneWindow w;
  ASSERT_TRUE(w.fileOpen(raw.c_str()));
  EXPECT_EQ(w.edfHandler().filename, raw);
  EXPECT_EQ(w.windowTitle(), QString("Sorvane : ") + QChar(0xfffd) + "t" + QChar(0xfffd) + ".edf");
  EXPECT_FALSE(recententry(w, 0)->isVisible()) << "an entry that could never open again";

  uiseams::getOpenFileName = [&](QWidget *, const QString &, const QString &, const QString &) {
    return QFile::decodeName(raw.c_str());
  };
  w.findChild<QAction *>("openaction")->trigger();
  EXPECT_FALSE(w.fileIsOpen());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, "Cannot load file...");
}
