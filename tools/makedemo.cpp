// Writes the demo recording that the viewer opens when no file is named:
// ten minutes of a routine EEG in a 10-20 montage, with ECG, respiration
// and a handful of annotations, made through the file handler's writer.
//
//   makedemo <output.edf>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "edf/edffilehandler.h"

namespace {

constexpr int kSeconds = 600;
constexpr int kEegRate = 256;
constexpr int kRespRate = 32;
constexpr int kAnnotSpr = 40;
constexpr double kPi = 3.14159265358979323846;

// A small fixed-seed generator, so that every build writes the same file.
class Noise {
public:
  double uniform()
  {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  }
  // Roughly normal, mean 0 and deviation 1.
  double normal()
  {
    double s = 0;
    for (int i = 0; i < 4; ++i) s += uniform();
    return (s - 2.0) * 1.7320508;
  }

private:
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
};

struct Channel {
  const char *label;
  double alpha;      // share of the alpha rhythm: occipital most, frontal least
  double blinks;     // share of the eye-blink artefact: frontal poles only
  double phase;
  bool pops;         // the electrode that comes loose for a moment
};

const Channel kEeg[] = {
    {"EEG Fp1", 0.20, 1.00, 0.0, false}, {"EEG Fp2", 0.20, 0.95, 0.3, false},
    {"EEG C3", 0.50, 0.10, 0.9, false},  {"EEG C4", 0.50, 0.10, 1.2, false},
    {"EEG O1", 1.00, 0.00, 1.9, false},  {"EEG O2", 0.95, 0.00, 2.1, false},
    {"EEG T3", 0.35, 0.05, 2.8, false},  {"EEG T4", 0.35, 0.05, 3.1, true},
};
constexpr int kEegCount = sizeof kEeg / sizeof kEeg[0];
constexpr int kEcg = kEegCount;
constexpr int kPopping = 7;  // EEG T4
constexpr int kResp = kEegCount + 1;

bool eyesclosed(double t)
{
  return (t >= 60 && t < 120) || (t >= 300 && t < 360) || (t >= 520 && t < 580);
}

bool photic(double t) { return t >= 200 && t < 230; }

// One EEG sample in microvolts.
double eeg(const Channel &c, double t, Noise &noise, double &pink)
{
  // Background: low theta and beta, and a little 1/f-like noise.
  double v = 6.0 * std::sin(2 * kPi * 5.5 * t + c.phase) + 3.0 * std::sin(2 * kPi * 19.0 * t + 2 * c.phase);
  pink = 0.97 * pink + 2.0 * noise.normal();
  v += pink + 1.5 * noise.normal();
  // Alpha, waxing and waning, when the eyes are closed.
  if (eyesclosed(t)) v += c.alpha * 45.0 * (0.7 + 0.3 * std::sin(2 * kPi * 0.3 * t)) * std::sin(2 * kPi * 10.2 * t + c.phase);
  // Photic driving at the flash rate over the back of the head.
  if (photic(t)) v += c.alpha * 25.0 * std::sin(2 * kPi * 10.0 * t);
  // Eye blinks every few seconds while the eyes are open.
  if (!eyesclosed(t)) {
    const double inblink = std::fmod(t + c.phase * 0.01, 4.7);
    if (inblink < 0.4) v -= c.blinks * 120.0 * std::sin(kPi * inblink / 0.4);
  }
  // The arousal: muscle activity all over for a few seconds.
  if (t >= 450 && t < 454) v += 30.0 * noise.normal();
  // An electrode pop on T4: a step that decays.
  if (c.pops && t >= 512.3 && t < 513.5) v += 150.0 * std::exp(-(t - 512.3) * 4.0);
  return v;
}

// One ECG sample in millivolts: P wave, QRS complex and T wave at 72/min.
double ecg(double t, Noise &noise)
{
  const double beat = 60.0 / 72.0;
  const double x = std::fmod(t, beat);
  auto bump = [x](double at, double width, double height) {
    const double d = (x - at) / width;
    return height * std::exp(-d * d);
  };
  return bump(0.12, 0.025, 0.12) - bump(0.215, 0.008, 0.10) + bump(0.23, 0.010, 1.10)
         - bump(0.25, 0.010, 0.25) + bump(0.45, 0.045, 0.30) + 0.01 * noise.normal();
}

// Thoracic effort in microvolts, about 15 breaths a minute.
double resp(double t)
{
  return 300.0 * std::sin(2 * kPi * 0.25 * t) + 40.0 * std::sin(2 * kPi * 0.02 * t);
}

std::int16_t digital(double v, double physmax)
{
  const double d = std::round(v / physmax * 32767.0);
  return static_cast<std::int16_t>(d > 32767 ? 32767 : d < -32768 ? -32768 : d);
}

}  // namespace

