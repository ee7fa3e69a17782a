# The launcher's own tests: the spine, the payload and running the script.

kd_test(fatal_error_test fatal_error_test.cc)
# The fake stands in for the environment area only; the start-up routines
# of the platform are real.
kd_test(locate_self_test locate_self_test.cc support/fake_info_blocks.cc PLATFORM fake)

add_executable(show_area support/show_area.cc)
target_link_libraries(show_area PRIVATE kdproc)
kd_test(info_blocks_test info_blocks_test.cc)
target_compile_definitions(info_blocks_test PRIVATE SHOW_AREA_PATH="$<TARGET_FILE:show_area>")
add_dependencies(info_blocks_test show_area)

kd_test(payload_reading_test payload_reading_test.cc)
kd_test(routine_area_reading_test routine_area_reading_test.cc)
kd_test(data_file_names_test data_file_names_test.cc)
kd_test(scramble_checksum_test scramble_checksum_test.cc)
kd_test(elf_container_test elf_container_test.cc)
kd_test(result_conversion_test result_conversion_test.cc)
kd_test(packaged_run_test packaged_run_test.cc)

kd_test(example_script_test example_script_test.cc)
target_compile_definitions(example_script_test PRIVATE EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
add_dependencies(example_script_test keldoran)

kd_test(privilege_drop_test privilege_drop_test.cc)
kd_test(source_clause_oracle_test source_clause_oracle_test.cc)
kd_test(script_calls_test script_calls_test.cc)
kd_test(container_note_test container_note_test.cc)
kd_test(script_as_file_test script_as_file_test.cc)
target_link_libraries(script_as_file_test PRIVATE kdtooltestsupport)
