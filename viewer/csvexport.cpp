#include "viewer/sorvanewindow.h"

// The CSV export of the main window.  Not written yet.

QString SorvaneWindow::proposedCSVName() const { return QString(); }

void SorvaneWindow::exportToCSV() {}

void SorvaneWindow::exportToCSV(const QString &) {}
