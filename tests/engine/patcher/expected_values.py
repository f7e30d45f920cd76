#!/usr/bin/env python3
"""Reference values for the patcher tests, computed straight from the
formulas with Python floats (IEEE doubles, the same libm as the engine).
Run it and paste the printed tables into the tests."""
import math

def r17(x):
    return repr(float(x))

def round_half_away(x):
    if x < 0:
        return -round_half_away(-x)
    c = math.ceil(x)
    return c - 1 if c - x > 0.5 else c

def scale(x, lo, hi, olo, ohi, expo=1.0):
    q = 0.0 if hi == lo else 1.0 / (hi - lo)
    r = (x - lo) * q
    if expo != 1.0:
        if r > 0:
            r = r ** expo
        else:
            r = -((-r) ** expo)
    return (ohi - olo) * r + olo

def dial_set(v):
    o = round_half_away(scale(v, 0, 128, 0, 156))
    return v, o

def dial_input(x):
    x = min(157.0, max(0.0, x))
    return dial_set(scale(x, 0, 157, 0, 128))

print("== dial ==")
for m in [20.0, 101.0, 3.0, 157.0, 200.0, -5.0]:
    v, o = dial_input(m)
    print(f"  {{{m}, {r17(v)}, {o}}},")

print("== scales ==")
print("  50 on 0..100->64..80:", r17(scale(50, 0, 100, 64, 80)))
print("  150 on 0..100->64..80:", r17(scale(150, 0, 100, 64, 80)))
print("  -0.5 normalised (0..1->0..1) exp 2:", r17(scale(-0.5, 0, 1, 0, 1, 2.0)))

def line_ramp_first_exact(rate, ms, target=1.0, start=0.0):
    g = ms * rate
    g = g * 0.001
    if g <= 0:
        g = 1.0
    step = (target - start) / g
    end = 0 + g
    cur = start
    i = 0
    first_exact = None
    while True:
        remaining = end - 0 - i
        if remaining <= 0:
            break
        if cur == target and first_exact is None:
            first_exact = i
        cur += step
        i += 1
    return step, i, first_exact, cur

print("== line ==")
for rate, target in [(44100.0, 1.0), (48000.0, 1.0)]:
    step, n, fe, cur = line_ramp_first_exact(rate, 100.0, target)
    print(f"  rate {rate}: step {r17(step)} ramp samples {n} (index {n} is the first exact), accumulated-before-snap {r17(cur)}, first exact inside ramp {fe}")

# table fill
def fold(j):
    return j if 0 <= j <= 256 else 512 - j

table = [0.0] * 512
index = 0.0
def write(v):
    if 0 <= index < 512:
        table[int(index)] = v
for i in range(513):
    c = i + 1.0
    j = c - 1.0
    v = j if (0 <= j <= 256) else 512 - j
    x = v * 0.003906
    y = math.sqrt(x) if x > 0 else 0.0
    write(y)
    index = j
print("== table ==")
for k in [0, 1, 127, 128, 254, 255, 256, 383, 510, 511]:
    print(f"  {{{k}, {r17(table[k])}}},")

def wrap(x):
    if not (0 <= x < 1):
        w = math.trunc(x) - (1 if x < 0 else 0)
        x = x - w
        if x >= 1:
            x = x - 1
    return x

def read(o, m=511):
    x = wrap(o)
    y = m * x
    k = math.floor(y)
    a = table[k]
    b = table[k + 1 if k + 1 <= m else 0]
    return (y - k) * (b - a) + a

print("== reader ==")
for o in [0.5, 0.999, 1.25, -0.25, 0.25, 0.75, 0.0, 1.0, -1.0]:
    print(f"  {{{o}, {r17(read(o))}}},")

