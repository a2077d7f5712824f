# Runs one fuzz target for SECONDS on the seeds in SEEDS; new inputs and findings go to WORK.
# Fails when libFuzzer reports anything.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus)
# The time limit per input leaves room for a loaded machine running every target at once.
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=3 -rss_limit_mb=2048 -print_final_stats=1
          -artifact_prefix=${WORK}/ ${WORK}/corpus ${SEEDS}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${FUZZER} found a failing input (exit ${result}); see ${WORK}")
endif()
