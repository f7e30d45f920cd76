# A private Xvfb server for the real-window checks. Source after common.sh.

# start_xvfb <first display number> [screen]: starts Xvfb on the first free
# display from that number on, exports DISPLAY and stops the server on exit.
start_xvfb() {
    local N="$1" screen="${2:-1280x720x24}"
    while [ -e "/tmp/.X$N-lock" ] || [ -e "/tmp/.X11-unix/X$N" ]; do N=$((N + 1)); done
    export DISPLAY=":$N"

    # 24-bit screen: the default 8-bit one gives wrong colours.
    Xvfb "$DISPLAY" -noreset -screen 0 "$screen" >"$ROOT/build/xvfb-$N.log" 2>&1 &
    XVFB_PID=$!
    trap 'kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; [ -z "${XVFB_CLEANUP:-}" ] || rm -rf "$XVFB_CLEANUP"' EXIT

    for _ in $(seq 1 100); do
        [ -e "/tmp/.X11-unix/X$N" ] && xprop -root >/dev/null 2>&1 && break
        sleep 0.1
    done

    # JUCE 7 looks these atoms up without creating them and stops with BadAtom
    # on a bare server (no window manager has interned them yet).
    for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_STATE \
                _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_STATE _NET_WM_STATE_HIDDEN; do
        xprop -root -f _TMP 32a -set _TMP "$atom"
    done
    xprop -root -remove _TMP
}

# The build the window checks use (configured when missing).
xvfb_build_dir() {
    local dir="${QRV_XVFB_BUILD:-$ROOT/build/test}"
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        mkdir -p "$dir"
        configure "$dir" -DCMAKE_BUILD_TYPE=Release -DQRV_LOG_ASSERTIONS=ON
    fi
    echo "$dir"
}

# run_window_check <cmake target> <program path in the build> <first display number>
# Builds the check first: window checks are left out of a build's default
# targets, so configurations that never run them don't compile them.
run_window_check() {
    local target="$1" program="$2" BUILD
    BUILD="$(xvfb_build_dir)"
    build "$BUILD" --target "$target"
    start_xvfb "$3"
    (cd "$BUILD" && "./$program")
}

# run_editor_host_check <build dir> <first display number> [extra environment...]:
# the test host loads that build's VST3, opens its editor in a real window
# and drives it (screenshots under <build dir>/editor-shots). Fails when the
# check fails or when the host or the plug-in logs a framework assertion.
run_editor_host_check() {
    local BUILD="$1" display="$2"; shift 2
    build "$BUILD" --target Quorvane_VST3 QuorvaneHost

    local BUNDLE HOST HOME_DIR LOG
    BUNDLE="$(find "$BUILD/plugin" -maxdepth 4 -type d -name Quorvane.vst3 | head -n1)"
    HOST="$(find "$BUILD/tools/host" -type f -name QuorvaneHost -perm -u+x | head -n1)"
    [ -d "$BUNDLE" ] && [ -x "$HOST" ] || { echo "no bundle or host in $BUILD"; return 1; }

    # A throw-away home: the window's settings (size, tooltips) start fresh.
    HOME_DIR="$(mktemp -d)"
    XVFB_CLEANUP="$HOME_DIR"
    LOG="$HOME_DIR/host.log"

    # Tall enough for the largest scale (1424 x 1120).
    start_xvfb "$display" 1600x1200x24

    mkdir -p "$BUILD/editor-shots"
    local status=0
    env HOME="$HOME_DIR" XDG_CONFIG_HOME= TLWK_TEST_DATA_DIR="$HOME_DIR" "$@" \
        "$HOST" editor "$BUNDLE" --shots "$BUILD/editor-shots" >"$LOG" 2>&1 || status=$?
    cat "$LOG"
    if grep -q "JUCE Assertion failure" "$LOG"; then
        echo "FAIL: a framework assertion was logged"
        return 1
    fi
    return "$status"
}
