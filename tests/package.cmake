# The tests of the Debian package, the manual pages and the software-centre
# metadata. Included twice by tests/CMakeLists.txt: before its tests are
# registered (ISOBOX_PACKAGE_TESTS unset), for the test that builds the
# package and the properties of the tests that read it, and after its test
# programs exist, for what they are told.
if(NOT ISOBOX_PACKAGE_TESTS)
  set(ISOBOX_PACKAGE_TESTS ON)
  # The package is built from the plain tree only: a sanitized game is not
  # one to ship.
  if(NOT ISOBOX_SANITIZE AND TARGET isobox AND TARGET isobox-tool)
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE ISOBOX_DEB_ARCH
      OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(NOT failed)
      set(ISOBOX_DEB ${CPACK_OUTPUT_FILE_PREFIX}/isobox_${PROJECT_VERSION}_${ISOBOX_DEB_ARCH}.deb)
      # The tests that read the package get the one `cpack -G DEB` made of
      # this build in the same run of ctest, never an older one: when it
      # fails, they do not run.
      add_test(NAME package_build
        COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
      set_tests_properties(package_build PROPERTIES FIXTURES_SETUP isobox_deb TIMEOUT 300)
      set(ISOBOX_TEST_PROPERTIES_package_test FIXTURES_REQUIRED isobox_deb)
      set(ISOBOX_TEST_PROPERTIES_install_window_test FIXTURES_REQUIRED isobox_deb)
    endif()
  endif()
  return()
endif()

set(facts ISOBOX_VERSION="${PROJECT_VERSION}" ISOBOX_RELEASE_DATE="${ISOBOX_RELEASE_DATE}"
  ISOBOX_APPSTREAM_ID="${ISOBOX_APPSTREAM_ID}" ISOBOX_MAN_DIR="${ISOBOX_MAN_DIR}")
foreach(t package_test manpage_test metadata_test install_window_test)
  if(TARGET ${t} AND TARGET isobox AND TARGET isobox-tool)
    add_dependencies(${t} isobox isobox-tool isobox_install_files)
    target_compile_definitions(${t} PRIVATE ${facts} ISOBOX_GAME_PATH="$<TARGET_FILE:isobox>"
      ISOBOX_TOOL_PATH="$<TARGET_FILE:isobox-tool>")
    if(ISOBOX_DEB)
      target_compile_definitions(${t} PRIVATE ISOBOX_DEB="${ISOBOX_DEB}")
    endif()
  endif()
endforeach()
