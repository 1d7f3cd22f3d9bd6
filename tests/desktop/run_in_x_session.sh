#!/usr/bin/env bash
# Runs a command inside a private X session and always tears the session down:
# Xvfb on a free display, a session bus, a window manager, and HOME plus every XDG_* folder in a
# fresh temporary folder. The command's exit status is the script's.
#
#   run_in_x_session.sh COMMAND [ARGUMENT ...]
#
# SKIMBOLT_WM chooses the window manager: openbox (the default, with Debian's stock rc.xml and
# its key bindings), xfwm4 (with its compositor on; SKIMBOLT_SELECTION_PROBE then names the
# program that tells whether a selection has an owner, skimbolt_test_selection_owner), kwin_x11
# or metacity (each with its own defaults, focus-stealing prevention included).
# SKIMBOLT_SCALE=N runs every Qt program of the session at that scale factor (QT_SCALE_FACTOR), as
# on a high-density screen (2 for a desktop at 200 %), whose pixels are N times as many each way:
# the desktop's size in the programs' own units stays 1280x1024.
# SKIMBOLT_XVFB_ARGS adds arguments to Xvfb ("-extension Composite" for a server without it).
# SKIMBOLT_XVFB_CPU_MS=N makes the X server a busy one, as a browser's drawing makes it: once the
# session is up, Xvfb may use only N ms of processor time in every 300 ms (a CPU cgroup; needs a
# writable /sys/fs/cgroup), so every wait of the program's for an answer shows as a stall.
# About 30 shows what a desktop busy with a browser does; below 10 even the toolkit's own
# waits stall everywhere.
# When SKIMBOLT_TEST_APP names the test window program, its desktop entry
# "skimbolt-test-windows.desktop" is placed in the temporary XDG data folder.
set -euo pipefail

if [ "${1:-}" = "--inside-bus" ]; then
    shift
    # Desktops start the accessibility bus's launcher at login (its XDG autostart entry), so a
    # program finds it running.
    launcher=/usr/libexec/at-spi-bus-launcher
    a11y=""
    if [ -x "$launcher" ]; then
        "$launcher" --launch-immediately >"$SESSION_DIR/a11y.log" 2>&1 &
        a11y=$!
        for _ in $(seq 1 100); do
            dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
                org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null |
                grep -q 'boolean true' && break
            sleep 0.05
        done
    fi
    # Inside the session bus: start the window manager, wait until it manages the screen.
    case "${SKIMBOLT_WM:-openbox}" in
    openbox)
        # Debian's own configuration, key bindings and menu included, as a user has it; only
        # the number of desktops is the tests' two.
        mkdir -p "$XDG_CONFIG_HOME/openbox"
        sed '/<desktops>/,/<\/desktops>/ s|<number>[0-9]*</number>|<number>2</number>|' \
            /etc/xdg/openbox/rc.xml >"$XDG_CONFIG_HOME/openbox/rc.xml"
        openbox --sm-disable >"$SESSION_DIR/wm.log" 2>&1 &
        ;;
    xfwm4)
        # Its settings daemon starts on the session bus, with Xfce's defaults.
        xfwm4 --compositor=on --sm-client-disable >"$SESSION_DIR/wm.log" 2>&1 &
        ;;
    kwin_x11)
        # A Qt program itself: on the X server whatever platform the tests give their own.
        QT_QPA_PLATFORM=xcb kwin_x11 >"$SESSION_DIR/wm.log" 2>&1 &
        ;;
    metacity)
        metacity --sm-disable >"$SESSION_DIR/wm.log" 2>&1 &
        ;;
    *)
        echo "SKIMBOLT_WM: unknown window manager '$SKIMBOLT_WM'" \
            "(openbox, xfwm4, kwin_x11 or metacity)" >&2
        exit 2
        ;;
    esac
    wm=$!
    if [ "${SKIMBOLT_WM:-openbox}" = xfwm4 ] && [ ! -x "${SKIMBOLT_SELECTION_PROBE:-}" ]; then
        echo "SKIMBOLT_SELECTION_PROBE must name skimbolt_test_selection_owner for xfwm4" >&2
        kill "$wm" 2>/dev/null || true
        exit 2
    fi
    managed=""
    for _ in $(seq 1 400); do
        if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
            managed=yes
            # A compositing manager has taken the screen when it owns _NET_WM_CM_S0.
            if [ "${SKIMBOLT_WM:-openbox}" != xfwm4 ] || "$SKIMBOLT_SELECTION_PROBE" _NET_WM_CM_S0
            then
                break
            fi
            managed=""
        fi
        kill -0 "$wm" 2>/dev/null || break
        sleep 0.05
    done
    if [ -z "$managed" ]; then
        echo "the window manager (${SKIMBOLT_WM:-openbox}) did not take the screen:" >&2
        cat "$SESSION_DIR/wm.log" >&2
        kill "$wm" 2>/dev/null || true
        exit 1
    fi
    status=0
    "$@" || status=$?
    kill "$wm" 2>/dev/null || true
    wait "$wm" 2>/dev/null || true
    if [ -n "$a11y" ]; then
        kill "$a11y" 2>/dev/null || true
        wait "$a11y" 2>/dev/null || true
    fi
    if [ "${SKIMBOLT_WM:-openbox}" = kwin_x11 ]; then
        # What the bus started for KWin (kglobalaccel5) outlives the bus and holds the test's
        # output open: it ends with the session.
        for name in $(dbus-send --session --print-reply --dest=org.freedesktop.DBus \
            /org/freedesktop/DBus org.freedesktop.DBus.ListNames 2>/dev/null |
            sed -n 's/^ *string "\(org\.kde\.[^"]*\)"$/\1/p'); do
            pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus \
                /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID \
                "string:$name" 2>/dev/null | awk '/uint32/ { print $2 }')
            if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
        done
    fi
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
    if [ -n "$throttle_group" ]; then rmdir "$throttle_group" 2>/dev/null || true; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ -n "${SKIMBOLT_SCALE:-}" ]; then
    case "$SKIMBOLT_SCALE" in
    *[!0-9.]* | "" | .)
        echo "SKIMBOLT_SCALE: not a scale factor: '$SKIMBOLT_SCALE'" >&2
        exit 2
        ;;
    esac
    export QT_SCALE_FACTOR="$SKIMBOLT_SCALE"
