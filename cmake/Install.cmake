# Installing the panel as a desktop application: the program, its desktop entry and icon, the
# udev rule that gives the user at the seat access to the microphone's USB device, and the
# completion of its command line in bash; and a Debian package (cpack -G DEB) that holds the same
# files.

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

# bash-completion loads a command's completion from this folder the first time the command is
# completed. Where bash-completion is installed its pkg-config file names the folder, taken here
# relative to its prefix so that it follows the install prefix; it is not needed to build, and
# without it the folder is the one bash-completion uses on Debian and most other systems.
set(_completions_dir "${CMAKE_INSTALL_DATADIR}/bash-completion/completions")
pkg_check_modules(KESTROLA_BASH_COMPLETION QUIET bash-completion)
if(KESTROLA_BASH_COMPLETION_FOUND)
    pkg_get_variable(_completions_found bash-completion completionsdir)
    pkg_get_variable(_completions_prefix bash-completion prefix)
    string(FIND "${_completions_found}" "${_completions_prefix}/" _at)
    if(_at EQUAL 0)
        string(LENGTH "${_completions_prefix}/" _length)
        string(SUBSTRING "${_completions_found}" ${_length} -1 _completions_dir)
    elseif(_completions_found)
        set(_completions_dir "${_completions_found}")
    endif()
endif()
set(KESTROLA_BASH_COMPLETION_DIR "${_completions_dir}" CACHE STRING
    "Folder of the bash completion, relative to the install prefix or absolute")

kestrola_sysfs_hex("${KESTROLA_USB_VENDOR_ID}" KESTROLA_RULE_VENDOR)
kestrola_sysfs_hex("${KESTROLA_USB_PRODUCT_ID}" KESTROLA_RULE_PRODUCT)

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
install(FILES packaging/kestrola.bash-completion DESTINATION "${KESTROLA_BASH_COMPLETION_DIR}" RENAME kestrola)

# ---- What Debian's tools and software centres look for: manual page, copyright, changelog and
# AppStream metadata. ----
set(KESTROLA_RELEASE_DATE "2026-12-16")

# AppStream's component identifier: the maker's domain reversed, then the program.
string(REGEX REPLACE "^[a-z]+://([^/:]+).*$" "\\1" _maker_domain "${KESTROLA_PRODUCT_PAGE}")
string(REPLACE "." ";" _maker_domain "${_maker_domain}")
list(REVERSE _maker_domain)
list(JOIN _maker_domain "." _maker_domain)
string(REPLACE "-" "_" _maker_domain "${_maker_domain}")
string(TOLOWER "${_maker_domain}.kestrola" _appstream_id)
set(KESTROLA_APPSTREAM_ID "${_appstream_id}" CACHE STRING "AppStream component identifier")
set(KESTROLA_SCREENSHOT_URL "${KESTROLA_PRODUCT_PAGE}/kestrola-screenshot.png" CACHE STRING
    "Web address of packaging/kestrola-screenshot.png, the picture software centres show")

# packaging/kestrola-screenshot.png is the run command's screenshot without a display
# (build/kestrola-screenshot.png). Its size, for its entry: a PNG's header chunk holds the width
# and height from byte 16.
file(READ packaging/kestrola-screenshot.png _png_size OFFSET 16 LIMIT 8 HEX)
string(SUBSTRING "${_png_size}" 0 8 _png_width)
string(SUBSTRING "${_png_size}" 8 8 _png_height)
math(EXPR KESTROLA_SCREENSHOT_WIDTH "0x${_png_width}")
math(EXPR KESTROLA_SCREENSHOT_HEIGHT "0x${_png_height}")

# The kernel's modalias of the microphone spells the identifiers in capitals.
string(TOUPPER "${KESTROLA_RULE_VENDOR}" KESTROLA_MODALIAS_VENDOR)
string(TOUPPER "${KESTROLA_RULE_PRODUCT}" KESTROLA_MODALIAS_PRODUCT)

configure_file(packaging/metainfo.xml.in "${CMAKE_CURRENT_BINARY_DIR}/packaging/${KESTROLA_APPSTREAM_ID}.metainfo.xml" @ONLY)
configure_file(packaging/copyright.in "${CMAKE_CURRENT_BINARY_DIR}/packaging/copyright" @ONLY)
configure_file(packaging/changelog.in "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog" @ONLY)
configure_file(packaging/kestrola.1.in "${CMAKE_CURRENT_BINARY_DIR}/packaging/kestrola.1" @ONLY)

# Debian keeps manual pages and changelogs compressed, without a time stamp inside.
set(_compressed_docs)
foreach(_doc changelog kestrola.1)
    set(_doc "${CMAKE_CURRENT_BINARY_DIR}/packaging/${_doc}")
    add_custom_command(OUTPUT "${_doc}.gz"
                       COMMAND gzip -9 -n -k -f "${_doc}"
                       DEPENDS "${_doc}")
    list(APPEND _compressed_docs "${_doc}.gz")
endforeach()
add_custom_target(kestrola_compressed_docs ALL DEPENDS ${_compressed_docs})

install(FILES "${CMAKE_CURRENT_BINARY_DIR}/packaging/kestrola.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/packaging/copyright" "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/kestrola")
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/packaging/${KESTROLA_APPSTREAM_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")


set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "kestrola")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "${KESTROLA_MANUFACTURER_NAME}")
set(CPACK_PACKAGE_CONTACT "${KESTROLA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Control panel for the ${KESTROLA_PRODUCT_NAME} USB microphone")
# Debian shows the long description as it stands: lines of at most 80 characters.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Input gain and output level faders, the monitoring knob, input and output mute,
the sample rate and a factory reset of the ${KESTROLA_MANUFACTURER_NAME} ${KESTROLA_PRODUCT_NAME} USB microphone,
in one window that follows the microphone as it is plugged in and out.

A udev rule lets the user logged in at the seat reach the microphone.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KESTROLA_PRODUCT_PAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The framework loads the X11 libraries at run time, where the scan of the program cannot see them.
# The fonts are the faces the panel draws its text and its meters' figures with; libfontconfig,
# which names their files, is opened when it is asked, out of the scan's sight too.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1, libfontconfig1, fonts-dejavu-core, fonts-urw-base35")
# The sound server's libraries are opened when first needed, so dpkg-shlibdeps does not see them:
# the panel runs without them, as where no sound server runs. libsystemd, through which the panel
# follows the system to sleep and back, is opened the same way; without it the panel does not.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libpipewire-0.3-0, libpulse0, libsystemd0")
# The desktop's sound settings, which the panel's menu opens: the first of these that is installed.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pavucontrol | gnome-control-center | systemsettings | pavucontrol-qt")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_CURRENT_BINARY_DIR}/packaging/postinst")
include(CPack)

if(KESTROLA_BUILD_TESTS)
    add_test(NAME package.deb
             COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/packaging/check-deb.sh" "${CMAKE_CURRENT_BINARY_DIR}"
                     "${KESTROLA_RULE_VENDOR}" "${KESTROLA_RULE_PRODUCT}" "${KESTROLA_APPSTREAM_ID}")
    set_tests_properties(package.deb PROPERTIES LABELS package TIMEOUT 600 RUN_SERIAL ON)
endif()
