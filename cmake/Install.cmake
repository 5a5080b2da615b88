# Installing the panel as a desktop application: the program, its desktop entry and icon, and the
# udev rule that gives the user at the seat access to the microphone's USB device; and a Debian
# package (cpack -G DEB) that holds the same files.

include(GNUInstallDirs)

# udev reads rules from <prefix>/lib/udev/rules.d for the prefixes /usr and /usr/local, and from
# /etc/udev/rules.d; give an absolute folder here when installing under another prefix.
set(KESTROLA_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
    "Folder of the udev rule, relative to the install prefix or absolute")

# sysfs shows idVendor and idProduct as four lower-case hexadecimal digits.
function(kestrola_sysfs_hex value result)
    math(EXPR number "${value}" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${number}" 2 -1 digits)
    string(TOLOWER "${digits}" digits)
    string(LENGTH "${digits}" length)
    while(length LESS 4)
        string(PREPEND digits "0")
        math(EXPR length "${length} + 1")
    endwhile()
    set(${result} "${digits}" PARENT_SCOPE)
endfunction()

kestrola_sysfs_hex("${KESTROLA_USB_VENDOR_ID}" KESTROLA_RULE_VENDOR)
kestrola_sysfs_hex("${KESTROLA_USB_PRODUCT_ID}" KESTROLA_RULE_PRODUCT)

# The file name sorts before 73-seat-late.rules, which turns the uaccess tag into the seat user's access.
set(KESTROLA_RULE_FILE "70-kestrola.rules")
configure_file(packaging/70-kestrola.rules.in "${CMAKE_CURRENT_BINARY_DIR}/packaging/${KESTROLA_RULE_FILE}" @ONLY)
configure_file(packaging/kestrola.desktop.in "${CMAKE_CURRENT_BINARY_DIR}/packaging/kestrola.desktop" @ONLY)
configure_file(packaging/postinst.in "${CMAKE_CURRENT_BINARY_DIR}/packaging/postinst" @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS kestrola RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/packaging/kestrola.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
# packaging/kestrola.png is the monitoring knob of the panel's picture, made once with:
#   convert resources/pictures/background_released.png -crop 112x112+214+234 +repage -resize 256x256 -strip packaging/kestrola.png
install(FILES packaging/kestrola.png DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps")
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/packaging/${KESTROLA_RULE_FILE}" DESTINATION "${KESTROLA_UDEV_RULES_DIR}")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "kestrola")
set(CPACK_PACKAGE_VENDOR "${KESTROLA_MANUFACTURER_NAME}")
set(CPACK_PACKAGE_CONTACT "${KESTROLA_MANUFACTURER_NAME}" CACHE STRING "Maintainer of the Debian package")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Control panel for the ${KESTROLA_PRODUCT_NAME} USB microphone")
set(CPACK_PACKAGE_DESCRIPTION
    "Input gain and output level faders, the monitoring knob, input and output mute, the sample rate and a factory reset of the ${KESTROLA_MANUFACTURER_NAME} ${KESTROLA_PRODUCT_NAME}, with a udev rule that lets the logged-in user reach the microphone.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KESTROLA_PRODUCT_PAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The framework loads the X11 libraries at run time, where the scan of the program cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_CURRENT_BINARY_DIR}/packaging/postinst")
include(CPack)

if(KESTROLA_BUILD_TESTS)
    find_program(KESTROLA_DESKTOP_FILE_VALIDATE desktop-file-validate)
    add_test(NAME package.deb
             COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/packaging/check-deb.sh" "${CMAKE_CURRENT_BINARY_DIR}"
                     "${KESTROLA_RULE_VENDOR}" "${KESTROLA_RULE_PRODUCT}" "${KESTROLA_DESKTOP_FILE_VALIDATE}")
    set_tests_properties(package.deb PROPERTIES LABELS package TIMEOUT 600 RUN_SERIAL ON)
endif()
