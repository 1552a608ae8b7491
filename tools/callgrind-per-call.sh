#!/usr/bin/env bash
# Instructions per call of named functions in one benchmark, counted by
# callgrind: the stable figure on a shared machine, where times wander with
# the load. The benchmark runs as few iterations as it may; each function's
# instructions (its callees included) are divided by its calls.
#   tools/callgrind-per-call.sh build/bench/bench_vst3_process 'BM_Vst3Bundle/64/1$' \
#       'tarn::vst3::Vst3Plugin::process(' 'tarn::Tarnwick::ProcessBlock('
# A function is given by the start of its name as callgrind shows it (with
# its namespaces); for a name that several functions share, the first.
set -euo pipefail
if [ $# -lt 3 ]; then
  echo "usage: $0 benchmark-program filter function..." >&2
  exit 2
fi
program=$1
filter=$2
shift 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$work/out" "$program" --benchmark_filter="$filter" \
  --benchmark_min_time=0.01 >"$work/log" 2>&1 || {
  echo "the benchmark failed under callgrind:" >&2
  tail -20 "$work/log" >&2
  exit 1
}
grep -E "^[A-Za-z].*[0-9]+ *$|^[A-Za-z].*/s|iterations" "$work/log" | grep -v "^==" || true
callgrind_annotate --inclusive=yes --tree=caller --threshold=100 "$work/out" >"$work/tree" 2>/dev/null

# In the caller tree each function's block lists its callers ("< ... (Nx)")
# and then the function itself ("* ..."), blocks separated by blank lines.
for function in "$@"; do
  awk -v name="$function" '
    function count(text) { gsub(",", "", text); return text + 0 }
    /^$/ { calls = 0; next }
    / < / { if (match($0, /\(([0-9]+)x\)/)) calls += substr($0, RSTART + 1, RLENGTH - 3); next }
    / \* / {
      line = $0
      sub(/^.* \* +[^:]*:/, "", line)
      if (index(line, name) == 1 && !done) {
        done = 1
        split($0, fields, " ")
        total = count(fields[1])
        if (calls == 0) calls = 1
        printf "%s: %d calls, %.0f instructions each (%s in all)\n", name, calls, total / calls, fields[1]
      }
      calls = 0
    }
    END { if (!done) printf "%s: not called\n", name }
  ' "$work/tree"
done
