# How a library of the system is built, installed and packaged, once for all.
include(GenerateExportHeader)

# sc_pkgconfig(<file> <library> <description> <requires>): one pkg-config file per installed library.
function(sc_pkgconfig file lib description requires)
  set(PC_NAME ${file})
  set(PC_LIB ${lib})
  set(PC_DESCRIPTION "${description}")
  set(PC_REQUIRES "${requires}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/library.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${file}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${file}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()

# sc_add_library(<Target> <sources>...
#                [LINKS <targets>...] [DESCRIPTION <text>] [REQUIRES <pkg-config names>...])
#
# A shared library of the system in the folder that calls it: public headers
# in include/<target in lower case>/, symbols hidden unless marked with
# <TARGET>_API from the generated <target in lower case>/Export.h (defined for
# export while the library itself is built, by <TARGET>_BUILDING), installed
# with its headers, listed in the CMake package and given a pkg-config file.
# <Target>::<Target> is its alias in the build tree as in the package.
function(sc_add_library target)
  cmake_parse_arguments(L "" "DESCRIPTION" "LINKS;REQUIRES" ${ARGN})
  string(TOLOWER ${target} name)
  string(TOUPPER ${target} upper)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/include)

  add_library(${target} SHARED ${L_UNPARSED_ARGUMENTS})
  add_library(${target}::${target} ALIAS ${target})
  set_target_properties(${target} PROPERTIES
    DEFINE_SYMBOL ${upper}_BUILDING
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    OUTPUT_NAME ${name})
  generate_export_header(${target}
    BASE_NAME ${upper}
    EXPORT_MACRO_NAME ${upper}_API
    EXPORT_FILE_NAME ${generated}/${name}/Export.h)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    $<BUILD_INTERFACE:${generated}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(${target} PUBLIC cxx_std_20)
  if(L_LINKS)
    target_link_libraries(${target} PUBLIC ${L_LINKS})
  endif()
  sc_project_warnings(${target})

  install(TARGETS ${target} EXPORT SerialControllersTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY include/${name} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${generated}/${name}/Export.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${name})
  list(JOIN L_REQUIRES " " requires)
  sc_pkgconfig(${name} ${name} "${L_DESCRIPTION}" "${requires}")
  set_property(GLOBAL APPEND PROPERTY SC_LIBRARIES ${target})
endfunction()

# sc_add_driver(<Model> DESCRIPTION <text>)
#
# The driver library Driver<Model> of a model's folder drivers/<model>/: its
# sources src/*.cpp (private headers beside them), its public headers in
# include/driver<model>/, and its tests tests/*.cpp against the scripted port
# (they may reach src/ and tests/ too).
function(sc_add_driver model)
  cmake_parse_arguments(D "" "DESCRIPTION" "" ${ARGN})
  set(target Driver${model})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  sc_add_library(${target} ${sources}
    LINKS DriverBase::DriverBase PortLink::PortLink HostControls::HostControls
    DESCRIPTION "${D_DESCRIPTION}"
    REQUIRES driverbase)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)

  if(SC_BUILD_TESTS AND TARGET TestSupport::ScriptedPort)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(tests)
      sc_add_test(${target}Tests SOURCES ${tests} LIBS ${target}::${target} TestSupport::ScriptedPort)
      target_include_directories(${target}Tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
        ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    endif()
  endif()
endfunction()

# sc_models_in(<dir> <var>): the models of SC_MODELS that have a folder
# <dir>/<model>/, in list order.
function(sc_models_in dir var)
  set(found)
  foreach(model IN LISTS SC_MODELS)
    if(IS_DIRECTORY ${dir}/${model})
      list(APPEND found ${model})
    endif()
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# sc_model_registry(<output> HEADER <header> NAMESPACE <ns> ENTRY <type>
#                   FUNCTION <name> MODELS <model>...)
#
# Writes the one source that knows the models of a program: it declares the
# function <ns>::models::<model>() that each model's folder defines (returning
# its <type>), and <ns>::<name>() returning them all in list order. Rewritten
# only when the list changes.
function(sc_model_registry output)
  cmake_parse_arguments(R "" "HEADER;NAMESPACE;ENTRY;FUNCTION" "MODELS" ${ARGN})
  set(declarations "")
  set(calls "")
  foreach(model IN LISTS R_MODELS)
    string(APPEND declarations "${R_ENTRY} ${model}();\n")
    string(APPEND calls "    entries.push_back(models::${model}());\n")
  endforeach()
  file(CONFIGURE OUTPUT ${output} @ONLY CONTENT [=[
// Made by CMake from the list of models (SC_MODELS in the top-level
// CMakeLists.txt): one entry per model folder. Not to be edited.
#include <vector>

#include "@R_HEADER@"

namespace @R_NAMESPACE@::models {
@declarations@} // namespace @R_NAMESPACE@::models

namespace @R_NAMESPACE@ {
std::vector<@R_ENTRY@> @R_FUNCTION@() {
    std::vector<@R_ENTRY@> entries;
@calls@    return entries;
}
} // namespace @R_NAMESPACE@
]=])
endfunction()
