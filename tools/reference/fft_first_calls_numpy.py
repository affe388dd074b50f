#!/usr/bin/python3
# numpy.fft.fft's first and warm calls on a complex column, in a fresh
# process and in one that has done other large work and dropped it, for
# bench/fft_first_calls_bench.cpp (which keeps the numbers as data). Each
# case runs in a process of its own, the best of a few processes kept.
# Run with Debian's python3 and python3-numpy:
#   /usr/bin/python3 tools/reference/fft_first_calls_numpy.py
import subprocess
import sys

LENGTHS = [1 << 20, (1 << 20) + 1, 1000003, 5 << 18]
PROCESSES = 5

CASE = r'''
import sys, time
import numpy as np
n, after = int(sys.argv[1]), sys.argv[2] == "after"
j = np.arange(n)
x = np.sin(0.001 * j) + 1j * np.cos(0.002 * j)
if after:
    # the same other work the bench does: a 4000 x 4000 matrix and an
    # expression of it, and a transform of another length, all dropped
    big = np.random.rand(4000, 4000)
    big = big * 2.0 + big
    f = np.fft.fft(np.random.rand(3000000))
    del big, f
t = time.perf_counter(); y = np.fft.fft(x); first = time.perf_counter() - t
del y
ws = []
for _ in range(5):
    t = time.perf_counter(); y = np.fft.fft(x); ws.append(time.perf_counter() - t); del y
print(1e3 * first, 1e3 * min(ws))
'''


def main():
    print("# n, condition, numpy first ms, numpy warm ms (best of %d processes)" % PROCESSES)
    for condition in ("fresh", "after"):
        for n in LENGTHS:
            firsts, warms = [], []
            for _ in range(PROCESSES):
                out = subprocess.run([sys.executable, "-c", CASE, str(n), condition], check=True,
                                     capture_output=True, text=True).stdout.split()
                firsts.append(float(out[0]))
                warms.append(float(out[1]))
            print("{%d, \"%s\", %.1f, %.1f}," % (n, condition, min(firsts), min(warms)))


main()
