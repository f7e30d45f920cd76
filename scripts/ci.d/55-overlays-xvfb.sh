#!/usr/bin/env bash
# Real-window checks of the overlays under Xvfb: the preset browser, the
# clip panel and the settings sheet driven through the X server, pixels read
# back, one screenshot per open overlay (build/test/overlay-*.png).
set -euo pipefail
source "$(dirname "$0")/../common.sh"
source "$ROOT/scripts/xvfb.sh"
run_window_check overlay_window_check tests/editor/overlay_window_check 121
