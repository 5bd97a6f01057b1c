# Included by the top CMakeLists.txt before the libraries when PIXADJ_FUZZ is
# on: every library of the tree gets libFuzzer's coverage instrumentation and
# the address and undefined-behaviour sanitizers; the fuzz targets themselves
# link libFuzzer (tests/fuzz/CMakeLists.txt).
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "PIXADJ_FUZZ needs clang (CC=clang CXX=clang++); see scripts/fuzz.sh")
endif()
if(PIXADJ_SANITIZE)
  message(FATAL_ERROR "PIXADJ_FUZZ brings its own sanitizers; leave PIXADJ_SANITIZE off")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
