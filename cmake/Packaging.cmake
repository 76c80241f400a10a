# cmake --install: headers, libraries, a CMake package and pkg-config files.
# Each library adds itself (sc_add_library); this writes the package once they
# are all known.
include(CMakePackageConfigHelpers)
set(SC_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/SerialControllers)
get_property(SC_PACKAGE_LIBRARIES GLOBAL PROPERTY SC_LIBRARIES)

install(EXPORT SerialControllersTargets NAMESPACE SerialControllers:: DESTINATION ${SC_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/SerialControllersConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/SerialControllersConfig.cmake INSTALL_DESTINATION ${SC_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/SerialControllersConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/SerialControllersConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/SerialControllersConfigVersion.cmake DESTINATION ${SC_CMAKE_DIR})
