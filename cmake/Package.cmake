# Debian packages (cpack -G DEB in the build folder), one per install component:
#   quelm           the intro
#   minimod         the module player program
#   libminimod0     the shared library
#   libminimod-dev  header, static library, minimod.pc, the CMake package, the example
# Library dependencies are found by dpkg-shlibdeps; SDL2, which `minimod play`
# and the intro's sound open at run time, is named by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quelm)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quelm developers <quelm@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL quelm minimod lib dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://localhost/quelm")

set(CPACK_DEBIAN_QUELM_PACKAGE_NAME quelm)
set(CPACK_DEBIAN_QUELM_PACKAGE_SECTION video)
set(CPACK_DEBIAN_QUELM_PACKAGE_DEPENDS "libsdl2-2.0-0")
set(CPACK_COMPONENT_QUELM_DESCRIPTION "demo-scene intro drawn in software\n A real-time audiovisual intro: a swinging logo, text pages and a module tune,\n every pixel computed in a software frame buffer.")

set(CPACK_DEBIAN_MINIMOD_PACKAGE_NAME minimod)
set(CPACK_DEBIAN_MINIMOD_PACKAGE_DEPENDS "libsdl2-2.0-0")
set(CPACK_COMPONENT_MINIMOD_DESCRIPTION "ProTracker-family module player (command line)\n Prints a module's contents as JSON, renders it into a WAV file or plays it\n on the default audio output.")

set(CPACK_DEBIAN_LIB_PACKAGE_NAME libminimod${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)  # shlibs and the ldconfig trigger (packages with a library only)
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/cmake/debian/triggers)  # ldconfig after install
set(CPACK_COMPONENT_LIB_DESCRIPTION "ProTracker-family module player library\n Loads 4- to 32-channel modules from memory and renders them as 16-bit\n stereo through a small C interface.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libminimod-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libminimod${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION}), libstdc++-12-dev | libstdc++-dev")
set(CPACK_COMPONENT_DEV_DESCRIPTION "ProTracker-family module player library (development files)\n The C header, the static library, pkg-config and CMake files and an\n example program for libminimod.")

# Each package's copyright notice: our own code, and what each one embeds.
set(notices ${CMAKE_SOURCE_DIR}/docs/copyright)
function(quelm_copyright component package)
  set(text "")
  foreach(part IN LISTS ARGN)
    file(READ ${notices}/${part} piece)
    string(APPEND text "${piece}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/copyright/${package}/copyright "${text}")
  install(FILES ${CMAKE_BINARY_DIR}/copyright/${package}/copyright
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endfunction()
quelm_copyright(quelm quelm header.txt dejavu.txt cli11.txt)
quelm_copyright(minimod minimod header.txt cli11.txt nlohmann-json.txt)
quelm_copyright(lib libminimod${PROJECT_VERSION_MAJOR} header.txt)
quelm_copyright(dev libminimod-dev header.txt)

include(CPack)
