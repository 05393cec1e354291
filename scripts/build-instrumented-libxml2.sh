#!/bin/bash
# Builds libxml2 from Debian's source package with the fuzzers' instrumentation (clang, libFuzzer's
# coverage, AddressSanitizer, UndefinedBehaviorSanitizer) into build-fuzz/libxml2, where scripts/fuzz.sh
# finds it and links the fuzz targets against it instead of the system's library, so that coverage guides
# inputs through the parser too. Debian 12, as root: adds Debian's source lists when none are set up.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD/build-fuzz
if ! grep -rqs '^Types: deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >/etc/apt/sources.list.d/debian-src.sources
fi
apt-get update -qq
rm -rf "$root/libxml2-source" && mkdir -p "$root/libxml2-source"
(cd "$root/libxml2-source" && apt-get source -qq libxml2 >/dev/null)
source=$(find "$root/libxml2-source" -mindepth 1 -maxdepth 1 -type d -name 'libxml2-*')
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$source" -B "$root/libxml2-build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DBUILD_SHARED_LIBS=OFF -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_LZMA=OFF \
  -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF \
  -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_PROGRAMS=OFF -DCMAKE_INSTALL_PREFIX="$root/libxml2" >/dev/null
ninja -C "$root/libxml2-build" install >/dev/null
echo "instrumented libxml2: $root/libxml2/lib/libxml2.a"
