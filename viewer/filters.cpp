#include "viewer/filters.h"

#include <QSettings>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <complex>
#include <limits>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace filters {

namespace {

using cplx = std::complex<double>;
constexpr double pi = 3.141592653589793;

// The notch's quality factor: centre frequency over the -3 dB width.
constexpr double notchq = 30;
// The fraction of the start's transient a page's warm-up lets die out.
constexpr double warmupdecay = 1e-4;
// Corners below this fraction of the sample rate put poles so close to
// z = 1 that double precision no longer holds the filter's gain.
constexpr double lowestcorner = 1e-5;

std::string number(double v)
{
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
  return std::string(buf, r.ptr);
}

double readcorner(QSettings &settings, const char *key)
{
  bool ok = false;
  const double v = settings.value(key).toDouble(&ok);
  return ok && std::isfinite(v) && v > 0 ? v : 0;
}

// Poles, zeros (all real) and gain of a digital filter.
struct Zpk {
  std::vector<cplx> poles;
  std::vector<double> zeros;
  double gain = 1;
};

// The digital Butterworth filter of `order` with its corner at `wn` times
// half the sample rate, step by step as scipy's iirfilter makes it: the
// analog prototype's poles on the unit circle, the corner prewarped for a
// bilinear transform at a sample rate of 2, the prototype moved to that
// corner, and the bilinear transform.
Zpk butterworth(int order, double wn, bool highpass)
{
  const double warped = 2 * 2.0 * std::tan(pi * wn / 2.0);
  const cplx fs2(4.0, 0.0);
  Zpk d;
  cplx analoggain = 1;
  cplx prototypeproduct = 1;
  cplx bilinearproduct = 1;
  for (int m = -order + 1; m < order; m += 2) {
    const cplx prototype = -std::exp(cplx(0, pi * m / (2.0 * order)));
    const cplx p = highpass ? cplx(warped, 0) / prototype : warped * prototype;
    prototypeproduct *= -prototype;
    bilinearproduct *= fs2 - p;
    d.poles.push_back((fs2 + p) / (fs2 - p));
  }
  if (highpass) {
    // The prototype's zeros at infinity move to s = 0, which the bilinear
    // transform maps to z = 1.
    analoggain = 1.0 / prototypeproduct;
    d.zeros.assign(order, 1.0);
    d.gain = analoggain.real() * (std::pow(4.0, order) / bilinearproduct).real();
  } else {
    // Here they stay at infinity, which maps to z = -1.
    analoggain = std::pow(warped, order);
    d.zeros.assign(order, -1.0);
    d.gain = analoggain.real() * (1.0 / bilinearproduct).real();
  }
  return d;
}

bool isreal(const cplx &p) { return p.imag() == 0; }

// Pairs poles and zeros into sections as zpk2sos does with its 'nearest'
// pairing, for the case of real zeros and as many zeros as poles: the pole
// nearest the unit circle goes into the last section with its conjugate,
// or with the nearest real pole, and with the two zeros nearest it; an odd
// count gets a pole and a zero at 0.  The gain goes into the first section.
std::vector<Section> pairsections(Zpk d)
{
  if (d.poles.size() % 2 == 1) {
    d.poles.push_back(0.0);
    d.zeros.push_back(0.0);
  }
  // One of each conjugate pair (the one above the real axis), sorted by
  // real part and then by imaginary part, then the real poles by value.
  std::vector<cplx> upper, real;
  for (const cplx &p : d.poles) {
    if (std::abs(p.imag()) <= 100 * std::numeric_limits<double>::epsilon() * std::abs(p))
      real.push_back(p.real());
    else if (p.imag() > 0)
      upper.push_back(p);
  }
  std::sort(upper.begin(), upper.end(), [](const cplx &a, const cplx &b) {
    return a.real() != b.real() ? a.real() < b.real() : std::abs(a.imag()) < std::abs(b.imag());
  });
  std::sort(real.begin(), real.end(), [](const cplx &a, const cplx &b) { return a.real() < b.real(); });
  std::vector<cplx> poles = upper;
  poles.insert(poles.end(), real.begin(), real.end());
  std::vector<double> zeros = d.zeros;
  std::sort(zeros.begin(), zeros.end());

  auto worst = [](const std::vector<cplx> &p, bool realonly) {
    std::size_t best = p.size();
    for (std::size_t i = 0; i < p.size(); ++i) {
      if (realonly && !isreal(p[i])) continue;
      if (best == p.size() || std::abs(1 - std::abs(p[i])) < std::abs(1 - std::abs(p[best])))
        best = i;
    }
    return best;
  };
  auto takenearestzero = [&zeros](const cplx &p) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < zeros.size(); ++i)
      if (std::abs(zeros[i] - p) < std::abs(zeros[best] - p)) best = i;
    const double z = zeros[best];
    zeros.erase(zeros.begin() + static_cast<std::ptrdiff_t>(best));
    return z;
  };

  std::vector<Section> sections(d.poles.size() / 2);
  for (std::size_t si = sections.size(); si-- > 0;) {
    const std::size_t i1 = worst(poles, false);
    const cplx p1 = poles[i1];
    poles.erase(poles.begin() + static_cast<std::ptrdiff_t>(i1));
    Section &s = sections[si];
    if (isreal(p1)) {
      const std::size_t i2 = worst(poles, true);
      const double p2 = poles[i2].real();
      poles.erase(poles.begin() + static_cast<std::ptrdiff_t>(i2));
      s.a1 = -p2 + -p1.real();
      s.a2 = p1.real() * p2;
    } else {
      s.a1 = -p1.real() + -p1.real();
      s.a2 = p1.real() * p1.real() - (-p1.imag()) * p1.imag();
    }
    const double z1 = takenearestzero(p1);
    const double z2 = takenearestzero(p1);
    s.b0 = 1;
    s.b1 = -z2 + -z1;
    s.b2 = z1 * z2;
  }
  sections[0].b0 *= d.gain;
  sections[0].b1 *= d.gain;
  sections[0].b2 *= d.gain;
  return sections;
}

