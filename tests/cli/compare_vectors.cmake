# Runs the batch tool on INPUT (through EMULATOR, if set) and requires
# ACTUAL == EXPECTED byte for byte.
execute_process(COMMAND ${EMULATOR} ${TOOL} --decimal-symbol ${SYMBOL} --batch --threads ${THREADS}
                INPUT_FILE ${INPUT} OUTPUT_FILE ${ACTUAL} ERROR_VARIABLE stderr RESULT_VARIABLE status)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${ACTUAL} ${EXPECTED} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  execute_process(COMMAND diff ${EXPECTED} ${ACTUAL} OUTPUT_VARIABLE delta)
  string(SUBSTRING "${delta}" 0 4000 delta)
  message(FATAL_ERROR "${ACTUAL} differs from ${EXPECTED}:\n${delta}")
endif()
# The vectors hold ERROR lines, so the run must report failures, not crash.
if(NOT status EQUAL 0 AND NOT status EQUAL 1)
  message(FATAL_ERROR "ambimint-convert exited with ${status}: ${stderr}")
endif()
