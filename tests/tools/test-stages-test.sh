#!/usr/bin/env bash
# The stage checks of tools/test.sh against stand-in programs: a stage that
# ran nothing fails, and a build started beside the tests is stopped with
# everything it started when the script ends.
set -uo pipefail
source "$(dirname "$0")/../../tools/test-stages.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
expect() {  # wanted status (pass|fail), description, command...
  local wanted=$1 what=$2 status=pass
  shift 2
  "$@" >"$work/out" 2>&1 || status=fail
  if [[ "$status" != "$wanted" ]]; then
    failures=$((failures + 1))
    echo "FAILED: $what: wanted $wanted, got $status"
    sed 's/^/  | /' "$work/out"
  fi
}

# Stand-in GoogleTest programs: what each shard prints and how it exits.
standin() {  # name, exit status, tests passed in shard 0, in every other shard
  cat >"$work/$1" <<EOF
#!/usr/bin/env bash
if [[ "\$GTEST_SHARD_INDEX" == 0 ]]; then n=$3; else n=$4; fi
echo "[  PASSED  ] \$n tests."
exit $2
EOF
  chmod +x "$work/$1"
}
standin passes 0 2 1
standin one_shard_only 0 1 0
standin runs_none 0 0 0
standin fails 1 1 1
list() { printf "$work/%s\n" "$@" >"$work/list"; }

list passes one_shard_only
expect pass "programs that passed tests" run_sharded Stage "$work/list" 3 "$work/logs"
grep -q "^Stage: passes: 4 tests passed$" "$work/out" || { failures=$((failures + 1)); echo "FAILED: count of passed tests"; }
: >"$work/list"
expect fail "an empty list" run_sharded Stage "$work/list" 3 "$work/logs"
expect fail "a missing list" run_sharded Stage "$work/nowhere" 3 "$work/logs"
list passes runs_none
expect fail "a program that ran no test" run_sharded Stage "$work/list" 3 "$work/logs"
list passes fails
expect fail "a program that failed" run_sharded Stage "$work/list" 3 "$work/logs"
list passes absent
expect fail "a program that is not there" run_sharded Stage "$work/list" 3 "$work/logs"

# Fuzz logs.
printf 'Done 5 runs in 20 second(s)\nstat::number_of_executed_units: 5\n' >"$work/ran.log"
printf 'Done 0 runs in 20 second(s)\nstat::number_of_executed_units: 0\n' >"$work/zero.log"
printf 'INFO: Seed: 1\n' >"$work/silent.log"
expect pass "a fuzzer that executed inputs" check_fuzz_log "$work/ran.log"
expect fail "a fuzzer that executed none" check_fuzz_log "$work/zero.log"
expect fail "a fuzzer that printed no figures" check_fuzz_log "$work/silent.log"

# ctest in a folder without tests, and with one.
mkdir -p "$work/empty" "$work/one"
: >"$work/empty/CTestTestfile.cmake"
echo 'add_test(one "true")' >"$work/one/CTestTestfile.cmake"
expect fail "ctest that found no test" run_ctest --test-dir "$work/empty"
expect pass "ctest that ran a test" run_ctest --test-dir "$work/one"

# A build (a stand-in cmake whose compiler runs on) stopped at the end.
mkdir -p "$work/bin" build-logs
cat >"$work/bin/cmake" <<EOF
#!/usr/bin/env bash
sleep 600 &
echo \$! >"$work/compiler.pid"
wait
EOF
chmod +x "$work/bin/cmake"
PATH="$work/bin:$PATH" start_build standin --target all
for ((i = 0; i < 3000; i++)); do [[ -s "$work/compiler.pid" ]] && break; sleep 0.01; done
compiler=$(cat "$work/compiler.pid" 2>/dev/null)
if [[ -z "$compiler" ]]; then
  failures=$((failures + 1))
  echo "FAILED: the stand-in build did not start"
else
  stop_builds
  # Gone, or a zombie left for whoever reaps orphans.
  running() {
    local state
    state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) && [[ -n "$state" && "$state" != Z ]]
  }
  for ((i = 0; i < 3000; i++)); do running "$compiler" || break; sleep 0.01; done
  if running "$compiler"; then
    failures=$((failures + 1))
    echo "FAILED: the build's compiler runs on after the script ended"
    kill "$compiler"
  fi
fi

((failures == 0)) && echo "every stage check holds"
exit $((failures != 0))
