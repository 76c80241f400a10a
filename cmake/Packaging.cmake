# cmake --install: headers, libraries, a CMake package and pkg-config files.
include(CMakePackageConfigHelpers)
set(SC_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/SerialControllers)

install(EXPORT SerialControllersTargets NAMESPACE SerialControllers:: DESTINATION ${SC_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/SerialControllersConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/SerialControllersConfig.cmake INSTALL_DESTINATION ${SC_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/SerialControllersConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/SerialControllersConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/SerialControllersConfigVersion.cmake DESTINATION ${SC_CMAKE_DIR})

# One pkg-config file per installed library: sc_pkgconfig(<file> <library> <description> <requires>)
function(sc_pkgconfig file lib description requires)
  set(PC_NAME ${file})
  set(PC_LIB ${lib})
  set(PC_DESCRIPTION "${description}")
  set(PC_REQUIRES "${requires}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/library.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${file}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${file}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()

sc_pkgconfig(portlink portlink "Serial link to programmable controllers: frames, ports, channels" "")
if(TARGET HostControls)
  sc_pkgconfig(hostcontrols hostcontrols "Host controls contract used by the controller drivers" "")
endif()
if(TARGET DriverBase)
  sc_pkgconfig(driverbase driverbase "Common controller driver" "portlink hostcontrols")
endif()
if(TARGET DriverK40)
  sc_pkgconfig(driverk40 driverk40 "K40 controller driver" "driverbase")
endif()
if(TARGET DriverK12)
  sc_pkgconfig(driverk12 driverk12 "K12 controller driver" "driverbase")
endif()
