#!/usr/bin/env bash
# Installs, with apt-get, whatever Debian packages Krelvo needs to build, run and test and this
# machine lacks. Sourced by run.sh and test.sh.
krelvo_packages=(
  cmake make g++ pkg-config
  qt6-base-dev qt6-qpa-plugins libsdl2-dev libbenchmark-dev
  fonts-ipafont-gothic qt6-translations-l10n
  libx11-dev libxtst-dev xvfb xauth xdotool x11-utils
)

krelvo_install_missing() {
  local missing=()
  for p in "${krelvo_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

krelvo_install_missing
