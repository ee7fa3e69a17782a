# RexxUtil as the self-contained launcher carries it, held to regina with
# Debian's RexxUtil: each test runs the same scripts both ways.

add_library(kdrexxutiloracle STATIC rexxutil_oracle.cc tool_test_support.cc)
target_link_libraries(kdrexxutiloracle PUBLIC kdtestsupport)
add_dependencies(kdrexxutiloracle keldoran)

# kd_rexxutil_test(NAME sources...)
function(kd_rexxutil_test name)
  kd_test(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE kdrexxutiloracle)
endfunction()

kd_rexxutil_test(rexxutil_oracle_test rexxutil_oracle_test.cc)
kd_rexxutil_test(rexxutil_stems_test rexxutil_stems_test.cc)
kd_rexxutil_test(rexxutil_system_test rexxutil_system_test.cc)
kd_rexxutil_test(rexxutil_semaphores_test rexxutil_semaphores_test.cc)
