# Run by cpack on the staged files before it packs them
# (CPACK_PRE_BUILD_SCRIPTS), once for each package: both keep man pages and
# changelogs compressed, with gzip -9n so that the same file gives the same
# bytes.
file(GLOB_RECURSE compress
  "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man1/*.1"
  "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/keldoran/changelog")
foreach(path ${compress})
  execute_process(COMMAND gzip -9nf ${path} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot compress ${path}")
  endif()
endforeach()

# The launchers for other architectures are installed as they were built:
# each is stripped here with the strip of its own sub-build, which knows its
# architecture (this machine's strip does not). strip keeps the .keldoran
# note.
file(GLOB target_launchers
  "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/libexec/keldoran/*/keldoran-launcher")
foreach(launcher ${target_launchers})
  get_filename_component(folder ${launcher} DIRECTORY)
  get_filename_component(target ${folder} NAME)
  set(cache "${CPACK_KELDORAN_TARGETS_DIR}/${target}/CMakeCache.txt")
  file(STRINGS ${cache} strip REGEX "^CMAKE_STRIP:FILEPATH=")
  string(REPLACE "CMAKE_STRIP:FILEPATH=" "" strip "${strip}")
  if(NOT strip)
    message(FATAL_ERROR "no strip for the target ${target} in ${cache}")
  endif()
  execute_process(COMMAND ${strip} ${launcher} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${strip} failed on ${launcher}")
  endif()
endforeach()

# lintian's overrides mean nothing on a system of rpms.
if(CPACK_GENERATOR STREQUAL "RPM")
  file(GLOB_RECURSE lintian "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/lintian/*")
  file(REMOVE ${lintian})
  file(GLOB lintian_folder LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/lintian")
  file(REMOVE_RECURSE ${lintian_folder})
endif()
