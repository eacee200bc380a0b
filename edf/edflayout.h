#ifndef SORVANE_EDF_EDFLAYOUT_H
#define SORVANE_EDF_EDFLAYOUT_H

// The layout of an EDF, EDF+, BDF or BDF+ header, for the file handler's
// reader and writer alike: every offset and width they use comes from
// these tables.

#include "edf/edffilehandler.h"

namespace edflayout {

// The fixed header's fields, in file order.
enum Headerfield {
  VERSION = 0,
  PATIENT,
  RECORDING,
  STARTDATE,
  STARTTIME,
  HEADERSIZE,
  RESERVED,
  NUMRECORDS,
  DURATION,
  NUMSIGNALS,
  HEADERFIELDS
};

inline constexpr int headerfieldwidths[HEADERFIELDS] = {8, 80, 80, 8, 8, 8, 44, 8, 8, 4};

// Byte offset of fixed-header field `field`; the fields lie one after the
// other from byte 0 and fill the first 256 bytes.
constexpr int headerfieldposition(Headerfield field)
{
  int at = 0;
  for (int f = 0; f < field; ++f) at += headerfieldwidths[f];
  return at;
}
static_assert(headerfieldposition(HEADERFIELDS) == 256, "the fixed header is 256 bytes");

// Widths of the signal-header entries, indexed by EDFsignalfield; every
// signal's header takes 256 bytes.
inline constexpr int signalfieldwidths[EDF_FIELD_RESERVED + 1] = {16, 80, 8, 8, 8, 8, 8, 80, 8, 32};

// The version field of a BDF file: the byte 0xFF, then "BIOSEMI".
inline constexpr char bdfversion[] = "\xff" "BIOSEMI";
// Label of the annotation signal, which can only be the last signal.
inline constexpr char edfannotationlabel[] = "EDF Annotations";
inline constexpr char bdfannotationlabel[] = "BDF Annotations";
// The reserved field of the EDF+ files the writer makes: continuous records.
inline constexpr char edfpluscontinuous[] = "EDF+C";
// Text with which the record-0 annotation that gives the recorded length
// begins; the seconds follow it at once.
inline constexpr char totaltimetext[] = "[Total time]";
inline constexpr std::size_t totaltimelength = sizeof totaltimetext - 1;

}  // namespace edflayout

#endif
