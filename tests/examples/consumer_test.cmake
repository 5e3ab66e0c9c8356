# consumer_test.cmake - run by ctest with -P: installs the build KEZ_BUILD under SCRATCH/prefix,
# builds examples/consumer against it twice (find_package and pkg-config) and checks what the
# program prints: the version it was built as, and for a dictionary made with the installed
# kez_build -N, the numbers the installed kez_hash -N gives and the completions kez_prefix gives.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "failed (${code}): ${ARGN}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${SCRATCH})
set(prefix ${SCRATCH}/prefix)
run(${CMAKE_COMMAND} --install ${KEZ_BUILD} --prefix ${prefix})
foreach(f include/kez/status.h include/kez/version.h include/kez/dictionary.h include/kez/arc_reader.h
    include/kez/arc_format.h include/kez/kb/libpersons.h
    lib/cmake/kez/kezConfig.cmake lib/pkgconfig/kez.pc bin/kez_build)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(GLOB sonames ${prefix}/lib/libkez.so.*)
list(LENGTH sonames n)
if(NOT EXISTS ${prefix}/lib/libkez.a OR NOT EXISTS ${prefix}/lib/libkez.so OR n EQUAL 0)
  message(FATAL_ERROR "libkez.a, libkez.so and its versioned names expected in ${prefix}/lib")
endif()

set(expected "kez ${VERSION} (headers ${VERSION})\n")

# The dictionary and what the installed programs say of it.
set(words walk walked walker walks talk talked)
string(REPLACE ";" "\n" list "${words}")
file(WRITE ${SCRATCH}/words.txt "${list}\n")
run(sh -c "LC_ALL=C sort -u '${SCRATCH}/words.txt' | '${prefix}/bin/kez_build' -N -o '${SCRATCH}/words.kez'")
set(asked walk talks walked zebra)
string(REPLACE ";" "\n" asked_lines "${asked}")
file(WRITE ${SCRATCH}/asked.txt "${asked_lines}\n")
run(sh -c "'${prefix}/bin/kez_hash' -N -d '${SCRATCH}/words.kez' < '${SCRATCH}/asked.txt'")
set(expected_words "${out}")
file(WRITE ${SCRATCH}/prefix.txt "walk\n")
run(sh -c "'${prefix}/bin/kez_prefix' -d '${SCRATCH}/words.kez' < '${SCRATCH}/prefix.txt'")
string(REGEX REPLACE "^walk: " "" completions "${out}")
string(APPEND expected_words "${completions}")
if(NOT expected_words MATCHES "zebra: -1\n.*walker\n")
  message(FATAL_ERROR "the installed kez_hash printed\n${expected_words}")
endif()

# find_package(kez) in a project of its own.
run(${CMAKE_COMMAND} -S ${KEZ_SOURCE}/examples/consumer -B ${SCRATCH}/build
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
run(${CMAKE_COMMAND} --build ${SCRATCH}/build)
run(${SCRATCH}/build/kez_consumer)
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "find_package build printed\n${out}instead of\n${expected}")
endif()
run(${SCRATCH}/build/kez_consumer ${SCRATCH}/words.kez ${asked})
if(NOT out STREQUAL expected_words)
  message(FATAL_ERROR "find_package build printed\n${out}instead of\n${expected_words}")
endif()

# pkg-config: one compiler command with the flags it gives.
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run(pkg-config --cflags --libs kez)
string(STRIP "${out}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(cxx_flags UNIX_COMMAND "${CXX_FLAGS}")
run(${CXX} -std=c++20 ${cxx_flags} ${KEZ_SOURCE}/examples/consumer/main.cc -o ${SCRATCH}/consumer_pc ${pc_flags})
set(ENV{LD_LIBRARY_PATH} ${prefix}/lib)
run(${SCRATCH}/consumer_pc)
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "pkg-config build printed\n${out}instead of\n${expected}")
endif()
run(${SCRATCH}/consumer_pc ${SCRATCH}/words.kez ${asked})
if(NOT out STREQUAL expected_words)
  message(FATAL_ERROR "pkg-config build printed\n${out}instead of\n${expected_words}")
endif()
