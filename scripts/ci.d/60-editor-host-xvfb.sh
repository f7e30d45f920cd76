#!/usr/bin/env bash
# The full plug-in window in a real host under Xvfb: the test host loads the
# built VST3, opens its editor, plays a signal, clicks through the main
# actions, probes the layout and saves screenshots at scale 1.0 and 2.0
# (build/release/editor-shots/).
set -euo pipefail
source "$(dirname "$0")/../common.sh"

BUILD="${QRV_XVFB_BUILD:-$ROOT/build/release}"
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    mkdir -p "$BUILD"
    configure "$BUILD" -DCMAKE_BUILD_TYPE=Release
fi
build "$BUILD" --target Quorvane_VST3 QuorvaneHost

BUNDLE="$BUILD/plugin/Quorvane_artefacts/Release/VST3/Quorvane.vst3"
[ -d "$BUNDLE" ] || BUNDLE="$(find "$BUILD/plugin" -maxdepth 4 -type d -name Quorvane.vst3 | head -n1)"
HOST="$(find "$BUILD/tools/host" -type f -name QuorvaneHost -perm -u+x | head -n1)"

N=95
while [ -e "/tmp/.X$N-lock" ] || [ -e "/tmp/.X11-unix/X$N" ]; do N=$((N + 1)); done
export DISPLAY=":$N"

# Tall enough for the largest scale (1424 x 1120).
Xvfb "$DISPLAY" -noreset -screen 0 1600x1200x24 >"$BUILD/xvfb-host.log" 2>&1 &
XVFB_PID=$!
HOME_DIR="$(mktemp -d)"
trap 'kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; rm -rf "$HOME_DIR"' EXIT

for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$N" ] && xprop -root >/dev/null 2>&1 && break
    sleep 0.1
done

# JUCE 7 stops with BadAtom on a bare server unless these exist.
for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_STATE \
            _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_STATE _NET_WM_STATE_HIDDEN; do
    xprop -root -f _TMP 32a -set _TMP "$atom"
done
xprop -root -remove _TMP

# A throw-away home: the window's settings (size, tooltips) start fresh.
mkdir -p "$BUILD/editor-shots"
HOME="$HOME_DIR" XDG_CONFIG_HOME= TLWK_TEST_DATA_DIR="$HOME_DIR" \
    "$HOST" editor "$BUNDLE" --shots "$BUILD/editor-shots"
