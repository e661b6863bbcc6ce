#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Idempotent: prints nothing and touches nothing when everything is present.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev nlohmann-json3-dev
  libsecret-1-dev zlib1g-dev libserialport-dev
  libgtest-dev libgmock-dev
  # run time: the libraries the program links; the media plugins its pages
  # need to play MP4/H.264, WebM and MOV (demuxers and VP8/VP9 in good,
  # H.264 and AAC in libav and bad, the GL video sink, sound); fonts for
  # Chinese text and the emoji symbols. WebKitGTK only recommends libav, bad
  # and gl, which --no-install-recommends leaves out, so all are named here.
  libwebkit2gtk-4.1-0 libsecret-1-0 libbrotli1 zlib1g libserialport0
  gstreamer1.0-plugins-good gstreamer1.0-libav gstreamer1.0-plugins-bad
  gstreamer1.0-gl gstreamer1.0-pulseaudio
  fonts-noto-cjk fonts-noto-color-emoji
  # running the tests headless (xprop reads the window manager's frame,
  # xdotool gives real pointer input through the X server)
  xvfb xauth openbox dbus dbus-x11 gnome-keyring libsecret-tools x11-utils xdotool
  webkit2gtk-driver chromium
  # benchmarks (the upload benchmark's reference client)
  curl
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# The machine image may carry its own Node.js build (with npm inside); only
# fall back to Debian's when there is none.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Node packages for the tests and benchmarks (playwright-core drives Debian's
# chromium). A stamp of the lock file they were installed from makes an
# existing checkout install again once the lock file changes.
here=$(cd "$(dirname "$0")/.." && pwd)
lock="$here/package-lock.json" stamp="$here/node_modules/.halvesta-lock.sha256"
if [ -f "$lock" ]; then
  want=$(sha256sum "$lock" | cut -d' ' -f1)
  if [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
    (cd "$here" && npm ci --no-audit --no-fund --silent)
    echo "$want" >"$stamp"
  fi
fi
