#!/bin/bash
# Installs what the build, the tests, the benchmarks and the demo need (Debian 12, as root).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends qt6-base-dev libqt6sql6-sqlite qt6-webengine-dev \
  qt6-multimedia-dev qt6-pdf-dev libpoppler-qt6-dev libpoppler-cpp-dev poppler-data fonts-urw-base35 libmpg123-dev \
  libspeechd-dev speech-dispatcher speech-dispatcher-espeak-ng espeak-ng \
  libsimdjson-dev libsecret-1-dev libxml2-dev libsqlite3-dev libgtest-dev libgmock-dev libbenchmark-dev \
  libcpp-httplib-dev gnome-keyring dbus dbus-user-session pulseaudio pulseaudio-utils xvfb xauth cmake ninja-build \
  g++ pkg-config clang libclang-rt-14-dev imagemagick xdotool curl libnss3-tools libmp3lame-dev libxcb-damage0-dev \
  >/dev/null
