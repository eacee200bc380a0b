#include "viewer/paintwidget.h"

#include <QPainter>

#include "edf/edffilehandler.h"
#include "viewer/sorvanewindow.h"

bool drawgrid = true;

PaintWidget::PaintWidget(EDFfilehandler &filehandler_, SorvaneWindow &mainwindow_)
  : QWidget(&mainwindow_), filehandler(filehandler_), mainwindow(mainwindow_)
{
}

void PaintWidget::paintEvent(QPaintEvent *)
{
  QPainter painter(this);
  painter.fillRect(0, 0, width(), height(), Qt::black);
}

void PaintWidget::drawsignal(QPainter *, int, int, int, int, int) {}
