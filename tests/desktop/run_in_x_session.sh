#!/usr/bin/env bash
# Runs a command inside a private X session and always tears the session down:
# Xvfb on a free display, a session bus, openbox, and HOME plus every XDG_* folder in a fresh
# temporary folder. The command's exit status is the script's.
#
#   run_in_x_session.sh COMMAND [ARGUMENT ...]
#
# SKIMBOLT_XVFB_ARGS adds arguments to Xvfb ("-extension Composite" for a server without it).
# When SKIMBOLT_TEST_APP names the test window program, its desktop entry
# "skimbolt-test-windows.desktop" is placed in the temporary XDG data folder.
set -euo pipefail

if [ "${1:-}" = "--inside-bus" ]; then
    shift
    # Inside the session bus: start the window manager, wait until it manages the screen.
    cat >"$SESSION_DIR/menu.xml" <<'MENU'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_menu xmlns="http://openbox.org/3.4/menu">
  <menu id="root-menu" label="Desktop"/>
</openbox_menu>
MENU
    cat >"$SESSION_DIR/rc.xml" <<RC
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>2</number></desktops>
  <menu><file>$SESSION_DIR/menu.xml</file></menu>
</openbox_config>
RC
    openbox --sm-disable --config-file "$SESSION_DIR/rc.xml" >"$SESSION_DIR/openbox.log" 2>&1 &
    wm=$!
    for _ in $(seq 1 200); do
        if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then break; fi
        sleep 0.05
    done
    status=0
    "$@" || status=$?
    kill "$wm" 2>/dev/null || true
    wait "$wm" 2>/dev/null || true
    exit "$status"
fi

if [ $# -eq 0 ]; then
    echo "usage: $0 COMMAND [ARGUMENT ...]" >&2
    exit 2
fi

SESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/skimbolt-x-session.XXXXXX")
export SESSION_DIR
xvfb_pid=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$SESSION_DIR"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display itself and writes its number to the descriptor. Two servers
# starting at once can pick the same number, and the loser then waits without reporting:
# such a start is ended and tried again.
start_xvfb() {
    exec {display_fd}<> <(:)
    # shellcheck disable=SC2086
    Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp -noreset \
        ${SKIMBOLT_XVFB_ARGS:-} >"$SESSION_DIR/xvfb.log" 2>&1 &
    xvfb_pid=$!
    display=""
    for _ in $(seq 1 100); do
        if read -r -t 0.05 -u "$display_fd" display && [ -n "$display" ]; then break; fi
        display=""
        kill -0 "$xvfb_pid" 2>/dev/null || break
    done
    exec {display_fd}<&-
    [ -n "$display" ] && return 0
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
    return 1
}
display=""
for attempt in 1 2 3 4 5; do
    start_xvfb && break
    sleep "0.$((RANDOM % 5 + 1))"
done
if [ -z "$display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$SESSION_DIR/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$display"

export HOME="$SESSION_DIR/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_STATE_HOME="$HOME/.local/state"
export XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$SESSION_DIR/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications" "$XDG_STATE_HOME" "$XDG_CACHE_HOME"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"

if [ -n "${SKIMBOLT_TEST_APP:-}" ]; then
    cat >"$XDG_DATA_HOME/applications/skimbolt-test-windows.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Skimbolt Test Windows
Exec="$SKIMBOLT_TEST_APP"
StartupWMClass=skimbolt-test-windows
Terminal=false
ENTRY
fi

status=0
dbus-run-session -- "$0" --inside-bus "$@" || status=$?
exit "$status"
