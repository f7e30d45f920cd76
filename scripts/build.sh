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

"$HOST" inspect "$BUNDLE"
if "$HOST" --help 2>/dev/null | grep -q render; then
    "$HOST" render "$BUNDLE" --out "$OUT" --set quorvane=60
    echo "Rendered: $OUT"
fi
echo "VST3 bundle: $BUNDLE"
