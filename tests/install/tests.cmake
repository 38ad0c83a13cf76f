# The install test installs this build into a scratch folder of its own, so that it never meets another test.
target_compile_definitions(install_test PRIVATE
  RONTAVEL_CMAKE="${CMAKE_COMMAND}"
  RONTAVEL_BUILD_DIR="${CMAKE_BINARY_DIR}"
  RONTAVEL_INSTALL_SCRATCH="${CMAKE_CURRENT_BINARY_DIR}/install_test.scratch")
add_dependencies(install_test rontavel)
