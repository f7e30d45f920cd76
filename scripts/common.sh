# Shared by the build and test scripts.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"

# Compiler cache, set here so no machine-wide configuration is needed:
# - paths under the checkout are hashed relative to it, so clones and work
#   trees in other folders share entries;
# - nor is the build's working directory hashed when compiling with debug
#   information (the sanitizer and fuzz builds), for the same reason;
# - the framework's core module expands __DATE__/__TIME__ (for a function
#   nothing here calls): without time_macros it would miss on every build.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}time_macros"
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
