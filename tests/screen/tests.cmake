# The windows on a real X server: the program starts Xvfb and openbox on a free
# display of its own and stops them again, also when a test fails.
target_sources(screen_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/xserver.cpp)
# fpinit.ini beside the executable, in a folder of its own.
set_target_properties(screen_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/screen/screen_test)
