# What a static launcher promises: no loader, any machine's name services,
# an empty root, and the same results as regina; and the shared form beside it.

kd_test(static_link_test static_link_test.cc)

kd_test(name_services_test name_services_test.cc)
kd_test(empty_root_test empty_root_test.cc)
kd_test(regina_agreement_test regina_agreement_test.cc)
