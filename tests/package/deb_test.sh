#!/bin/sh
# deb_test.sh BUILD SOURCE SCRATCH CXX [CXX_FLAGS] - builds the Debian package of the build BUILD
# with CPack, unpacks it with dpkg-deb -x into SCRATCH, and uses it from there: the package holds
# the programs, the libraries, the headers, the CMake and pkg-config files, the manual pages, the
# bash completion and the examples; a program runs, and examples/consumer builds against the
# unpacked tree and runs with its libkez.so.
set -eu
build=$1 source=$2 scratch=$3 cxx=$4 cxx_flags=${5:-}
rm -rf "$scratch" && mkdir -p "$scratch"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" > "$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out/kez_*.deb)
dpkg-deb -x "$deb" "$scratch/root"
usr=$scratch/root/usr
for f in bin/kez_build bin/kez_info bin/tarn include/kez/dictionary.h lib/libkez.a lib/pkgconfig/kez.pc \
    lib/cmake/kez/kezConfig.cmake share/man/man1/kez_spell.1 share/man/man5/kez.5 share/man/man3/kez.3 \
    share/bash-completion/completions/kez_spell share/doc/kez/copyright share/doc/kez/examples/consumer/main.cc; do
  [ -e "$usr/$f" ] || { echo "FAIL: the package has no usr/$f"; dpkg-deb -c "$deb"; exit 1; }
done
dpkg-deb -f "$deb" Package Version | tr '\n' ' ' | grep -q "Package: kez Version: " ||
  { echo "FAIL: package fields"; dpkg-deb -I "$deb"; exit 1; }

# A program from the unpacked tree: build a dictionary and summarise it.
printf 'ab\nb\n' | "$usr/bin/kez_build" -N -o "$scratch/ab.kez"
words=$("$usr/bin/kez_info" "$scratch/ab.kez" | sed -n 's/^words: //p')
[ "$words" = 2 ] || { echo "FAIL: the unpacked kez_info says words: $words"; exit 1; }

# The library consumer, built with find_package against the unpacked tree.
cmake -S "$source/examples/consumer" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$usr" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cxx_flags" > "$scratch/consumer.log" 2>&1 &&
  cmake --build "$scratch/consumer" >> "$scratch/consumer.log" 2>&1 || { cat "$scratch/consumer.log"; exit 1; }
out=$(LD_LIBRARY_PATH="$usr/lib" "$scratch/consumer/kez_consumer" "$scratch/ab.kez" ab b x)
expected=$(printf 'ab: 1\nb: 0\nx: -1\nab')  # numbers in stored order: b, then ab
[ "$out" = "$expected" ] || { echo "FAIL: the consumer printed:"; echo "$out"; exit 1; }
echo "package: $(basename "$deb") unpacked and used"
