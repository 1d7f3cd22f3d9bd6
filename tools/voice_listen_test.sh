#!/usr/bin/env bash
# Speech made by espeak-ng ("go to downloads") through the recognisers of `skimbolt-voice listen`.
#   voice_listen_test.sh TOOL file        the samples fed straight in: the command grammar
#                                         must recognise the command
#   voice_listen_test.sh TOOL microphone  played into the null sink of a private PulseAudio
#                                         server whose monitor, remapped into an ordinary source
#                                         (Qt lists no monitors), is the default input: the
#                                         same command must come out
set -euo pipefail
tool=$1
mode=$2
work=$(mktemp -d)
pulse_pid=
cleanup() {
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work
vocabulary="Terminal,Downloads,Slack,Firefox"
# The Klatt voice: the stock one says "terminal" and "go to" in ways the model does not know.
espeak-ng -v en-us+klatt2 -s 170 -w "$work/phrase.wav" "go to downloads"

if [ "$mode" = file ]; then
  sox -D "$work/phrase.wav" -r 16000 -c 1 -b 16 -e signed-integer -t raw "$work/phrase.raw" pad 0.5 0.5
  "$tool" listen --seconds 2 --vocabulary "$vocabulary" --file "$work/phrase.raw" | tee "$work/out.txt"
  grep -q "^final en-US/grammar: go to downloads " "$work/out.txt"
  exit
fi

export PULSE_RUNTIME_PATH=$work PULSE_STATE_PATH=$work PULSE_SERVER=unix:$work/native
pulseaudio -n --daemonize=no --exit-idle-time=-1 \
  -L "module-native-protocol-unix socket=$work/native auth-anonymous=1" \
  -L "module-null-sink sink_name=mic rate=16000 channels=1" >"$work/pulse.log" 2>&1 &
pulse_pid=$!
for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl load-module module-remap-source master=mic.monitor source_name=virtmic >/dev/null
pactl set-default-source virtmic
# Leading silence: the first moments of a new stream do not reach the monitor.
sox -D "$work/phrase.wav" -r 16000 -c 1 -b 16 "$work/padded.wav" pad 2 1
"$tool" listen --seconds 6 --vocabulary "$vocabulary" >"$work/out.txt" 2>&1 &
tool_pid=$!
sleep 1
paplay --device=mic "$work/padded.wav"
wait "$tool_pid" || true
cat "$work/out.txt"
grep -q "^final en-US/grammar: go to downloads " "$work/out.txt"
