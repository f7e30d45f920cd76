#!/usr/bin/env bash
# Command 1: installs what is missing, builds the VST3 and the test host, and
# renders a demo signal through the built plug-in.
set -euo pipefail
source "$(dirname "$0")/common.sh"
bash "$ROOT/scripts/setup.sh"

mkdir -p "$ROOT/build"
configure "$ROOT/build/release" -DCMAKE_BUILD_TYPE=Release
build "$ROOT/build/release" --target Quorvane_VST3 QuorvaneHost

BUNDLE="$ROOT/build/release/plugin/Quorvane_artefacts/Release/VST3/Quorvane.vst3"
HOST="$ROOT/build/release/tools/host/QuorvaneHost_artefacts/Release/QuorvaneHost"
OUT="$ROOT/build/demo.wav"

"$HOST" inspect "$BUNDLE" | sed -n '1,4p'
echo
# A generated stereo chord through the plug-in at 60 % effect amount, the way
# a DAW would render it offline.
"$HOST" render "$BUNDLE" --signal sine --seconds 4 --set quorvane=60 --out "$OUT"
echo
echo "VST3 bundle:   $BUNDLE"
echo "Rendered demo: $OUT"
