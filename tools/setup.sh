#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need.
# Quick no-op when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libstb-dev
  # RtAudio/RtMidi must come in the same command as jackd2, otherwise apt
  # picks JACK1's libjack-dev and later removes them again.
  librtaudio-dev librtmidi-dev jackd2 libjack-jackd2-dev
  clang-14 libclang-rt-14-dev ccache
  # The editor's web view and window (GTK3 + WebKitGTK), run headless under
  # Xvfb in the tests; X11 for embedding the editor in a plug-in host's window.
  libwebkit2gtk-4.1-dev libgtk-3-dev libx11-dev xvfb xauth x11-utils
  # The editor's clipboard checked as another application sees it.
  xclip
  # The editor page's browser tests, screenshots and sound checks; a Japanese
  # font for the page's Japanese texts in Chromium and WebKitGTK.
  chromium imagemagick sox fonts-ipafont-gothic
  # VST3 interface headers.
  juce-modules-source-data
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -ne 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq >/dev/null
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The editor page's packages, pinned by its lock file; again only when
# node_modules is missing or older than the lock.
page_dir="$(dirname "$0")/../editor/page"
if [ ! -f "$page_dir/node_modules/.package-lock.json" ] ||
   [ "$page_dir/package-lock.json" -nt "$page_dir/node_modules/.package-lock.json" ]; then
  echo "setup: npm ci in editor/page"
  (cd "$page_dir" && npm ci --no-audit --no-fund --loglevel=error)
fi
