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
