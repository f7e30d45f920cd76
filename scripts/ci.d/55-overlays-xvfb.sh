#!/usr/bin/env bash
# Real-window checks of the overlays under Xvfb: the preset browser, the
# clip panel and the settings sheet driven through the X server, pixels read
# back, one screenshot per open overlay (build/release/overlay-*.png).
set -euo pipefail
source "$(dirname "$0")/../common.sh"

BUILD="${QRV_XVFB_BUILD:-$ROOT/build/release}"
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    mkdir -p "$BUILD"
    configure "$BUILD" -DCMAKE_BUILD_TYPE=Release
fi
build "$BUILD" --target overlay_window_check

# A display number nobody else is using.
N=121
while [ -e "/tmp/.X$N-lock" ] || [ -e "/tmp/.X11-unix/X$N" ]; do N=$((N + 1)); done
export DISPLAY=":$N"

# 24-bit screen: the default 8-bit one gives wrong colours.
Xvfb "$DISPLAY" -noreset -screen 0 1280x720x24 >"$BUILD/xvfb.log" 2>&1 &
XVFB_PID=$!
trap 'kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true' EXIT

for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$N" ] && xprop -root >/dev/null 2>&1 && break
    sleep 0.1
done

# JUCE 7 looks these atoms up without creating them and stops with BadAtom on
# a bare server (no window manager has interned them yet).
for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_STATE \
            _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_STATE _NET_WM_STATE_HIDDEN; do
    xprop -root -f _TMP 32a -set _TMP "$atom"
done
xprop -root -remove _TMP

(cd "$BUILD" && ./tests/editor/overlay_window_check)
