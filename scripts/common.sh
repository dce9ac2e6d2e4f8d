# Shared by the scripts: configuring a build folder and timing phases.
# Sourced, not run.

# configure DIR [cmake arguments...]: Ninja for a new folder when it is
# installed (a folder keeps the generator it was first configured with).
configure() {
  local dir=$1
  shift
  local generator=()
  if [ ! -f "$dir/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
    generator=(-G Ninja)
  fi
  cmake -S . -B "$dir" "${generator[@]}" "$@"
}

# now: seconds since the epoch, with microseconds.
now() { echo "${EPOCHREALTIME/,/.}"; }

# elapsed START: seconds since START, one decimal.
elapsed() { awk -v s="$1" -v e="$(now)" 'BEGIN { printf "%.1f", e - s }'; }