// scipy's iirnotch(centre, Q, fs) in its own steps.
Section notchsection(double wn)
{
  const double bw = wn / notchq * pi;
  const double w0 = wn * pi;
  const double gb = 1 / std::sqrt(2.0);
  const double beta = (std::sqrt(1.0 - std::pow(gb, 2.0)) / gb) * std::tan(bw / 2.0);
  const double gain = 1.0 / (1.0 + beta);
  Section s;
  s.b0 = gain * 1.0;
  s.b1 = gain * (-2.0 * std::cos(w0));
  s.b2 = gain * 1.0;
  s.a1 = -2.0 * gain * std::cos(w0);
  s.a2 = 2.0 * gain - 1.0;
  return s;
}

// The larger magnitude of the two poles of a section.
double polemagnitude(const Section &s)
{
  const double disc = s.a1 * s.a1 - 4 * s.a2;
  if (disc < 0) return std::sqrt(s.a2);
  const double root = std::sqrt(disc);
  return std::max(std::abs(-s.a1 + root), std::abs(-s.a1 - root)) / 2;
}

// Why `corner` cannot be the named filter's corner at `rate`, or empty.
std::string cornerproblem(const char *name, double corner, double rate)
{
  if (!std::isfinite(corner) || corner < 0)
    return std::string("The ") + name + " must be a number of hertz above 0.";
  if (corner >= rate / 2)
    return std::string("The ") + name + " of " + number(corner)
           + " Hz must lie below half the signal's sample rate (" + number(rate / 2) + " Hz).";
  if (corner < rate * lowestcorner)
    return std::string("The ") + name + " of " + number(corner)
           + " Hz is too low for a signal sampled at " + number(rate) + " Hz.";
  return "";
}

// Results below the smallest normal double become 0 while a filter runs,
// and such inputs count as 0: a transient dying out over a flat stretch
// (a disconnected electrode) reaches them after some minutes, and many
// processors take a hundred times longer over each of them.
class FlushTinyValues {
public:
#if defined(__SSE2__)
  FlushTinyValues() : saved(_mm_getcsr()) { _mm_setcsr(saved | 0x8040); }
  ~FlushTinyValues() { _mm_setcsr(saved); }

private:
  unsigned saved;
#endif
};

