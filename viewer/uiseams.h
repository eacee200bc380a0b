#ifndef SORVANE_VIEWER_UISEAMS_H
#define SORVANE_VIEWER_UISEAMS_H

#include <QString>
#include <functional>

class QWidget;

// The program's modal file dialogs and message boxes, each behind one
// replaceable function, so that a test can answer "the user chose this
// path" or "the user cancelled" without running a modal loop.
namespace uiseams {

using FileDialog = std::function<QString(QWidget *parent, const QString &caption,
                                         const QString &dir, const QString &filter)>;
using MessageBox = std::function<void(QWidget *parent, const QString &title,
                                      const QString &text)>;

extern FileDialog getOpenFileName;
extern FileDialog getSaveFileName;
// An information box with an O.K. button; its text is plain text.
extern MessageBox information;

// Milliseconds a long operation runs before it shows a progress dialog
// with a Cancel button (500); tests set 0 to get the dialog at once.
extern int progressdelay;

}  // namespace uiseams

#endif
