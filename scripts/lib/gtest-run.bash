# Runs one GoogleTest program and checks that it tested what it was asked to; sourced by the
# test scripts.
# shellcheck shell=bash

# run_gtest NAME COMMAND...: runs COMMAND (a test program, perhaps behind `env`, an emulator or
# Wine, with its own arguments such as a --gtest_filter) and fails when it fails, when it ran no
# test, or when it ran fewer tests than the same command lists with --gtest_list_tests: a filter
# that matches nothing, or a program that ends early with exit code 0, passes nothing. Prints one
# line "-- NAME: N tests ran, N passed" and every skipped test with its reason; everything the
# program said when it failed.
run_gtest() {
  local name=$1; shift
  local log listed ran passed ok=0
  log=$(mktemp)
  # A dropped connection to the Wine server is Wine's own failure, not the program's: one retry.
  listed=$("$@" --gtest_list_tests 2>&1 | tr -d '\r') ||
    listed=$("$@" --gtest_list_tests 2>&1 | tr -d '\r') || {
      echo "-- $name FAILED: the program cannot list its tests:"
      echo "$listed"
      rm -f "$log"
      return 1
    }
  # Test names are the indented lines of the list under their suite (a line at the margin
  # ending in a dot); disabled tests and suites are listed but do not run.
  listed=$(awk '/^[^ ]/ { off = ($1 ~ /^DISABLED_/ || $1 ~ /\/DISABLED_/) }
                /^  [^ ]/ && !off && $1 !~ /^DISABLED_/ { n++ }
                END { print n + 0 }' <<<"$listed")
  "$@" >"$log" 2>&1 && ok=1
  if [ $ok = 0 ] && grep -q '^wine client error' "$log"; then
    "$@" >"$log" 2>&1 && ok=1
  fi
  # The summary: "[==========] 12 tests from 3 test suites ran." and "[  PASSED  ] 11 tests."
  ran=$(tr -d '\r' <"$log" | sed -n -E 's/^\[==========\] ([0-9]+) tests? from .* ran\..*/\1/p' | tail -n1)
  passed=$(tr -d '\r' <"$log" | sed -n -E 's/^\[  PASSED  \] ([0-9]+) tests?\..*/\1/p' | tail -n1)
  if [ $ok = 1 ] && [ -n "$ran" ] && [ "$ran" -gt 0 ] && [ "$ran" = "$listed" ]; then
    echo "-- $name: $ran tests ran, ${passed:-0} passed"
    # Every skipped test with the message its GTEST_SKIP gave: the lines from "file:line: Skipped"
    # to the test's "[  SKIPPED ] Suite.Name (0 ms)".
    tr -d '\r' <"$log" | awk '
      /^\[ RUN      \] / { reason = ""; want = 0; next }
      /: Skipped$/ { want = 1; next }
      /^\[  SKIPPED \] [^ ]+ \(/ { print "   skipped " $4 (reason != "" ? ": " reason : ""); want = 0; next }
      want { reason = reason (reason == "" ? "" : " ") $0 }'
    rm -f "$log"
    return 0
  fi
  if [ $ok = 1 ]; then
    echo "-- $name FAILED: ${ran:-no} tests ran of the $listed it lists"
  else
    echo "-- $name FAILED:"
  fi
  cat "$log"
  rm -f "$log"
  return 1
}
