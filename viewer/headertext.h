#ifndef SORVANE_VIEWER_HEADERTEXT_H
#define SORVANE_VIEWER_HEADERTEXT_H

#include <QString>

// A header field's text as the file holds it.  Recorders write these
// fields in UTF-8 or in Latin-1 (a degree sign 0xB0, a micro sign 0xB5):
// bytes that form valid UTF-8 are read as UTF-8, any others as Latin-1, so
// no field is ever shown as replacement characters.  Annotation texts are
// UTF-8 by definition and do not come through here.
QString headertext(const char *bytes);

#endif
