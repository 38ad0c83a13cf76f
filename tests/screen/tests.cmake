# The windows on a real X server: the program starts Xvfb and openbox on a free
# display of its own and stops them again, also when a test fails.
target_sources(screen_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/xserver.cpp)
