#!/usr/bin/env python3
"""Reference values for the top-patcher tests: the fan-out and the settled DC
response of the whole chain (width, tone bands, soft clipper), computed from
the formulas with Python floats. Run it and paste the tables into the tests."""
import math

def r17(x):
    return repr(float(x))

def scale(x, lo, hi, olo, ohi):
    q = 0.0 if hi == lo else 1.0 / (hi - lo)
    return (ohi - olo) * ((x - lo) * q) + olo

# The "poke" table: a square-root triangle over 512 frames.
table = [0.0] * 512
index = 0.0
for i in range(513):
    j = float(i)
    v = j if 0 <= j <= 256 else 512 - j
    x = v * 0.003906
    y = math.sqrt(x) if x > 0 else 0.0
    if 0 <= index < 512:
        table[int(index)] = y
    index = j

def read(o, m=511):
    x = o - math.floor(o)
    y = m * x
    k = math.floor(y)
    a = table[k]
    b = table[k + 1 if k + 1 <= m else 0]
    return (y - k) * (b - a) + a

def cdiv(a, b, c, d):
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
    a3 = (r * pr) * pr - (r * -pi_) * pi_
    return a1, -a2, a3, (1 - a1 + a2 - a3) * 0.125

def low_dc_gain(sr):
    # Settled response of the 180 Hz low band to a constant: y = 8 gL x / (1 - a1 - c2 - a3).
    a1, c2, a3, gL = design(180.0, sr)
    return 8 * gL / (1 - a1 - c2 - a3)

def shape(a, k):
    s = -1.0 if a < 0 else (0.0 if a == 0 else 1.0)
    m = max(1e-10, 1 - s * a)
    return s * min(1.0, max(0.0, 1 - math.exp(k * math.log(m))))

makeup = 10 ** (scale(20.0, 0, 100, 4, -6) * 0.05)
k = 10.0          # curve box holds 10 whatever the dial says
fixed = 1.174898
trim = 10 ** (scale(3.0, 0, 3, 0, 0.3) * 0.05)

print("== fan-out: amount, mid gain, low/high gain, wet, dry, width box, position ==")
for amount in [0.0, 50.0, 100.0]:
    m = scale(amount, 0, 100, 0, 2); l = scale(amount, 0, 100, 0, 3)
    w = scale(amount, 0, 100, 0, 80); s = scale(amount, 0, 100, 64, 80)
    print(f"  {{{amount}, {r17(10 ** (m * 0.05))}, {r17(10 ** (l * 0.05))}, {r17(scale(w, 0, 100, 0, 1))}, "
          f"{r17(scale(100 - w, 0, 100, 0, 1))}, {r17(s)}, {r17(s * 0.5 / 127)}}},")

print("== settled DC: rate, amount, L in, R in, L out, R out ==")
for sr in [44100.0, 48000.0, 96000.0]:
    g = low_dc_gain(sr)
    for amount in [0.0, 50.0, 100.0]:
        lh = 10 ** (scale(amount, 0, 100, 0, 3) * 0.05)
        w = scale(amount, 0, 100, 0, 80)
        wet = scale(w, 0, 100, 0, 1); dry = scale(100 - w, 0, 100, 0, 1)
        p = scale(amount, 0, 100, 64, 80) * 0.5 / 127
        gS, gM = read(p), read(p + 0.5)
        for L, R in [(0.5, 0.5), (0.5, -0.5)]:
            M, S = L + R, L - R
            outs = []
            for x in [(M * gM + S * gS) * 0.707107, (M * gM - S * gS) * 0.707107]:
                t = trim * ((x * fixed) * g * lh)   # mid and high bands carry no DC
                outs.append(t * dry + shape(t * 0.13, k) * makeup * wet)
            print(f"  {{{sr}, {amount}, {L}, {R}, {r17(outs[0])}, {r17(outs[1])}}},")