// One section of the chain in direct form II transposed, on any lane type:
// a double, or a vector of doubles that all take the same steps.  Written
// out so that every lane rounds exactly as a plain double does.
template <typename V>
inline void step(const Section &c, V &z0, V &z1, V &x)
{
  const V y = c.b0 * x + z0;
  z0 = c.b1 * x - c.a1 * y + z1;
  z1 = c.b2 * x - c.a2 * y;
  x = y;
}

// The chain over n samples, with the state in z[2 * sections] and the
// samples loaded and stored through `load` and `store`; the section count
// is fixed at compile time so that the state stays in registers.
template <int N, typename V, typename Load, typename Store>
inline void runchain(const Section *c, V *z, std::size_t n, Load load, Store store)
{
  Section cs[N];
  V s[2 * N];
#pragma GCC unroll 10
  for (int k = 0; k < N; ++k) cs[k] = c[k];
#pragma GCC unroll 10
  for (int k = 0; k < 2 * N; ++k) s[k] = z[k];
  for (std::size_t i = 0; i < n; ++i) {
    V x;
    load(i, x);
#pragma GCC unroll 10
    for (int k = 0; k < N; ++k) step(cs[k], s[2 * k], s[2 * k + 1], x);
    store(i, x);
  }
#pragma GCC unroll 10
  for (int k = 0; k < 2 * N; ++k) z[k] = s[k];
}

template <typename V, typename Load, typename Store>
void dispatch(int sections, const Section *c, V *z, std::size_t n, Load load, Store store)
{
  switch (sections) {
  case 1: runchain<1>(c, z, n, load, store); break;
  case 2: runchain<2>(c, z, n, load, store); break;
  case 3: runchain<3>(c, z, n, load, store); break;
  case 4: runchain<4>(c, z, n, load, store); break;
  case 5: runchain<5>(c, z, n, load, store); break;
  default: break;
  }
}

// Several filters of one chain at once, one per lane of a vector of the
// compiler's vector extension.
constexpr int lanes = 4;
typedef double lanevector __attribute__((vector_size(8 * lanes)));

// Two vectors of lanes taking the same steps.  Each section's state waits
// on the one before it through several roundings a sample, so that one
// vector of filters leaves the processor idle most of the time: two keep
// it busy with the other's steps meanwhile.
struct LanePair {
  lanevector a, b;
};
inline LanePair operator*(double c, const LanePair &v) { return {c * v.a, c * v.b}; }
inline LanePair operator+(const LanePair &u, const LanePair &v) { return {u.a + v.a, u.b + v.b}; }
inline LanePair operator-(const LanePair &u, const LanePair &v) { return {u.a - v.a, u.b - v.b}; }

inline double get(const lanevector &v, int l) { return v[l]; }
inline double get(const LanePair &v, int l) { return l < lanes ? v.a[l] : v.b[l - lanes]; }
inline void set(lanevector &v, int l, double d) { v[l] = d; }
inline void set(LanePair &v, int l, double d) { (l < lanes ? v.a[l] : v.b[l - lanes]) = d; }

inline void load(const double *const *x, std::size_t i, lanevector &v)
{
  v = lanevector{x[0][i], x[1][i], x[2][i], x[3][i]};
}
inline void load(const double *const *x, std::size_t i, LanePair &v)
{
  load(x, i, v.a);
  load(x + lanes, i, v.b);
}
inline void store(double *const *x, std::size_t i, const lanevector &v)
{
  x[0][i] = v[0];
  x[1][i] = v[1];
  x[2][i] = v[2];
  x[3][i] = v[3];
}
inline void store(double *const *x, std::size_t i, const LanePair &v)
{
  store(x, i, v.a);
  store(x + lanes, i, v.b);
}

