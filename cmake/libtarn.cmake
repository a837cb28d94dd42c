# libtarn: the C interface (include/tarn/tarn.h) over the facade, as a
# shared library with a SONAME that exports only the tarn_* calls, and as a
# static one; its pkg-config file, CMake package, man page and the Python
# module over it. Included from the top CMakeLists.txt once the engine's
# layers and utf8proc are known.

# The shim and its UTF-8 conversion: compiled once, with every symbol
# hidden but those the header marks.
add_library(tarn_c_objects OBJECT library/c_api.cpp library/text.cpp)
target_include_directories(tarn_c_objects PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(tarn_c_objects PRIVATE PkgConfig::UTF8PROC)
target_compile_definitions(tarn_c_objects PRIVATE TARN_BUILDING_LIBRARY)
set_target_properties(tarn_c_objects PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

# Every object of the engine and the facade goes into both libraries, so
# that a program links libtarn alone (and utf8proc, which it needs).
set(TARN_LIBRARY_OBJECTS $<TARGET_OBJECTS:tarn_c_objects>)
foreach(layer ${TARN_LAYERS})
  list(APPEND TARN_LIBRARY_OBJECTS $<TARGET_OBJECTS:tarn_${layer}>)
endforeach()

add_library(tarn_shared SHARED ${TARN_LIBRARY_OBJECTS})
set_target_properties(tarn_shared PROPERTIES
  OUTPUT_NAME tarn
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  EXPORT_NAME tarn
  LINK_DEPENDS ${CMAKE_SOURCE_DIR}/library/libtarn.map)
# The version script hides what the engine's objects define (they are
# built with default visibility for the tools); only tarn_* is left.
target_link_options(tarn_shared PRIVATE -Wl,--version-script=${CMAKE_SOURCE_DIR}/library/libtarn.map)
target_link_libraries(tarn_shared PRIVATE PkgConfig::UTF8PROC)
target_include_directories(tarn_shared INTERFACE
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

add_library(tarn_static STATIC ${TARN_LIBRARY_OBJECTS})
set_target_properties(tarn_static PROPERTIES OUTPUT_NAME tarn EXPORT_NAME tarn_static)
target_link_libraries(tarn_static INTERFACE utf8proc stdc++)
target_include_directories(tarn_static INTERFACE
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS tarn_shared tarn_static EXPORT tarnTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/tarn/tarn.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarn)

# find_package(tarn) gives tarn::tarn (shared) and tarn::tarn_static.
include(CMakePackageConfigHelpers)
set(TARN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tarn)
install(EXPORT tarnTargets NAMESPACE tarn:: DESTINATION ${TARN_CMAKE_DIR})
configure_package_config_file(cmake/tarnConfig.cmake.in ${CMAKE_BINARY_DIR}/tarnConfig.cmake
  INSTALL_DESTINATION ${TARN_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/tarnConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/tarnConfig.cmake ${CMAKE_BINARY_DIR}/tarnConfigVersion.cmake
  DESTINATION ${TARN_CMAKE_DIR})

# pkg-config: the prefix is worked out from the .pc file's own place, so
# that a tree installed with --prefix elsewhere still describes itself.
file(RELATIVE_PATH TARN_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
configure_file(cmake/tarn.pc.in ${CMAKE_BINARY_DIR}/tarn.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/tarn.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(SCDOC)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/libtarn.3
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${SCDOC} < ${CMAKE_SOURCE_DIR}/man/libtarn.3.scd > ${CMAKE_BINARY_DIR}/man/libtarn.3
    DEPENDS ${CMAKE_SOURCE_DIR}/man/libtarn.3.scd VERBATIM)
  add_custom_target(man3 ALL DEPENDS ${CMAKE_BINARY_DIR}/man/libtarn.3)
  install(FILES ${CMAKE_BINARY_DIR}/man/libtarn.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
endif()

# The Python module: plain Python over the shared library through ctypes,
# into the interpreter's site directory under the install prefix (the
# posix_prefix scheme: lib/pythonX.Y/site-packages), never the system's own.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  execute_process(COMMAND ${Python3_EXECUTABLE} -c
    "import sysconfig; print(sysconfig.get_path('purelib', 'posix_prefix', {'base': '.', 'platbase': '.'}))"
    OUTPUT_VARIABLE TARN_PYTHON_SITE OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE "^\\./" "" TARN_PYTHON_SITE "${TARN_PYTHON_SITE}")
  # Where the module finds the library, from its own folder.
  file(RELATIVE_PATH TARN_PYTHON_TO_LIB /${TARN_PYTHON_SITE}/tarn /${CMAKE_INSTALL_LIBDIR})
  configure_file(python/tarn/_where.py.in ${CMAKE_BINARY_DIR}/python/tarn/_where.py @ONLY)
  install(FILES python/tarn/__init__.py ${CMAKE_BINARY_DIR}/python/tarn/_where.py
    DESTINATION ${TARN_PYTHON_SITE}/tarn)
endif()
