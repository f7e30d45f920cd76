# Shared by the build and test scripts.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"

# configure <build-dir> <cmake args...>
configure() {
    local dir="$1"; shift
    cmake -S "$ROOT" -B "$dir" -G "Unix Makefiles" "$@" >"$dir.configure.log" 2>&1 \
        || { cat "$dir.configure.log"; return 1; }
}

build() {
    local dir="$1"; shift
    cmake --build "$dir" -j "$JOBS" "$@"
}
