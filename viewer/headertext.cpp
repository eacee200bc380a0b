/*
 * Tries UTF-8 with a converter state that counts bad bytes and a sequence cut short at the end;
 * either one makes the whole field read as Latin-1.
 */
#include "viewer/headertext.h"

#include <QTextCodec>

#include <cstring>

QString headertext(const char *bytes)
{
  if (bytes == nullptr) return QString();
  const int length = static_cast<int>(std::strlen(bytes));
  // A byte-order mark is part of the text as written.
  QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
  static QTextCodec *const utf8 = QTextCodec::codecForMib(106);
  const QString text = utf8->toUnicode(bytes, length, &state);
  if (state.invalidChars == 0 && state.remainingChars == 0) return text;
  return QString::fromLatin1(bytes, length);
}
