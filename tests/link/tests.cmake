# usb_missing_test finds an unloadable file under libusb's name first on its library path, so loading the
# library fails as it does where it is not installed (a missing file would let the system's copy load instead).
set(RONTAVEL_NO_USB_DIR ${CMAKE_BINARY_DIR}/nousb)
file(MAKE_DIRECTORY ${RONTAVEL_NO_USB_DIR})
file(TOUCH ${RONTAVEL_NO_USB_DIR}/libusb-0.1.so.4)
set_tests_properties(usb_missing_test PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${RONTAVEL_SANITIZER_ENV};LD_LIBRARY_PATH=${RONTAVEL_NO_USB_DIR}")
# usb_without_driver_np_test finds the fake built without usb_get_driver_np and usb_detach_kernel_driver_np.
set_tests_properties(usb_without_driver_np_test PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${RONTAVEL_SANITIZER_ENV};LD_LIBRARY_PATH=${RONTAVEL_FAKE_USB_NO_NP_DIR}")
add_dependencies(usb_without_driver_np_test fakeusb_no_np)
