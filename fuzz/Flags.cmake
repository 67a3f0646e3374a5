# Flags of a fuzzing build: the whole library is instrumented for coverage
# (fuzzer-no-link) and checked by AddressSanitizer and UBSan, so a fault in
# any layer a target reaches is a finding. Only the fuzz executables link the
# libFuzzer driver.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "PELMORA_FUZZ needs clang (configure with CC=clang CXX=clang++)")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                    -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
