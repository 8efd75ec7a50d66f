# Shared by the benchmark scripts (sourced, not run): the optimised build
# without sanitizers in build/bench, a work folder removed on exit, and the
# local server on a free loopback port.
bench_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench_build="$bench_root/build/bench"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/zentrel-ccache}"

# bench_build_targets target...: configures build/bench (Release; the test
# tree is configured too, for the sample channel's packages and the PE
# fixtures, but only the named targets are built).
bench_build_targets() {
  cmake -S "$bench_root" -B "$bench_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZENTREL_TESTS=ON \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
  cmake --build "$bench_build" --target "$@" >/dev/null
}

bench_work=$(mktemp -d /tmp/zentrel-bench.XXXXXX)
bench_server=
bench_stop_services() {
  if [ -n "$bench_server" ]; then
    kill "$bench_server" 2>/dev/null || true
    wait "$bench_server" 2>/dev/null || true
    bench_server=
  fi
}
trap 'bench_stop_services; rm -rf "$bench_work"' EXIT

# bench_start_services dir [argument...]: starts zentrel-services with its
# port file and log in dir and the further arguments; sets bench_http to its
# plain HTTP address.
bench_start_services() {
  local dir=$1
  shift
  mkdir -p "$dir"
  "$bench_build/bin/zentrel-services" --port 0 --port-file "$dir/ports" "$@" >"$dir/out.txt" 2>&1 &
  bench_server=$!
  for _ in $(seq 100); do [ -s "$dir/ports" ] && break; sleep 0.1; done
  [ -s "$dir/ports" ] || { echo "zentrel-services did not start"; cat "$dir/out.txt"; exit 1; }
  bench_http="http://127.0.0.1:$(sed -n 's/^http=//p' "$dir/ports")"
}
