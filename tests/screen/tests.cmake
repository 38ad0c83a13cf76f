# The windows on a real X server: the program starts Xvfb and openbox on a free
# display of its own and stops them again, also when a test fails.
target_sources(screen_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/xserver.cpp ${CMAKE_CURRENT_LIST_DIR}/desktop.cpp)
# The program itself, ended as a logout ends it.
target_sources(logout_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/xserver.cpp)
target_compile_definitions(logout_test PRIVATE RONTAVEL_EXE="$<TARGET_FILE:rontavel>")
add_dependencies(logout_test rontavel)
# The windows used as a user uses them, with what the window manager is told.
target_sources(desktop_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/xserver.cpp ${CMAKE_CURRENT_LIST_DIR}/desktop.cpp)
