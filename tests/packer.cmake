# Tests of keldoran, the packaging tool: they run the built tool as a process.

set(KD_TOOL_TESTS
  pack_command_test
  pack_refusal_test
  script_content_refusal_test
  launcher_identity_test
  pack_output_kinds_test
  check_in_child_test
  resource_limits_test
  killed_pack_test
  inspect_limits_test
  atomic_replace_test
  inspect_command_test
  extract_command_test
  tool_command_line_test
  installed_layout_test
  strip_survival_test
  routine_differential_test
  pack_routines_test
  script_as_routine_test
  routine_name_case_test
  empty_command_test
  data_files_differential_test
  data_files_test
  open_streams_at_end_test
  shell_completion_test)
foreach(test ${KD_TOOL_TESTS})
  kd_test(${test} ${test}.cc)
  target_link_libraries(${test} PRIVATE kdtooltestsupport)
endforeach()
target_compile_definitions(installed_layout_test PRIVATE
  KELDORAN_CMAKE_COMMAND="${CMAKE_COMMAND}" KELDORAN_BUILD_DIR="${CMAKE_BINARY_DIR}")
target_compile_definitions(shell_completion_test PRIVATE
  KELDORAN_COMPLETION_FILE="${PROJECT_SOURCE_DIR}/packer/completion.bash")

# Function packages through the shared launcher, against regina.
kd_test(function_package_test function_package_test.cc)
target_link_libraries(function_package_test PRIVATE kdtooltestsupport)

# The tool's signal guards, in-process.
kd_test(signal_guard_test signal_guard_test.cc)
target_link_libraries(signal_guard_test PRIVATE kdtoolsupport)
