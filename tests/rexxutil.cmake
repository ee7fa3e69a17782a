# RexxUtil as the self-contained launcher carries it, held to regina with
# Debian's RexxUtil: each test runs the same scripts both ways.

add_library(kdrexxutiloracle STATIC rexxutil_oracle.cc)
target_link_libraries(kdrexxutiloracle PUBLIC kdtooltestsupport util)
# A sanitizer build also runs each script packed with the sanitized
# self-contained launcher.
if(TARGET keldoran-launcher-sanitized)
  target_compile_definitions(kdrexxutiloracle PRIVATE
    KELDORAN_SANITIZED_LAUNCHER_PATH="$<TARGET_FILE:keldoran-launcher-sanitized>")
  add_dependencies(kdrexxutiloracle keldoran-launcher-sanitized)
endif()

# kd_rexxutil_test(NAME sources...)
function(kd_rexxutil_test name)
  kd_test(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE kdrexxutiloracle)
endfunction()

# kd_rexxutil_test_as_file(NAME sources...): the same, and each case once
# more with the script packed --as-file (NAME.as_file.Suite.Case), so that
# every table holds in the form that hands Regina the script as a file too.
function(kd_rexxutil_test_as_file name)
  kd_rexxutil_test(${name} ${ARGN})
  gtest_discover_tests(${name} TEST_PREFIX ${name}.as_file. NO_PRETTY_VALUES
    DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT KELDORAN_ORACLE_PACK_ARGS=--as-file)
endfunction()

kd_rexxutil_test_as_file(rexxutil_oracle_test rexxutil_oracle_test.cc)
kd_rexxutil_test_as_file(rexxutil_loading_test rexxutil_loading_test.cc ../rexxutil/module_names.cc)
kd_rexxutil_test_as_file(rexxutil_file_tree_test rexxutil_file_tree_test.cc)
kd_rexxutil_test_as_file(rexxutil_file_ops_test rexxutil_file_ops_test.cc)
kd_rexxutil_test_as_file(rexxutil_search_test rexxutil_search_test.cc)

# The same scripts in files packed for each other architecture, run under
# qemu-user; targets this build did not make are skipped.
kd_rexxutil_test(rexxutil_cross_test rexxutil_cross_test.cc)
string(REPLACE ";" " " KD_REXXUTIL_TARGETS "${KELDORAN_TARGETS}")
target_compile_definitions(rexxutil_cross_test PRIVATE
  KELDORAN_KNOWN_TARGETS="${KD_KNOWN_TARGETS}"
  KELDORAN_CONFIGURED_TARGETS="${KD_REXXUTIL_TARGETS}")
foreach(target ${KELDORAN_TARGETS})
  add_dependencies(rexxutil_cross_test launcher-${target})
endforeach()

kd_rexxutil_test_as_file(rexxutil_harness_test rexxutil_harness_test.cc)
kd_rexxutil_test_as_file(rexxutil_screen_test rexxutil_screen_test.cc)
kd_rexxutil_test_as_file(rexxutil_terminfo_test rexxutil_terminfo_test.cc)
kd_rexxutil_test_as_file(rexxutil_keyboard_test rexxutil_keyboard_test.cc)
kd_rexxutil_test_as_file(rexxutil_ini_test rexxutil_ini_test.cc)
kd_rexxutil_test(rexxutil_parsers_test rexxutil_parsers_test.cc ../rexxutil/ini_file.cc ../rexxutil/terminfo.cc ../rexxutil/tparm.cc)
kd_rexxutil_test_as_file(rexxutil_stems_test rexxutil_stems_test.cc)
kd_rexxutil_test_as_file(rexxutil_system_test rexxutil_system_test.cc)
kd_rexxutil_test_as_file(rexxutil_semaphores_test rexxutil_semaphores_test.cc)
kd_rexxutil_test(rexxutil_hostile_calls_test rexxutil_hostile_calls_test.cc)
# The shared helpers alone, without any group of functions.
kd_test(rexxutil_util_test rexxutil_util_test.cc ../rexxutil/util.cc)