// The filters of z[0 .. L) over in[0 .. L) into out[0 .. L), L the lanes
// of V.
template <typename V, int L>
inline void runlanesbody(const FilterChain &chain, double *const *z, const double *const *in, double *const *out,
                         std::size_t n)
{
  const int ns = static_cast<int>(chain.sections().size());
  V state[2 * FilterChain::maxsections];
  for (int k = 0; k < 2 * ns; ++k)
    for (int l = 0; l < L; ++l) set(state[k], l, z[l][k]);
  const double *ins[L];
  double *outs[L];
  std::copy(in, in + L, ins);
  std::copy(out, out + L, outs);
  dispatch(
      ns, chain.sections().data(), state, n, [&ins](std::size_t i, V &v) { load(ins, i, v); },
      [&outs](std::size_t i, const V &v) { store(outs, i, v); });
  for (int k = 0; k < 2 * ns; ++k)
    for (int l = 0; l < L; ++l) z[l][k] = get(state[k], l);
}

// Built for any processor of the architecture, and on x86-64 once more for
// AVX2, which holds four lanes in one register; the processor picks.
template <typename V, int L>
__attribute__((flatten)) void runlanesanywhere(const FilterChain &chain, double *const *z, const double *const *in,
                                               double *const *out, std::size_t n)
{
  runlanesbody<V, L>(chain, z, in, out, n);
}

#if defined(__x86_64__)
template <typename V, int L>
__attribute__((target("avx2"), flatten)) void runlanesavx2(const FilterChain &chain, double *const *z,
                                                          const double *const *in, double *const *out,
                                                          std::size_t n)
{
  runlanesbody<V, L>(chain, z, in, out, n);
}
#endif

template <typename V, int L>
void runlanes(const FilterChain &chain, double *const *z, const double *const *in, double *const *out, std::size_t n)
{
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    runlanesavx2<V, L>(chain, z, in, out, n);
    return;
  }
#endif
  runlanesanywhere<V, L>(chain, z, in, out, n);
}

}  // namespace

FilterSettings loadfiltersettings(QSettings &settings)
{
  FilterSettings f;
  f.highpass = readcorner(settings, "filter/highpass");
  f.lowpass = readcorner(settings, "filter/lowpass");
  f.notch = readcorner(settings, "filter/notch");
  bool ok = false;
  const int order = settings.value("filter/order").toInt(&ok);
  if (ok && order >= 1 && order <= 4) f.order = order;
  return f;
}

void savefiltersettings(QSettings &settings, const FilterSettings &f)
{
  settings.setValue("filter/highpass", f.highpass);
  settings.setValue("filter/lowpass", f.lowpass);
  settings.setValue("filter/notch", f.notch);
  settings.setValue("filter/order", f.order);
}

std::string filterlabel(const FilterSettings &f)
{
  std::string label;
  auto add = [&label](const std::string &part) {
    if (!label.empty()) label += ' ';
    label += part;
  };
  if (f.highpass != 0) add("HP " + number(f.highpass) + " Hz");
  if (f.lowpass != 0) add("LP " + number(f.lowpass) + " Hz");
  if (f.notch != 0) add("N " + number(f.notch));
  return label;
}

std::int64_t FilterChain::warmupstart(std::int64_t first) const
{
  return first <= warmup ? 0 : first - warmup;
}

