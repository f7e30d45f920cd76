#!/usr/bin/env python3
"""Writes the seed corpus for state_fuzzer: valid chunks of the current layout
(the framework's binary value-tree form behind "QRV2") and of the older layout.
Written from the formats themselves, not from the plug-in's code."""
import os
import struct
import sys

def cint(v):
    b = b""
    while v:
        b += bytes([v & 0xff])
        v >>= 8
    return bytes([len(b)]) + b

def s(text):
    return text.encode("utf-8") + b"\0"

def var(v):
    if isinstance(v, bool):
        return cint(1) + bytes([2 if v else 3])
    if isinstance(v, int):
        return cint(5) + b"\x01" + struct.pack("<i", v)
    if isinstance(v, float):
        return cint(9) + b"\x04" + struct.pack("<d", v)
    data = s(v)
    return cint(len(data) + 1) + b"\x05" + data

def tree(type_, props, children=()):
    out = s(type_) + cint(len(props))
    for k, v in props:
        out += s(k) + var(v)
    out += cint(len(children))
    for c in children:
        out += c
    return out

PARAMS = [("AutoGainComp", 1.0), ("Link", 0.0), ("Bypass", 0.0), ("InputGain", 0.0),
          ("OutputGain", 0.0), ("quorvane", 0.0), ("Oversampling", 3.0), ("Clip", 0.0),
          ("ClipMode", 0.0), ("ClipKnee", 50.0)]

def parameter_state(values, preset=None):
    props = [("presetName", preset)] if preset is not None else []
    return tree("QuorvaneV2", props, [tree("PARAM", [("id", k), ("value", v)]) for k, v in values])

def current(ab, values, preset=None, other=None):
    children = [parameter_state(values, preset)]
    if other is not None:
        children.append(tree("Params", [(k, v) for k, v in other if k != "Bypass"] + [("role", "other")]))
    return b"QRV2" + tree("QuorvaneState", [("version", 2), ("abSlot", ab)], children)

def legacy(bypass, d, c, name_a, name_b, oversampling, params_a, params_b):
    return (b"\x01\x02\x03\x04" + bytes([bypass]) + struct.pack("<iii", 0, d, c)
            + s(name_a) + s(name_b) + s("") + s("") + s(oversampling) + s("") + s("")
            + s(params_a) + s(params_b))

def param_xml(values):
    return "<PARAMS>" + "".join('<PARAM id="%s" value="%g"/>' % kv for kv in values) + "</PARAMS>"

def main(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    edited = [(k, {"quorvane": 64.0, "InputGain": -3.5, "ClipMode": 2.0}.get(k, v)) for k, v in PARAMS]
    seeds = {
        "current-default": current(0, PARAMS),
        "current-slot-b-named": current(1, edited, "Warm Bus", PARAMS),
        "current-slot-a-other": current(0, PARAMS, "", edited),
        "legacy-slot-a": legacy(0, 0, 0, "Alpha", "Beta", '<OS><tickk namee="4X"/></OS>',
                                param_xml(PARAMS), param_xml(edited)),
        "legacy-slot-b-bypass": legacy(1, 0, 1, "Alpha", "Beta",
                                       '<OS><tickk namee="2X"/><tickk namee="OFF"/></OS>',
                                       param_xml(PARAMS), param_xml(edited)),
        "legacy-short": b"\x00\x00\x00\x00\x01",
    }
    for name, data in seeds.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)

if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "state"))
