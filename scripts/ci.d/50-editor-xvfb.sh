#!/usr/bin/env bash
# Real-window checks of the editor controls under Xvfb: real pointer events
# through the X server, pixels read back from the screen, and a screenshot
# (build/test/editor-controls.png).
set -euo pipefail
source "$(dirname "$0")/../common.sh"
source "$ROOT/scripts/xvfb.sh"
run_window_check editor_window_check tests/editor/editor_window_check 91
