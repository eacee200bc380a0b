// What the window keeps between runs (its place, the recent recordings, the
// last folder, the View choice), drops, and a seconds field that shows its
// number.  Every test starts with empty settings of the test run's own.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QUrl>

#include <memory>
#include <string>

#include "tests/support/tempdir.h"
#include "tests/viewer/windowfixture.h"
#include "viewer/sorvanewindow.h"

using viewertest::BoxRecorder;
using viewertest::recording;

namespace {

QStringList recentpaths(SorvaneWindow &w)
{
  QStringList paths;
  auto *menu = w.findChild<QMenu *>("recentmenu");
  EXPECT_NE(menu, nullptr);
  if (menu)
    for (QAction *a : menu->actions())
      if (a->isVisible()) paths << a->data().toString();
  return paths;
}

QAction *recententry(SorvaneWindow &w, const QString &path)
{
  for (QAction *a : w.findChild<QMenu *>("recentmenu")->actions())
    if (a->isVisible() && a->data().toString() == path) return a;
  return nullptr;
}

// The folder the Open dialog is asked to start in.
QString opendialogfolder(SorvaneWindow &w)
{
  QString folder;
  uiseams::getOpenFileName = [&](QWidget *, const QString &, const QString &dir, const QString &) {
    folder = dir;
    return QString();
  };
  w.fileOpen();
  return folder;
}

}  // namespace

TEST(Desktop, SettingsLiveInTheTestRunsOwnFolder)
{
  // The run's main points XDG_CONFIG_HOME at a fresh folder: the user's
  // settings are never read or written.
  const QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
  ASSERT_FALSE(home.isEmpty());
  EXPECT_TRUE(QSettings("Sorvane", "Sorvane").fileName().startsWith(home + "/"));
  EXPECT_NE(home, QDir::homePath() + "/.config");
}

TEST(Desktop, WindowComesBackWhereItWasLeft)
{
  QRect left;
  {
    SorvaneWindow first;
    EXPECT_EQ(first.size(), QSize(450, 400));  // the very first start
    first.show();
    first.setGeometry(40, 50, 640, 480);
    left = first.geometry();
    first.close();
  }
  SorvaneWindow again;
  EXPECT_EQ(again.geometry(), left);
}

TEST(Desktop, RecentRecordingsNewestFirstAtMostTen)
{
  edftest::TempDir dir;
  BoxRecorder boxes;
  QStringList opened;
  {
    SorvaneWindow w;
    EXPECT_TRUE(recentpaths(w).isEmpty());
    for (int k = 0; k < 12; ++k) {
      const std::string path = recording(dir, "r" + std::to_string(k) + ".edf", 2);
      ASSERT_TRUE(w.fileOpen(path.c_str()));
      opened.prepend(QString::fromStdString(path));
    }
    // Opened again: first, and only once.
    ASSERT_TRUE(w.fileOpen(opened[5].toUtf8().constData()));
    opened.move(5, 0);
    EXPECT_EQ(recentpaths(w), opened.mid(0, 10));
  }
  SorvaneWindow w;
  EXPECT_EQ(recentpaths(w), opened.mid(0, 10));

  // Chosen from the menu, an entry opens its recording.
  recententry(w, opened[3])->trigger();
  EXPECT_EQ(w.windowTitle(), "Sorvane : " + QFileInfo(opened[3]).fileName());
  EXPECT_EQ(recentpaths(w)[0], opened[3]);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST(Desktop, RecentRecordingGoneSinceIsReportedAndTakenOff)
{
  edftest::TempDir dir;
  BoxRecorder boxes;
  SorvaneWindow w;
  const QString gone = QString::fromStdString(recording(dir, "gone.edf", 2));
  const QString shown = QString::fromStdString(recording(dir, "shown.edf", 2));
  ASSERT_TRUE(w.fileOpen(gone.toUtf8().constData()));
  ASSERT_TRUE(w.fileOpen(shown.toUtf8().constData()));
  ASSERT_TRUE(QFile::remove(gone));
  recententry(w, gone)->trigger();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].title, "Cannot load file...");
  EXPECT_TRUE(boxes.boxes[0].text.startsWith(gone + "\n"));
  EXPECT_EQ(recentpaths(w), QStringList{shown});
  SorvaneWindow later;
  EXPECT_EQ(recentpaths(later), QStringList{shown});
  // The recording shown before stays shown.
  EXPECT_TRUE(w.fileIsOpen());
  EXPECT_EQ(w.windowTitle(), "Sorvane : shown.edf");
}

