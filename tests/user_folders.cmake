# Included at the end of a folder's CMakeLists.txt: every test of the folder
# runs with the user's folders (XDG_CONFIG_HOME, XDG_STATE_HOME) in a home of
# its own under the build folder, so that no test writes the real home and
# programs running side by side share no settings.
get_property(rontavel_folder_tests DIRECTORY PROPERTY TESTS)
foreach(test IN LISTS rontavel_folder_tests)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION
    XDG_CONFIG_HOME=set:${CMAKE_BINARY_DIR}/test-home/${test}/config
    XDG_STATE_HOME=set:${CMAKE_BINARY_DIR}/test-home/${test}/state)
endforeach()
