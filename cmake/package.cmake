# The packages of Keldoran: `cmake --build build --target package` writes
# keldoran_VERSION_ARCH.deb and keldoran-VERSION-1.ARCH.rpm into the build
# folder with CPack's DEB and RPM generators. Both hold what the install
# rules of the component "keldoran" put under /usr (the tool, both
# launchers, the targets' launchers when the build made them, the man page,
# the completion for bash), and the README, the changelog and the copyright
# file; the .deb also lintian's overrides.
#
# Depends comes from dpkg-shlibdeps, run on the dynamically linked files
# alone: the tool and the shared launcher. The self-contained launchers are
# static and add nothing. Building the packages needs dpkg-dev, file and
# rpm.

include(GNUInstallDirs)

set(KELDORAN_PACKAGE_MAINTAINER
  "Keldoran maintainers <maintainers@users.noreply.c-seed-fa1baeeb.example>"
  CACHE STRING "The packages' Maintainer (.deb) and Packager (rpm), \"name <address>\"")

# The changelog that a Debian package carries: one entry, this version, the
# time of the configure (or SOURCE_DATE_EPOCH, for a reproducible package).
string(TIMESTAMP KELDORAN_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/package/changelog.in
  ${CMAKE_BINARY_DIR}/package/changelog @ONLY)
string(TIMESTAMP KELDORAN_RPM_DATE "%a %b %d %Y" UTC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/package/rpm-changelog.in
  ${CMAKE_BINARY_DIR}/package/rpm-changelog @ONLY)

install(FILES README.md doc/copyright ${CMAKE_BINARY_DIR}/package/changelog
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT keldoran)
# What lintian is told to accept, with the reasons.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/package/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME keldoran COMPONENT keldoran)

set(CPACK_GENERATOR DEB RPM)
set(CPACK_PACKAGE_NAME keldoran)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KELDORAN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "makes a REXX script into one self-contained executable")
set(CPACK_PACKAGE_DESCRIPTION "keldoran packs a REXX script into a copy of a small launcher that carries
the script, scrambled and compressed, and runs it in Regina REXX when it
starts. The self-contained launcher has Regina, zlib and the C library
linked in, so a packed file runs on any Linux machine of its architecture.
The shared one uses the installed Regina and can load function packages.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Only the component the install rules name: nothing a dependency installs.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};keldoran;/")
# keldoran_1.0.0_amd64.deb, with the architecture dpkg gives.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Strip the binaries: strip keeps the launchers' .keldoran note. Those for
# other architectures are stripped in cmake/package_staging.cmake.
set(CPACK_STRIP_FILES ON)
# Files root:root with Debian's usual modes.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# What runs when the package is made: the checks before it, the touches to
# the staged files after the install rules.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_checks.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_staging.cmake)
set(CPACK_KELDORAN_TARGETS_DIR ${CMAKE_BINARY_DIR}/targets)

# The rpm (CPack's RPM generator, rpmbuild from Debian's package rpm):
# the same files in the same places, named keldoran-1.0.0-1.x86_64.rpm,
# for the architecture that rpm names for this machine (uname -m, which
# CPack takes). Its Requires are left to rpm's own dependency generator,
# which names each library that the tool and the shared launcher load by
# its soname (libregina.so.3()(64bit)): what Fedora, RHEL and SUSE
# provide, whatever their packages are called.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_GROUP "Development/Tools")
# The repository states no licence of its own yet (doc/copyright); the rest
# is what the self-contained launchers carry.
set(CPACK_RPM_PACKAGE_LICENSE "LicenseRef-Unstated AND LGPL-2.0-or-later AND LGPL-2.1-or-later \
AND Zlib AND GPL-3.0-or-later WITH GCC-exception-3.1")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_VENDOR "the Keldoran developers")
# Installed where it was built for: the tool finds its launchers from its
# own folder, but nothing else would move with it.
set(CPACK_PACKAGE_RELOCATABLE OFF)
set(CPACK_RPM_CHANGELOG_FILE ${CMAKE_BINARY_DIR}/package/rpm-changelog)
# Folders that the system or bash-completion owns: the rpm owns its own only.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/libexec /usr/share/man
  /usr/share/man/man1 /usr/share/bash-completion /usr/share/bash-completion/completions)
# The launchers for other architectures are data to rpm, as the .deb's
# override says they are to lintian: the dependency generator does not
# read them (they are static: they need nothing, and provide nothing);
# no build-id links are made, for them or for any file, as the .deb has
# none; and rpm's own post-install steps, which would run this machine's
# strip over them and take the .comment section out of the host's
# binaries, are left out: package_staging.cmake has stripped every
# launcher with its own strip and compressed the man page and changelog
# already, so the rpm's files are the .deb's, byte for byte. No debug
# package is made.
set(CPACK_RPM_REQUIRES_EXCLUDE_FROM "^/usr/libexec/keldoran/[^/]+/")
set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${KELDORAN_PACKAGE_MAINTAINER}
%global __provides_exclude_from ^/usr/libexec/keldoran/[^/]+/
%define _build_id_links none
%define __os_install_post %{nil}")
include(CPack)
