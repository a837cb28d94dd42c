# The tests of libtarn: the C interface through the shared library; the
# Python module over the build tree's library; the installed tree (the
# examples built and run against a temporary prefix). A sanitizer build
# cannot be loaded by a plain interpreter or linked by a plain compiler
# run, so the last two are left to the builds without sanitizers.
add_executable(tarn_c_api_tests tests/c_api_test.cpp)
target_link_libraries(tarn_c_api_tests PRIVATE GTest::gtest GTest::gtest_main tarn_shared tarn_support)
target_compile_definitions(tarn_c_api_tests PRIVATE
  TARN_EXE="$<TARGET_FILE:tarn>"
  TARN_SHARED_LIBRARY="$<TARGET_FILE:tarn_shared>")
add_dependencies(tarn_c_api_tests tarn)
gtest_discover_tests(tarn_c_api_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)

if(NOT TARN_SANITIZE AND NOT TARN_TSAN AND Python3_FOUND)
  add_test(NAME python_unittest
    COMMAND ${Python3_EXECUTABLE} -m unittest discover -s ${CMAKE_SOURCE_DIR}/python/tests -v)
  set_tests_properties(python_unittest PROPERTIES
    ENVIRONMENT "PYTHONPATH=${CMAKE_SOURCE_DIR}/python;TARN_LIBRARY=$<TARGET_FILE:tarn_shared>;TARN_EXE=$<TARGET_FILE:tarn>"
    TIMEOUT 600)

  add_executable(tarn_installed_tests tests/installed_test.cpp)
  target_link_libraries(tarn_installed_tests PRIVATE GTest::gtest GTest::gtest_main tarn_support)
  target_compile_definitions(tarn_installed_tests PRIVATE
    TARN_BUILD_DIR="${CMAKE_BINARY_DIR}"
    TARN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TARN_EXE="$<TARGET_FILE:tarn>"
    PYTHON_EXE="${Python3_EXECUTABLE}"
    CMAKE_EXE="${CMAKE_COMMAND}")
  add_dependencies(tarn_installed_tests tarn tarn_shared tarn_static tarnconv)
  gtest_discover_tests(tarn_installed_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900 RUN_SERIAL TRUE)
endif()
