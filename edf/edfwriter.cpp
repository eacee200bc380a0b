#include "edf/edffilehandler.h"

// The writing side: new files, samples, records, annotations and the
// finishing of a writable file.  Not written yet: every operation refuses.

void EDFfilehandler::writefilestr(const char *, int) {}

int EDFfilehandler::opennewfile(const char *, const char *, const char *, const char *,
                                const char *, float, int)
{
  return 0;
}

int EDFfilehandler::addsignaldata(const char *, const char *, const char *, float, float, int,
                                  int, const char *, int)
{
  return 0;
}

int EDFfilehandler::addannotsignaldata(int) { return 0; }
int EDFfilehandler::putdata(int, std::int64_t, std::int16_t) { return 0; }
void EDFfilehandler::addemptyrecord() {}
int EDFfilehandler::appenddata(int, std::int16_t) { return 0; }
int EDFfilehandler::addannotation(float, const char *, int) { return 0; }
int EDFfilehandler::writeannotbuffer(std::int64_t) { return 0; }
int EDFfilehandler::delannotation(std::int64_t, int) { return 0; }
int EDFfilehandler::delannotation(std::int64_t, const char *) { return 0; }
void EDFfilehandler::finishfile() {}