std::optional<FilterChain> designchain(const FilterSettings &f, double rate, std::string *message)
{
  auto refuse = [message](const std::string &why) -> std::optional<FilterChain> {
    if (message) *message = why;
    return std::nullopt;
  };
  FilterChain chain;
  if (!f.any()) return chain;
  if (!std::isfinite(rate) || rate <= 0) return refuse("The signal has no sample rate to filter at.");
  if (f.order < 1 || f.order > 4) return refuse("The filter order must be 1, 2, 3 or 4.");
  for (const auto &[name, corner] : {std::pair{"high-pass corner", f.highpass},
                                     std::pair{"low-pass corner", f.lowpass},
                                     std::pair{"notch frequency", f.notch}}) {
    if (corner == 0) continue;
    const std::string why = cornerproblem(name, corner, rate);
    if (!why.empty()) return refuse(why);
  }
  if (f.highpass != 0 && f.lowpass != 0 && f.highpass >= f.lowpass)
    return refuse("The high-pass corner of " + number(f.highpass)
                  + " Hz must lie below the low-pass corner of " + number(f.lowpass) + " Hz.");

  for (const auto &[corner, highpass] : {std::pair{f.highpass, true}, std::pair{f.lowpass, false}}) {
    if (corner == 0) continue;
    const std::vector<Section> s = pairsections(butterworth(f.order, 2 * corner / rate, highpass));
    chain.secs.insert(chain.secs.end(), s.begin(), s.end());
  }
  if (f.notch != 0) chain.secs.push_back(notchsection(2 * f.notch / rate));

  // Each section's steady state for the constant its input settles to:
  // the product of the gains at 0 Hz of the sections before it.
  double scale = 1;
  for (const Section &s : chain.secs) {
    const double g = ((s.b0 + s.b1) + s.b2) / ((1 + s.a1) + s.a2);
    chain.unitstate.push_back(scale * ((s.b1 + s.b2) - (s.a1 + s.a2) * g));
    chain.unitstate.push_back(scale * (s.b2 - s.a2 * g));
    scale *= g;
  }

  double samples = rate;
  if (f.highpass != 0) samples = std::max(samples, 5 * rate / (2 * pi * f.highpass));
  double r = 0;
  for (const Section &s : chain.secs) r = std::max(r, polemagnitude(s));
  if (r > 0 && r < 1) samples = std::max(samples, std::log(warmupdecay) / std::log(r));
  chain.warmup = static_cast<std::int64_t>(std::ceil(std::min(samples, 0x1p62)));
  return chain;
}

void FilterState::start(double x0)
{
  if (!chain) return;
  const std::vector<double> &unit = chain->steadystate();
  for (std::size_t k = 0; k < unit.size(); ++k) z[k] = unit[k] * x0;
}

void FilterState::run(double *x, std::size_t n)
{
  if (!chain || chain->empty()) return;
  FlushTinyValues flush;
  dispatch(
      static_cast<int>(chain->sections().size()), chain->sections().data(), z, n,
      [x](std::size_t i, double &v) { v = x[i]; }, [x](std::size_t i, double v) { x[i] = v; });
}

void runtogether(FilterState *const *states, double *const *x, int count, std::size_t n)
{
  runtogether(states, x, x, count, n);
}

void runtogether(FilterState *const *states, const double *const *in, double *const *out, int count, std::size_t n)
{
  FlushTinyValues flush;
  std::vector<bool> done(static_cast<std::size_t>(std::max(count, 0)), false);
  for (int k = 0; k < count; ++k) {
    if (done[k]) continue;
    const FilterChain *chain = states[k]->chain;
    if (!chain || chain->empty()) {
      done[k] = true;
      if (in[k] != out[k]) std::copy(in[k], in[k] + n, out[k]);
      continue;
    }
    // Up to two vectors' lanes of states of this chain, this one first.  A
    // group that does not fill its vectors runs copies of its first state
    // over its first samples in the lanes left: they store the very values
    // that lane stores.
    constexpr int most = 2 * lanes;
    double *z[most], *outs[most];
    const double *ins[most];
    double spare[most][2 * FilterChain::maxsections];
    int size = 0;
    for (int j = k; j < count && size < most; ++j)
      if (!done[j] && states[j]->chain == chain) {
        done[j] = true;
        z[size] = states[j]->z;
        ins[size] = in[j];
        outs[size++] = out[j];
      }
    if (size == 1) {
      if (in[k] != out[k]) std::copy(in[k], in[k] + n, out[k]);
      states[k]->run(out[k], n);
      continue;
    }
    const int width = size > lanes ? most : lanes;
    for (int l = size; l < width; ++l) {
      std::copy(std::begin(states[k]->z), std::end(states[k]->z), spare[l]);
      z[l] = spare[l];
      ins[l] = in[k];
      outs[l] = out[k];
    }
    if (width == most)
      runlanes<LanePair, most>(*chain, z, ins, outs, n);
    else
      runlanes<lanevector, lanes>(*chain, z, ins, outs, n);
  }
}

}  // namespace filters