TEST(Desktop, OpenDialogStartsInTheFolderOfTheLastRecording)
{
  edftest::TempDir dir;
  BoxRecorder boxes;
  {
    SorvaneWindow w;
    EXPECT_EQ(opendialogfolder(w), ".");
    // Opened by a name relative to the working folder: kept as a whole path.
    const std::string path = recording(dir, "rec.edf", 2);
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir.path())));
    const bool opened = w.fileOpen("rec.edf");
    QDir::setCurrent(cwd);
    ASSERT_TRUE(opened);
    EXPECT_EQ(recentpaths(w), QStringList{QString::fromStdString(path)});
  }
  SorvaneWindow w;
  EXPECT_EQ(opendialogfolder(w), QString::fromStdString(dir.path()));
}

TEST(Desktop, TimeAxisChoiceIsKept)
{
  {
    SorvaneWindow w;
    auto *axis = w.findChild<QAction *>("timeaxisaction");
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->text(), "Time axis");
    EXPECT_TRUE(axis->isCheckable());
    EXPECT_TRUE(axis->isChecked());  // on by default
    EXPECT_TRUE(w.getTimeAxis());
    EXPECT_TRUE(w.findChild<QMenu *>("viewmenu")->actions().contains(axis));
    axis->setChecked(false);
    EXPECT_FALSE(w.getTimeAxis());
  }
  EXPECT_EQ(QSettings("Sorvane", "Sorvane").value("view/timeaxis"), QVariant(false));
  SorvaneWindow w;
  EXPECT_FALSE(w.findChild<QAction *>("timeaxisaction")->isChecked());
  EXPECT_FALSE(w.getTimeAxis());
}

struct Drop {
  QMimeData mime;
  bool accepted(SorvaneWindow &w)
  {
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    return enter.isAccepted();
  }
  void drop(SorvaneWindow &w)
  {
    QDropEvent event(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
    QCoreApplication::processEvents();  // the open follows the drop
  }
};

TEST(Desktop, DroppedRecordingOpensAndOtherDropsAreIgnored)
{
  edftest::TempDir dir;
  BoxRecorder boxes;
  SorvaneWindow w;
  EXPECT_TRUE(w.acceptDrops());
  const QString a = QString::fromStdString(recording(dir, "a.edf", 2));
  const QString b = QString::fromStdString(recording(dir, "b.edf", 2));

  std::vector<std::unique_ptr<Drop>> ignored;
  auto add = [&ignored](const QList<QUrl> &urls, const QString &text = QString()) {
    ignored.push_back(std::make_unique<Drop>());
    if (!urls.isEmpty()) ignored.back()->mime.setUrls(urls);
    if (!text.isEmpty()) ignored.back()->mime.setText(text);
  };
  add({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});           // two files
  add({QUrl::fromLocalFile(QString::fromStdString(dir.path()))});  // a folder
  add({QUrl("https://example.org/a.edf")});                        // not local
  add({QUrl::fromLocalFile(QString::fromStdString(dir.file("none.edf")))});
  add({}, a);  // the path as text, not as a file
  for (auto &d : ignored) {
    EXPECT_FALSE(d->accepted(w)) << d->mime.text().toStdString();
    d->drop(w);
    EXPECT_FALSE(w.fileIsOpen());
  }
  EXPECT_EQ(w.windowTitle(), "Sorvane");

  Drop one;
  one.mime.setUrls({QUrl::fromLocalFile(b)});
  EXPECT_TRUE(one.accepted(w));
  one.drop(w);
  EXPECT_TRUE(w.fileIsOpen());
  EXPECT_EQ(w.windowTitle(), "Sorvane : b.edf");
  EXPECT_EQ(recentpaths(w), QStringList{b});
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST(Desktop, SecondsFieldShowsFiveDigits)
{
  SorvaneWindow w;
  w.show();
  auto *edit = w.findChild<QLineEdit *>("screentimeedit");
  ASSERT_NE(edit, nullptr);
  for (const char *text : {"3600", "86400", "99999"}) {
    edit->setText(text);
    edit->end(false);
    // A text wider than the field scrolls so that its end stays in view,
    // which puts the cursor, at its end, less than the text's width from
    // the field's left edge.
    const int cursor = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    EXPECT_GE(cursor, QFontMetrics(edit->font()).horizontalAdvance(text)) << text;
    EXPECT_LT(cursor, edit->width()) << text;
  }
}