print("== ms gains ==")
for amount in [0.0, 50.0, 100.0]:
    s = scale(amount, 0, 100, 64, 80)
    p = scale(s, 0, 127, 0, 0.5)
    gS = read(p)
    gM = read(p + 0.5)
    mono = (2 * 1.0) * gM  # M = L + R with L=R=1, S = 0
    L, R = 0.5, 0.5
    M = L + R; S = L - R
    outL = ((M * gM) + (S * gS)) * 0.707107
    L2, R2 = 0.5, -0.5
    M2 = L2 + R2; S2 = L2 - R2
    outL2 = ((M2 * gM) + (S2 * gS)) * 0.707107
    outR2 = ((M2 * gM) - (S2 * gS)) * 0.707107
    print(f"  {{{amount}, {r17(s)}, {r17(p)}, {r17(gS)}, {r17(gM)}, monoL(0.5,0.5)={r17(outL)}, side(0.5,-0.5)=({r17(outL2)},{r17(outR2)}), sumsq={r17(gS*gS+gM*gM)}}},")
print("  gS at p=0:", r17(read(0.0)), "gM at 0.5:", r17(read(0.5)))

print("== crossover design ==")
def cdiv(a, b, c, d):
    # (a + jb) / (c + jd), the classic scaled division that both libgcc and CPython use
    if abs(c) < abs(d):
        ratio = c / d
        denom = (c * ratio) + d
        return ((a * ratio) + b) / denom, ((b * ratio) - a) / denom
    ratio = d / c
    denom = (d * ratio) + c
    return ((b * ratio) + a) / denom, (b - (a * ratio)) / denom

def design(f, sr):
    fc = sr / 2 if f > sr / 2 else max(1.0, f)
    w = fc * math.pi / sr
    t = math.sin(w) / math.cos(w)
    pr, pi_ = cdiv(1 - t * 0.5, t * 0.866025403784, 1 + t * 0.5, -(t * 0.866025403784))
    r = (1 - t) / (1 + t)
    a1 = r + 2 * pr
    a2 = pr * pr + pi_ * pi_ + 2 * r * pr
    # (r * conj(p)) * p, real part: (r*pr)*pr - (r*(-pi))*pi
    a3 = (r * pr) * pr - (r * -pi_) * pi_
    c2 = 0 - a2
    gL = (1 - a1 + a2 - a3) * 0.125
    gH = (1 + a1 + a2 + a3) * 0.125
    return a1, c2, a3, gL, gH

for sr in [48000.0, 44100.0, 96000.0]:
    for f in [180.0, 6000.0]:
        a1, c2, a3, gL, gH = design(f, sr)
        print(f"  sr {sr} f {f}: {{{r17(a1)}, {r17(c2)}, {r17(a3)}, {r17(gL)}, {r17(gH)}}}")
a1, c2, a3, gL, gH = design(1e9, 48000.0); print("  f above nyquist at 48k:", r17(a1), r17(gL), r17(gH))
a1, c2, a3, gL, gH = design(0.2, 48000.0); print("  f 0.2 at 48k (designed at 1):", r17(a1), r17(gL))

import cmath
def band_response(f, sr):
    z = cmath.exp(1j * 2 * math.pi * f / sr)
    zi = 1 / z
    out = {}
    lowA = design(180.0, sr); hiC = design(6000.0, sr)
    def H(co, kind):
        a1, c2, a3, gL, gH = co
        den = 1 - a1 * zi + (-c2) * zi**2 - a3 * zi**3
        if kind == 'low':
            num = gL * (3 * (zi + zi**2) + (1 + zi**3))
        else:
            num = gH * (3 * (zi - zi**2) + (zi**3 - 1))
        return num / den
    low = H(lowA, 'low'); rem = H(lowA, 'high')
    mid = rem * H(hiC, 'low'); high = rem * H(hiC, 'high')
    return low, mid, high

print("== crossover sum flatness ==")
for sr in [44100.0, 48000.0, 96000.0]:
    worst = 0; wf = 0
    f = 20.0
    while f <= 20000.0:
        l, m, h = band_response(f, sr)
        d = 20 * math.log10(abs(l + m + h))
        if abs(d) > abs(worst):
            worst, wf = d, f
        f *= 1.01
    l, m, h = band_response(180.0, sr)
    l2, m2, h2 = band_response(6000.0, sr)
    print(f"  sr {sr}: worst {worst:.4f} dB at {wf:.1f} Hz; at 180: low {20*math.log10(abs(l)):.4f} mid {20*math.log10(abs(m)):.4f}; at 6000: mid {20*math.log10(abs(m2)):.4f} high {20*math.log10(abs(h2)):.4f}")
