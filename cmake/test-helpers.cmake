# ambimint_googletest_from_source(): GoogleTest built from Debian's sources
# (/usr/src/googletest), for a cross build that has no package of it for its
# target. Without link-time optimisation: its old CMake code would only warn
# about it, under MinGW on every gtest symbol.
function(ambimint_googletest_from_source)
  set(BUILD_GMOCK OFF)
  set(INSTALL_GTEST OFF)
  set(CMAKE_INTERPROCEDURAL_OPTIMIZATION OFF)
  add_subdirectory(/usr/src/googletest/googletest ${CMAKE_CURRENT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endfunction()

# ambimint_vector_tests(PREFIX TOOL [EMULATOR]): the reference vectors of
# tests/data through the batch tool TOOL (run by EMULATOR, if given), byte
# for byte, on one thread and on several; tests PREFIXvectors.dot.threads1
# and on.
function(ambimint_vector_tests prefix tool)
  set(emulator ${ARGN})
  set(data ${PROJECT_SOURCE_DIR}/tests/data)
  foreach(set dot comma)
    if(set STREQUAL "dot")
      set(symbol ".")
    else()
      set(symbol ",")
    endif()
    foreach(threads 1 4)
      add_test(NAME ${prefix}vectors.${set}.threads${threads}
        COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${emulator}" -DTOOL=${tool} -DSYMBOL=${symbol} -DTHREADS=${threads}
                -DINPUT=${data}/public-${set}.in.tsv -DEXPECTED=${data}/public-${set}.out.tsv
                -DACTUAL=${CMAKE_CURRENT_BINARY_DIR}/public-${set}.threads${threads}.actual.tsv
                -P ${PROJECT_SOURCE_DIR}/tests/cli/compare_vectors.cmake)
    endforeach()
  endforeach()
endfunction()
