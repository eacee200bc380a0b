#!/usr/bin/python3
"""Reference for bench_export: MNE reads the recording whole and numpy
writes every sample as CSV, '%.6g', ';' between signals.

usage: export_mne.py RECORDING.edf OUT.csv
"""
import sys

import mne
import numpy as np

raw = mne.io.read_raw_edf(sys.argv[1], preload=True, verbose="error")
np.savetxt(sys.argv[2], raw.get_data().T, fmt="%.6g", delimiter=";")
