#!/bin/sh
# Usage: harness.sh QUORB_RENDER QUORB_SCAN WORKDIR
# Renders a three-frame sequence of a moving tag in each store form and a
# single frame, replays the sequences with quorb-scan --sequence and draws an
# overlay with --overlay. Every frame must get a line, and the engine must
# decode the tag in at least one frame: a run where no frame decodes is a
# decoding regression and fails.
render=$1
scan=$2
work=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
tag="--code 4abcdefgh --size 320x240 --centre 140,120 --radius 70"
"$render" $tag --sequence "$work" raw --frames 3 --step 10,0 || exit 1
"$render" $tag --sequence "$work" nv21 --frames 3 --step 10,0 --nv21 || exit 1
"$render" $tag -o "$work/frame.png" || exit 1

all_empty=1
for name in raw nv21; do
  output=$("$scan" --sequence "$work" $name) || { echo "$output"; echo "harness.sh: --sequence $name failed"; exit 1; }
  printf '%s\n' "$output"
  for n in 0001 0002 0003; do
    line=$(printf '%s\n' "$output" | grep "^$name $n: ")
    [ -n "$line" ] || { echo "harness.sh: no line for $name frame $n"; exit 1; }
    case $line in
      *": 0 tags") ;;
      *" 4abcdefgh at "*) all_empty=0 ;;
      *) echo "harness.sh: wrong code for $name frame $n"; exit 1 ;;
    esac
  done
done

output=$("$scan" --overlay ellipses -o "$work/overlay.png" "$work/frame.png") || { echo "$output"; exit 1; }
printf '%s\n' "$output"
printf '%s\n' "$output" | grep -q "overlay.png: ellipses overlay at scale 0 of the 320x240 crop" || exit 1
[ -s "$work/overlay.png" ] || { echo "harness.sh: no overlay written"; exit 1; }

if [ $all_empty -eq 1 ]; then
  echo "harness.sh: the engine decoded no tag in any frame"
  exit 1
fi
