#!/usr/bin/env bash
# The full plug-in window in a real host under Xvfb: the test host loads the
# built VST3, opens its editor, plays a signal, clicks through the main
# actions, probes the layout and saves screenshots at scale 1.0 and 2.0
# (build/test/editor-shots/).
set -euo pipefail
source "$(dirname "$0")/../common.sh"
source "$ROOT/scripts/xvfb.sh"

BUILD="$(xvfb_build_dir)"
build "$BUILD" --target Quorvane_VST3 QuorvaneHost

BUNDLE="$BUILD/plugin/Quorvane_artefacts/Release/VST3/Quorvane.vst3"
[ -d "$BUNDLE" ] || BUNDLE="$(find "$BUILD/plugin" -maxdepth 4 -type d -name Quorvane.vst3 | head -n1)"
HOST="$(find "$BUILD/tools/host" -type f -name QuorvaneHost -perm -u+x | head -n1)"

# A throw-away home: the window's settings (size, tooltips) start fresh.
HOME_DIR="$(mktemp -d)"
XVFB_CLEANUP="$HOME_DIR"

# Tall enough for the largest scale (1424 x 1120).
start_xvfb 95 1600x1200x24

mkdir -p "$BUILD/editor-shots"
HOME="$HOME_DIR" XDG_CONFIG_HOME= TLWK_TEST_DATA_DIR="$HOME_DIR" \
    "$HOST" editor "$BUNDLE" --shots "$BUILD/editor-shots"
