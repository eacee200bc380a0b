/*
 * Reads and writes the viewer's lasting choices through QSettings. Each function opens its own
 * short-lived store, so nothing is cached here, and getters fall back to a default or an empty
 * value where a key is absent.
 */
#include "viewer/viewersettings.h"

#include <QSettings>

namespace viewersettings {

namespace {

const char *const timeaxiskey = "view/timeaxis";
const char *const markerskey = "view/annotationmarkers";
const char *const geometrykey = "window/geometry";
const char *const recentkey = "file/recent";
const char *const folderkey = "file/lastfolder";
const char *const montagekey = "montage/last";

// QSettings cannot be copied, so it must be returned as a temporary, not as a named variable.
QSettings store() { return QSettings("Sorvane", "Sorvane"); }

}  // namespace

bool timeaxis() { return store().value(timeaxiskey, true).toBool(); }
void settimeaxis(bool on) { store().setValue(timeaxiskey, on); }

bool annotationmarkers() { return store().value(markerskey, true).toBool(); }
void setannotationmarkers(bool on) { store().setValue(markerskey, on); }

QByteArray geometry() { return store().value(geometrykey).toByteArray(); }
void setgeometry(const QByteArray &g) { store().setValue(geometrykey, g); }

QStringList recentfiles()
{
  QStringList list = store().value(recentkey).toStringList();
  // Empty entries go before the cut, so they take none of the recentcount places.
  list.removeAll(QString());
  return list.mid(0, recentcount);
}

void addrecentfile(const QString &path)
{
  QStringList list = recentfiles();
  // Removing first makes a known path move up: adding C to A, B, C gives C, A, B. A new path on a
  // full list makes eleven, and the cut below drops the oldest.
  list.removeAll(path);
  list.prepend(path);
  store().setValue(recentkey, QStringList(list.mid(0, recentcount)));
}

void removerecentfile(const QString &path)
{
  QStringList list = recentfiles();
  list.removeAll(path);
  store().setValue(recentkey, list);
}

QString lastfolder()
{
  const QString folder = store().value(folderkey).toString();
  return folder.isEmpty() ? QString(".") : folder;
}

void setlastfolder(const QString &folder) { store().setValue(folderkey, folder); }

filters::FilterSettings filtersettings()
{
  QSettings s = store();
  return filters::loadfiltersettings(s);
}

void setfiltersettings(const filters::FilterSettings &f)
{
  QSettings s = store();
  filters::savefiltersettings(s, f);
}

QString lastmontage() { return store().value(montagekey).toString(); }
void setlastmontage(const QString &text) { store().setValue(montagekey, text); }

}  // namespace viewersettings