l, m, h = band_response(1000.0, 48000.0); print("  1k mid phase deg", math.degrees(cmath.phase(m)), abs(m))

print("== overdrive ==")
def shape(a, k):
    s = -1.0 if a < 0 else (0.0 if a == 0 else 1.0)
    m = max(1e-10, 1 - s * a)
    p = math.exp(k * math.log(m))
    return s * min(1.0, max(0.0, 1 - p))

makeup_db = scale(20.0, 0, 100, 4, -6)
makeup = 10 ** (makeup_db * 0.05)
kexp = scale(20.0, 0, 100, 4, 36)
print("  makeup dB", r17(makeup_db), "gain", r17(makeup), "k scale", r17(kexp))
def drive(x, amount, k=10.0, mk=makeup):
    w = 0.8 * amount  # top patcher's wet scale is (80 - 0) * (A * 0.01) + 0
    w = scale(amount, 0, 100, 0, 80)
    wet = scale(w, 0, 100, 0, 1)
    dry = scale(100 - w, 0, 100, 0, 1)
    a = x * 0.13
    b = shape(a, k)
    c = b * mk
    return x * dry + c * wet, wet, dry

for amount in [50.0, 100.0]:
    for x in [0.0, 1e-6, 1e-3, 0.1, 0.5, 1.0, -1.0, 10.0, -10.0]:
        y, wet, dry = drive(x, amount)
        print(f"  {{{amount}, {x}, {r17(y)}}},")
print("  wet/dry at 50:", drive(0, 50)[1:], " at 100:", drive(0, 100)[1:])

print("== tone ==")
for amount in [0.0, 50.0, 100.0]:
    m = scale(amount, 0, 100, 0, 2); l = scale(amount, 0, 100, 0, 3)
    print(f"  amount {amount}: mid dB {r17(m)} gain {r17(10 ** (m * 0.05))}; low/high dB {r17(l)} gain {r17(10 ** (l * 0.05))}")
v, o = dial_input(3.0)
tdb = scale(o, 0, 3, 0, 0.3)
print("  trim dB", r17(tdb), "gain", r17(10 ** (tdb * 0.05)))

print("== crossover impulse, 180 Hz at 48 kHz ==")
a1, c2, a3, gL, gH = design(180.0, 48000.0)
x1 = x2 = x3 = 0.0; ly = [0.0] * 3; hy = [0.0] * 3
for n in range(6):
    x0 = 1.0 if n == 0 else 0.0
    low = ((a1 * ly[0] + c2 * ly[1]) + a3 * ly[2]) + gL * (3 * (x1 + x2) + (x0 + x3))
    high = ((a1 * hy[0] + c2 * hy[1]) + a3 * hy[2]) + gH * (3 * (x1 - x2) + (x3 - x0))
    ly = [low, ly[0], ly[1]]; hy = [high, hy[0], hy[1]]
    x3, x2, x1 = x2, x1, x0
    print(f"  {r17(low)}, {r17(high)}")

print("== crossover chain over 2000 samples at 48 kHz, x[n] = sin(0.1 n) + 0.3 cos(0.37 n) ==")
def run_stage(co, xs):
    a1, c2, a3, gL, gH = co
    x1 = x2 = x3 = 0.0; ly = [0.0] * 3; hy = [0.0] * 3
    lows, highs = [], []
    for x0 in xs:
        low = ((a1 * ly[0] + c2 * ly[1]) + a3 * ly[2]) + gL * (3 * (x1 + x2) + (x0 + x3))
        high = ((a1 * hy[0] + c2 * hy[1]) + a3 * hy[2]) + gH * (3 * (x1 - x2) + (x3 - x0))
        ly = [low, ly[0], ly[1]]; hy = [high, hy[0], hy[1]]
        x3, x2, x1 = x2, x1, x0
        lows.append(low); highs.append(high)
    return lows, highs
xs = [math.sin(0.1 * n) + 0.3 * math.cos(0.37 * n) for n in range(2000)]
lowA, remA = run_stage(design(180.0, 48000.0), xs)
midC, highC = run_stage(design(6000.0, 48000.0), remA)
for n in [1, 100, 1000, 1999]:
    print(f"  {{{n}, {r17(lowA[n])}, {r17(midC[n])}, {r17(highC[n])}}},")
