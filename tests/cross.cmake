# Launchers for other architectures (KELDORAN_TARGETS), run under qemu-user;
# every known target (cmake/targets.txt) is listed, the ones not built are
# skipped.

kd_test(cross_target_test cross_target_test.cc)
target_link_libraries(cross_target_test PRIVATE kdtooltestsupport)
string(REPLACE ";" " " KD_CONFIGURED_TARGETS "${KELDORAN_TARGETS}")
target_compile_definitions(cross_target_test PRIVATE
  KELDORAN_KNOWN_TARGETS="${KD_KNOWN_TARGETS}"
  KELDORAN_TARGETS_DIR="${CMAKE_BINARY_DIR}/targets"
  KELDORAN_CONFIGURED_TARGETS="${KD_CONFIGURED_TARGETS}")
add_dependencies(cross_target_test keldoran)
foreach(target ${KELDORAN_TARGETS})
  add_dependencies(cross_target_test launcher-${target})
endforeach()