int main(int argc, char **argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: makedemo <output.edf>\n");
    return 2;
  }
  EDFfilehandler edf(10000);
  // The identification in its EDF+ form, the start date matching the date
  // field, so that EDF+ readers take the file for the EDF+C it is.
  if (edf.opennewfile(argv[1], "DEMO-0001 F 14-MAR-1980 Demo_Patient",
                      "Startdate 02-JAN-2024 EEG-0001 Demo_technician Sorvane_demo", "02.01.24",
                      "09.30.00", 1.0f, kEegCount + 3)
      != 1) {
    std::fprintf(stderr, "makedemo: cannot create %s\n", argv[1]);
    return 1;
  }
  for (const Channel &c : kEeg)
    edf.addsignaldata(c.label, "AgAgCl cup electrode", "uV", -200.0f, 200.0f, -32768, 32767,
                      "HP:0.5Hz LP:70Hz N:50Hz", kEegRate);
  edf.addsignaldata("ECG", "AgAgCl electrode", "mV", -2.5f, 2.5f, -32768, 32767,
                    "HP:0.5Hz LP:40Hz", kEegRate);
  edf.addsignaldata("Resp", "Thoracic effort belt", "uV", -1000.0f, 1000.0f, -32768, 32767,
                    "HP:0.05Hz LP:5Hz", kRespRate);
  edf.addannotsignaldata(kAnnotSpr);

  Noise noise;
  std::vector<double> pink(kEegCount, 0.0);
  bool ok = true;
  for (int s = 0; s < kSeconds; ++s) {
    for (int c = 0; c < kEegCount; ++c)
      for (int k = 0; k < kEegRate; ++k) {
        const double t = s + k / static_cast<double>(kEegRate);
        ok = ok && edf.appenddata(c, digital(eeg(kEeg[c], t, noise, pink[c]), 200.0)) != 0;
      }
    for (int k = 0; k < kEegRate; ++k)
      ok = ok && edf.appenddata(kEcg, digital(ecg(s + k / static_cast<double>(kEegRate), noise), 2.5)) != 0;
    for (int k = 0; k < kRespRate; ++k)
      ok = ok && edf.appenddata(kResp, digital(resp(s + k / static_cast<double>(kRespRate)), 1000.0)) != 0;
  }

  struct Note {
    float onset;
    const char *text;
    int signal;
  };
  const Note notes[] = {
      {60.0f, "Eyes closed", -1},
      {120.0f, "Eyes open", -1},
      {200.0f, "Photic stimulation 10 Hz", -1},
      {230.0f, "Photic stimulation end", -1},
      {300.0f, "Eyes closed", -1},
      {360.0f, "Eyes open", -1},
      {450.0f, "Arousal", -1},
      {512.3f, "Electrode pop", kPopping},
      {520.0f, "Eyes closed", -1},
      {580.0f, "Eyes open", -1},
  };
  for (const Note &n : notes) ok = ok && edf.addannotation(n.onset, n.text, n.signal) == 1;
  edf.closefile();
  if (!ok) {
    std::fprintf(stderr, "makedemo: writing %s failed\n", argv[1]);
    return 1;
  }
  return 0;
}
