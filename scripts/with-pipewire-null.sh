#!/bin/sh
# Usage: with-pipewire-null.sh CMD...  -- private PipeWire (with its PulseAudio server and WirePlumber, packages
# pipewire, pipewire-pulse and wireplumber) whose default sink is a null sink named nullsink, for the duration
# of CMD (works as root). WirePlumber needs a session bus: the script runs itself again under one.
if [ -z "$WITH_PIPEWIRE_BUS" ]; then
  WITH_PIPEWIRE_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
export XDG_RUNTIME_DIR=$(mktemp -d); chmod 700 "$XDG_RUNTIME_DIR"
pipewire >"$XDG_RUNTIME_DIR/pipewire.log" 2>&1 &
PW=$!
i=0; while [ ! -S "$XDG_RUNTIME_DIR/pipewire-0" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i+1)); done
wireplumber >"$XDG_RUNTIME_DIR/wireplumber.log" 2>&1 &
WP=$!
pipewire-pulse >"$XDG_RUNTIME_DIR/pipewire-pulse.log" 2>&1 &
PP=$!
i=0; while [ ! -S "$XDG_RUNTIME_DIR/pulse/native" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i+1)); done
pactl load-module module-null-sink sink_name=nullsink >/dev/null
pactl set-default-sink nullsink
# The session manager makes the sink the default output once it has seen it.
i=0; while [ "$(pactl get-default-sink 2>/dev/null)" != nullsink ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i+1)); done
"$@"; rc=$?
kill $PP $WP $PW; wait $PP $WP $PW 2>/dev/null
rm -rf "$XDG_RUNTIME_DIR"
exit $rc
