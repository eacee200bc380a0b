#ifndef SORVANE_VIEWER_UISEAMS_H
#define SORVANE_VIEWER_UISEAMS_H

#include <QString>
#include <functional>

class QMenu;
class QPoint;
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

// A line of text asked for in a small dialog that starts with *text;
// false when the user cancelled, true with the answer in *text.
using TextDialog = std::function<bool(QWidget *parent, const QString &title, const QString &label,
                                      QString *text)>;
extern TextDialog getText;

// A context menu at a point on the screen; it returns once the menu has
// closed, its chosen action triggered.
using MenuPopup = std::function<void(QMenu &menu, const QPoint &globalpos)>;
extern MenuPopup popup;

// Milliseconds a long operation runs before it shows a progress dialog
// with a Cancel button (500); tests set 0 to get the dialog at once.
extern int progressdelay;

}  // namespace uiseams

#endif
