# Read by cpack when it makes the package (CPACK_PROJECT_CONFIG_FILE).
# Without dpkg-shlibdeps, or without file, which tells CPack which files are
# dynamically linked, CPack would write a package with no Depends at all.
find_program(KELDORAN_SHLIBDEPS dpkg-shlibdeps)
find_program(KELDORAN_FILE file)
if(NOT KELDORAN_SHLIBDEPS OR NOT KELDORAN_FILE)
  message(FATAL_ERROR "the Debian package needs dpkg-shlibdeps and file "
    "(apt-get install dpkg-dev file) for its Depends")
endif()
