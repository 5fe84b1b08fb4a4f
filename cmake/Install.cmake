# What `cmake --install` puts under the prefix, in the components that the
# Debian packages (cmake/Package.cmake) are made of:
#   quelm    bin/quelm, its man page and notices
#   minimod  bin/minimod, its man page and notices
#   lib      libminimod.so.N
#   dev      the header, libminimod.so and .a, minimod.pc, the CMake package, the example
include(CMakePackageConfigHelpers)

install(TARGETS quelm RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT quelm)
install(TARGETS minimod RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT minimod)

install(TARGETS libminimod_shared EXPORT minimodTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_COMPONENT dev)
install(TARGETS libminimod_static EXPORT minimodTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/src/engine/include/minimod DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT dev)

# pkg-config: the prefix is found from the file's own place, so that the tree
# can be installed under any prefix (or moved) and still be found.
file(RELATIVE_PATH minimod_pc_up /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" minimod_pc_up "${minimod_pc_up}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/minimod.pc.in ${CMAKE_BINARY_DIR}/minimod.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/minimod.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

set(minimod_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/minimod)
install(EXPORT minimodTargets NAMESPACE minimod:: DESTINATION ${minimod_cmake_dir} COMPONENT dev)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/minimodConfig.cmake.in
  ${CMAKE_BINARY_DIR}/minimodConfig.cmake INSTALL_DESTINATION ${minimod_cmake_dir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/minimodConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/minimodConfig.cmake ${CMAKE_BINARY_DIR}/minimodConfigVersion.cmake
  DESTINATION ${minimod_cmake_dir} COMPONENT dev)
install(FILES ${CMAKE_SOURCE_DIR}/examples/render_wav.c ${CMAKE_SOURCE_DIR}/examples/CMakeLists.txt
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libminimod-dev/examples COMPONENT dev)

# Man pages from the programs' own --help (help2man), when help2man is there.
find_program(HELP2MAN help2man)
if(HELP2MAN)
  foreach(program quelm minimod)
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${HELP2MAN} --no-info --no-discard-stderr --version-string=${PROJECT_VERSION}
              --include=${CMAKE_SOURCE_DIR}/docs/man/${program}.h2m --output=${page} $<TARGET_FILE:${program}>
      COMMAND gzip -9nf ${page}
      DEPENDS ${program} ${CMAKE_SOURCE_DIR}/docs/man/${program}.h2m
      COMMENT "Man page of ${program}")
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${program})
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${CMAKE_BINARY_DIR}/man/quelm.1.gz ${CMAKE_BINARY_DIR}/man/minimod.1.gz)
else()
  message(STATUS "help2man not found: no man pages")
endif()

include(${CMAKE_SOURCE_DIR}/cmake/Package.cmake)
