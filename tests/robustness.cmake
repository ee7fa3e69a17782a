# Robustness: damaged files swept byte by byte and bit by bit, many runs at
# once, and hostile sizes. The bulk of each sweep runs in-process through
# LoadPayload; a sample runs as real launcher processes.

add_library(kdrobustness STATIC robustness_support.cc)
target_link_libraries(kdrobustness PUBLIC kdtestsupport)

foreach(test truncation_sweep_test bit_flip_sweep_test concurrent_runs_test hostile_sizes_test
    routine_damage_test data_checked_on_open_test)
  kd_test(${test} ${test}.cc)
  target_link_libraries(${test} PRIVATE kdrobustness)
endforeach()
# Replacing a running program is done with the packaging tool itself; the
# sweeps hold keldoran inspect to what the runs end with.
foreach(test concurrent_runs_test truncation_sweep_test bit_flip_sweep_test
    data_checked_on_open_test)
  add_dependencies(${test} keldoran)
endforeach()
