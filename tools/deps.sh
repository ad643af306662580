#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages that Krelvo needs and this machine lacks. Sourced by
# run.sh (building and running) and test.sh (the same plus the test and packaging tools, clang with
# its sanitizer and libFuzzer runtimes for the fuzz target, clang-format for the layout check):
#   krelvo_install_missing build        or        krelvo_install_missing build test
krelvo_build_packages=(
  cmake make g++ pkg-config dpkg-dev
  qt6-base-dev qt6-tools-dev qt6-l10n-tools libsdl2-dev
  qt6-qpa-plugins qt6-wayland fonts-ipafont-gothic qt6-translations-l10n
)
krelvo_test_packages=(
  libbenchmark-dev libx11-dev libxtst-dev xvfb xauth xdotool x11-utils
  lintian desktop-file-utils appstream man-db util-linux fonts-klee weston openbox
  fonts-noto-cjk fonts-droid-fallback fonts-noto-mono fonts-freefont-ttf qt6-base-private-dev
  pulseaudio pulseaudio-utils
  clang libclang-rt-dev clang-format
)

krelvo_install_missing() {
  local wanted=() missing=()
  for set in "$@"; do
    case "$set" in
      build) wanted+=("${krelvo_build_packages[@]}") ;;
      test) wanted+=("${krelvo_test_packages[@]}") ;;
    esac
  done
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
