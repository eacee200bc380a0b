#ifndef SORVANE_VIEWER_VIEWERSETTINGS_H
#define SORVANE_VIEWER_VIEWERSETTINGS_H

// What the viewer keeps between runs, each under one key of the
// "Sorvane"/"Sorvane" settings whatever names the running application
// carries (the test programs have their own).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "viewer/filters.h"

namespace viewersettings {

// The recordings of File > Open Recent, newest first.
constexpr int recentcount = 10;

bool timeaxis();  // View > Time axis, on by default
void settimeaxis(bool on);

bool annotationmarkers();  // View > Annotation markers, on by default
void setannotationmarkers(bool on);

QByteArray geometry();  // QWidget::saveGeometry(); empty before the first run ends
void setgeometry(const QByteArray &g);

QStringList recentfiles();
// Puts `path` first, once, and keeps the newest recentcount.
void addrecentfile(const QString &path);
void removerecentfile(const QString &path);

// The folder of the last recording opened, or "." before there is one.
QString lastfolder();
void setlastfolder(const QString &folder);

// The filters for all traces (filter/highpass, filter/lowpass,
// filter/notch, filter/order).
filters::FilterSettings filtersettings();
void setfiltersettings(const filters::FilterSettings &f);

// The last montage used, as a montage file's text; empty for none.
QString lastmontage();
void setlastmontage(const QString &text);

}  // namespace viewersettings

#endif
