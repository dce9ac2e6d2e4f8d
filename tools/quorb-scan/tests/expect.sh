#!/bin/sh
# Usage: expect.sh STATUS PATTERN COMMAND [ARGS...]
# Runs the command and passes when it exits with STATUS and its output
# (stdout and stderr) matches the extended regular expression PATTERN.
expected=$1
pattern=$2
shift 2
output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"
if [ "$status" -ne "$expected" ]; then
  echo "expect.sh: exit status $status, expected $expected"
  exit 1
fi
if ! printf '%s\n' "$output" | grep -Eq "$pattern"; then
  echo "expect.sh: output does not match: $pattern"
  exit 1
fi