fi

screen_size() {
    awk -v scale="${SKIMBOLT_SCALE:-1}" 'BEGIN { printf "%dx%d", 1280 * scale, 1024 * scale }'
}

# Xvfb picks a free display itself and writes its number to the descriptor. Two servers
# starting at once can pick the same number, and the loser then waits without reporting:
# such a start is ended and tried again.
start_xvfb() {
    exec {display_fd}<> <(:)
    # shellcheck disable=SC2086
    Xvfb -displayfd "$display_fd" -screen 0 "$(screen_size)x24" -nolisten tcp -noreset \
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

throttle_xvfb() {
    local quota=$(($1 * 1000)) group
    if [ -d /sys/fs/cgroup/cpu ] && [ -w /sys/fs/cgroup/cpu ]; then
        group="/sys/fs/cgroup/cpu/skimbolt-xvfb-$xvfb_pid"
        mkdir "$group" && echo 300000 >"$group/cpu.cfs_period_us" &&
            echo "$quota" >"$group/cpu.cfs_quota_us" && echo "$xvfb_pid" >"$group/cgroup.procs"
    elif [ -w /sys/fs/cgroup/cgroup.procs ] && grep -qw cpu /sys/fs/cgroup/cgroup.controllers; then
        group="/sys/fs/cgroup/skimbolt-xvfb-$xvfb_pid"
        mkdir "$group" && echo "$quota 300000" >"$group/cpu.max" &&
            echo "$xvfb_pid" >"$group/cgroup.procs"
    else
        echo "SKIMBOLT_XVFB_CPU_MS: no writable CPU cgroup here" >&2
        return 1
    fi
    throttle_group="$group"
}
throttle_group=""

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


if [ -n "${SKIMBOLT_XVFB_CPU_MS:-}" ]; then throttle_xvfb "$SKIMBOLT_XVFB_CPU_MS" || exit 2; fi

status=0
dbus-run-session -- "$0" --inside-bus "$@" || status=$?
exit "$status"
