#!/usr/bin/env bash
# The full plug-in window in a real host under Xvfb: the test host loads the
# built VST3, opens its editor, plays a signal, clicks through the main
# actions, probes the layout and saves screenshots at scale 1.0 and 2.0
# (build/test/editor-shots/).
set -euo pipefail
source "$(dirname "$0")/../common.sh"
source "$ROOT/scripts/xvfb.sh"

run_editor_host_check "$(xvfb_build_dir)" 95
