# The steps of tools/test.sh that decide whether a stage passed, and the
# builds it runs beside the tests; sourced, so that tests/tools can run them
# against stand-in programs. A stage that ran nothing has failed: an empty
# list, a program that ran no test and a fuzzer that ran no input prove
# nothing.

# ctest that fails when it finds no test (by itself it exits 0 then).
run_ctest() {  # ctest arguments...
  ctest --no-tests=error "$@"
}

# A build at the lowest priority beside the tests, in a process group of its
# own (its pid) so that it can be stopped with everything it started. Its
# output goes to build-logs/name.log, its exit status to build-logs/name.rc.
build_groups=()
start_build() {  # name, cmake --build arguments...
  local name=$1
  shift
  setsid bash -c 'rc=0; nice -n 19 cmake --build "${@:2}" >"build-logs/$1.log" 2>&1 || rc=$?; echo "$rc" >"build-logs/$1.rc"' \
    start_build "$name" "$@" &
  build_groups+=($!)
}
finish_build() {  # name
  while [[ ! -f "build-logs/$1.rc" ]]; do wait -n 2>/dev/null || sleep 1; done
  if [[ "$(cat "build-logs/$1.rc")" != 0 ]]; then
    tail -n 80 "build-logs/$1.log"
    echo "The $1 build failed"
    return 1
  fi
}
# Ends every build still running with all it started, and waits for them (on
# any exit of the script: a failed stage leaves no build going on without it).
stop_builds() {
  local group
  for group in "${build_groups[@]}"; do kill -TERM -- "-$group" 2>/dev/null || true; done
  for group in "${build_groups[@]}"; do wait "$group" 2>/dev/null || true; done
}

# Runs each GoogleTest program of a list in `shards` shards side by side
# (one after another they took a quarter of an hour); a program's tests
# still share their process within a shard. Logs go to logs/name.shard.log.
# Fails when the list is empty, a shard failed, or a program passed no test.
run_sharded() {  # stage name, list file, shards, logs folder; the environment is passed on
  local stage=$1 list=$2 shards=$3 logs=$4
  local -a programs=() shard_pids=()
  [[ -f "$list" ]] && mapfile -t programs < <(grep -v '^[[:space:]]*$' "$list")
  if ((${#programs[@]} == 0)); then
    echo "$stage: no test program listed in $list"
    return 1
  fi
  rm -rf "$logs" && mkdir -p "$logs"
  local t shard log
  for t in "${programs[@]}"; do
    for ((shard = 0; shard < shards; shard++)); do
      while (($(jobs -rp | wc -l) >= shards)); do wait -n || true; done
      log="$logs/$(basename "$t").$shard"
      (
        rc=0
        GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard "$t" --gtest_brief=1 >"$log.log" 2>&1 || rc=$?
        echo "$rc" >"$log.rc"
      ) &
      shard_pids+=($!)
    done
  done
  # The shards only: a build beside them goes on.
  wait "${shard_pids[@]}" 2>/dev/null || true
  local failed=0 name passed rc
  for t in "${programs[@]}"; do
    name=$(basename "$t")
    passed=$(cat "$logs/$name".*.log | sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\./\1/p' | awk '{n += $1} END {print n + 0}')
    echo "$stage: $name: $passed tests passed"
    if ((passed == 0)); then
      failed=1
      echo "$stage: $name ran no test"
    fi
    for rc in "$logs/$name".*.rc; do
      if [[ "$(cat "$rc")" != 0 ]]; then
        failed=1
        echo "$stage: $name failed (exit $(cat "$rc")), ${rc%.rc}.log:"
        grep -v "^tarnwick-editor-helper: Failed to start GTK" "${rc%.rc}.log" | tail -n 80
      fi
    done
  done
  ((failed == 0))
}

# A fuzz run's log: its figures, and a failure when it executed no input.
check_fuzz_log() {  # log file
  grep -E "^(Done|stat::number_of_executed_units)" "$1" || true
  local units
  units=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$1" | tail -n 1)
  if [[ -z "$units" || "$units" == 0 ]]; then
    echo "The fuzzer executed no input ($1)"
    return 1
  fi
}
