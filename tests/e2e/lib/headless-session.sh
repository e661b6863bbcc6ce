#!/usr/bin/env bash
# Runs one command inside a throw-away desktop session: Xvfb on a free
# display (no TCP), openbox, a private D-Bus session bus with an unlocked
# gnome-keyring, HOME / XDG folders in a temporary directory, and GTK
# settings, locale and key repeat of its own. Every process started here is
# stopped by its id, and the directory is removed.
# Usage: headless-session.sh COMMAND [ARGS...]; exits with COMMAND's status.
set -uo pipefail

if [ "${1:-}" != "--inside-bus" ]; then
  tmp=$(mktemp -d /tmp/halvesta-e2e.XXXXXX)
  pids=()
  cleanup() {
    # The command's side first, so the bus and the display go last.
    if [ -f "$tmp/runtime/inner.pid" ]; then
      inner=$(cat "$tmp/runtime/inner.pid")
      kill "$inner" 2>/dev/null
      for _ in $(seq 100); do kill -0 "$inner" 2>/dev/null || break; sleep 0.05; done
    fi
    for (( i=${#pids[@]}-1; i>=0; i-- )); do
      kill "${pids[$i]}" 2>/dev/null
      wait "${pids[$i]}" 2>/dev/null
    done
    rm -rf "$tmp"
  }
  trap cleanup EXIT
  trap 'exit 130' INT TERM

  # Xvfb picks a free display itself and reports its number. Its keys do not
  # repeat (-r): a key whose release reaches the server late on a busy
  # machine would otherwise repeat after the default 660 ms.
  Xvfb -r -displayfd 5 -nolisten tcp -screen 0 1920x1080x24 5>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do [ "$(wc -l <"$tmp/display")" -ge 1 ] && break; sleep 0.05; done
  display=$(tr -dc '0-9' <"$tmp/display")
  [ -n "$display" ] || { echo "Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
  export DISPLAY=":$display"
  unset WAYLAND_DISPLAY
  # No accessibility bus: it would outlive the session bus.
  export NO_AT_BRIDGE=1

  mkdir -p "$tmp/home" "$tmp/data" "$tmp/config" "$tmp/cache" "$tmp/runtime"
  chmod 700 "$tmp/runtime"
  export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" \
         XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime"
  # Nothing of the desktop the tests were started from: its scaling, theme,
  # input method, backend, locale, desktop name and proxies, and whatever
  # GTK, GIO, WebKit, JavaScriptCore and GStreamer read from the
  # environment, would change sizes, looks, typing, texts, the default
  # programs and where requests go.
  shopt -s nocasematch
  for name in $(compgen -e); do
    case $name in
      GDK_* | GTK_* | GTK2_* | GTK3_* | GIO_* | GSETTINGS_* | WEBKIT_* | JSC_* | GST_* | LC_* | LANGUAGE | XMODIFIERS | \
      XDG_CURRENT_DESKTOP | XDG_SESSION_* | DESKTOP_SESSION | SESSION_MANAGER | http_proxy | https_proxy | all_proxy | no_proxy)
        unset "$name" ;;
    esac
  done
  shopt -u nocasematch
  # One locale, UTF-8 for the Chinese texts typed, and X11 as the display.
  export LANG=C.UTF-8 LC_ALL=C.UTF-8 GDK_BACKEND=x11
  # GTK's own defaults, over whatever the machine's /etc/gtk-3.0/settings.ini
  # says: the pointer tests' double clicks and drags depend on them.
  mkdir -p "$tmp/config/gtk-3.0"
  printf '%s\n' '[Settings]' gtk-double-click-time=400 gtk-double-click-distance=5 \
    gtk-dnd-drag-threshold=8 gtk-theme-name=Adwaita gtk-xft-dpi=98304 \
    gtk-im-module=gtk-im-context-simple >"$tmp/config/gtk-3.0/settings.ini"

  openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
  pids+=($!)

  # In the background, so a TERM to this script is acted on at once.
  dbus-run-session -- bash "$0" --inside-bus "$@" &
  pids+=($!)
  wait $!
  exit $?
fi

# Inside the private bus: the keyring, then the command in a process group
# of its own, so stopping it reaches whatever it started.
shift
echo $$ >"$XDG_RUNTIME_DIR/inner.pid"
keyring_log="$XDG_RUNTIME_DIR/keyring.log"
printf 'halvesta-e2e' | gnome-keyring-daemon --foreground --unlock --components=secrets >"$keyring_log" 2>&1 &
keyring=$!
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break
  sleep 0.05
done
trap 'kill -TERM -- "-$child" 2>/dev/null' TERM INT
setsid "$@" &
child=$!
wait "$child"
status=$?
kill "$keyring" 2>/dev/null
wait "$keyring" 2>/dev/null
exit $status
