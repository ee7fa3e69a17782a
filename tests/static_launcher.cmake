# What a static launcher promises: no loader, any machine's name services,
# an empty root, and the same results as regina; and the shared form beside it.

if(KELDORAN_STATIC_INTERPRETER)
  kd_test(static_link_test static_link_test.cc)
endif()

kd_test(shared_interpreter_build_test shared_interpreter_build_test.cc)
target_compile_definitions(shared_interpreter_build_test PRIVATE
  CMAKE_COMMAND="${CMAKE_COMMAND}" SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER}")

kd_test(name_services_test name_services_test.cc)
kd_test(empty_root_test empty_root_test.cc)
kd_test(regina_agreement_test regina_agreement_test.cc)
