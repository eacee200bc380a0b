"""The reference for the filter tests: scipy.signal's designs and sosfilt.

Run by filters_scipy_test.cpp with Debian's interpreter, as
    /usr/bin/python3 scipy_filters.py DIR
DIR holds cases.txt, one case a line: name, sample rate, high-pass,
low-pass and notch (Hz, 0 = off), order, and the names of the input files
(float64, native byte order).  For each case this writes DIR/name.out:
the number of sections, the sos rows, then every input filtered from the
steady state of its first sample.
"""
import sys

import numpy as np
from scipy import signal

NOTCH_Q = 30


def chain(rate, highpass, lowpass, notch, order):
    sections = []
    if highpass:
        sections.append(signal.butter(order, highpass, 'highpass', fs=rate, output='sos'))
    if lowpass:
        sections.append(signal.butter(order, lowpass, 'lowpass', fs=rate, output='sos'))
    if notch:
        b, a = signal.iirnotch(notch, NOTCH_Q, fs=rate)
        sections.append(np.concatenate([b, a])[np.newaxis, :])
    return np.vstack(sections)


def main(folder):
    with open(folder + '/cases.txt') as cases:
        for line in cases:
            name, rate, highpass, lowpass, notch, order, *inputs = line.split()
            sos = chain(float(rate), float(highpass), float(lowpass), float(notch), int(order))
            zi = signal.sosfilt_zi(sos)
            parts = [np.array([len(sos)], dtype=np.float64), sos.ravel()]
            for path in inputs:
                x = np.fromfile(folder + '/' + path, dtype=np.float64)
                y, _ = signal.sosfilt(sos, x, zi=zi * x[0])
                parts.append(y)
            np.concatenate(parts).tofile(folder + '/' + name + '.out')


if __name__ == '__main__':
    main(sys.argv[1])
