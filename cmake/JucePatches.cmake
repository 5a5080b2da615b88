# The framework modules that cmake/juce/*.patch change are built from patched copies of Debian's
# sources in the build folder, not from /usr/share/juce/modules: a window paces its frames only
# while it has something to do, and the timer thread sleeps while no timer runs (see each patch's
# header). The patches are applied in the order of their names, each exactly (no fuzz: a patch
# whose context moved may not mean the same any more). The copies are made again whenever a patch
# or an installed file one changes is different from the last time, and only then, so that their
# files keep their times and nothing rebuilds without cause. They stay inside the build folder, so
# ccache (whose base folder is the source folder) sees the same relative paths in every clone.
#
# Also a script, run by the test that checks the patches still apply to the installed modules:
#   cmake -DMODULES_DIR=/usr/share/juce/modules -DDESTINATION=FOLDER -P cmake/JucePatches.cmake

file(GLOB KESTROLA_JUCE_PATCHES "${CMAKE_CURRENT_LIST_DIR}/juce/*.patch")
list(SORT KESTROLA_JUCE_PATCHES)

# The files the patches change ("juce_events/timers/juce_Timer.cpp", ...) and their modules.
set(KESTROLA_JUCE_PATCHED_FILES "")
set(KESTROLA_JUCE_PATCHED_MODULE_NAMES "")
foreach(patch_file IN LISTS KESTROLA_JUCE_PATCHES)
    file(STRINGS "${patch_file}" changed_files REGEX "^\\+\\+\\+ b/")

    foreach(changed IN LISTS changed_files)
        string(REGEX REPLACE "^\\+\\+\\+ b/([^\t\r]*).*" "\\1" changed "${changed}")
        string(REGEX REPLACE "/.*" "" module "${changed}")
        list(APPEND KESTROLA_JUCE_PATCHED_FILES "${changed}")
        list(APPEND KESTROLA_JUCE_PATCHED_MODULE_NAMES "${module}")
    endforeach()
endforeach()
list(REMOVE_DUPLICATES KESTROLA_JUCE_PATCHED_MODULE_NAMES)

# Copies the modules from modules_dir into destination (replacing earlier copies) and applies the
# patches there.
function(kestrola_copy_and_patch_modules modules_dir destination)
    find_program(KESTROLA_PATCH_PROGRAM patch)

    if(NOT KESTROLA_PATCH_PROGRAM)
        message(FATAL_ERROR "The 'patch' program is needed to patch the framework (Debian package patch)")
    endif()

    file(MAKE_DIRECTORY "${destination}")

    foreach(module IN LISTS KESTROLA_JUCE_PATCHED_MODULE_NAMES)
        file(REMOVE_RECURSE "${destination}/${module}")
        file(COPY "${modules_dir}/${module}" DESTINATION "${destination}")
    endforeach()

    foreach(patch_file IN LISTS KESTROLA_JUCE_PATCHES)
        execute_process(
            COMMAND "${KESTROLA_PATCH_PROGRAM}" -p1 --batch --forward --fuzz=0 --no-backup-if-mismatch
                    -d "${destination}" -i "${patch_file}"
            RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)

        if(NOT result EQUAL 0)
            foreach(module IN LISTS KESTROLA_JUCE_PATCHED_MODULE_NAMES)
                file(REMOVE_RECURSE "${destination}/${module}")
            endforeach()

            message(FATAL_ERROR "${patch_file} does not apply to the modules in ${modules_dir}:\n${output}")
        endif()
    endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    kestrola_copy_and_patch_modules("${MODULES_DIR}" "${DESTINATION}")
    message(STATUS "The patches apply to ${KESTROLA_JUCE_PATCHED_MODULE_NAMES} in ${MODULES_DIR}")
    return()
endif()

set(KESTROLA_JUCE_PATCHED_MODULES "${CMAKE_BINARY_DIR}/juce-modules")

# What the copies are made from: the patches and the installed files they change.
set(kestrola_juce_origin "${JUCE_VERSION}")
foreach(patch_file IN LISTS KESTROLA_JUCE_PATCHES)
    file(SHA256 "${patch_file}" patch_hash)
    string(APPEND kestrola_juce_origin " ${patch_hash}")
endforeach()
foreach(changed IN LISTS KESTROLA_JUCE_PATCHED_FILES)
    file(SHA256 "${JUCE_MODULES_DIR}/${changed}" installed_hash)
    string(APPEND kestrola_juce_origin " ${changed}=${installed_hash}")
endforeach()

set(kestrola_juce_stamp "${KESTROLA_JUCE_PATCHED_MODULES}/patched-from.txt")
set(kestrola_juce_previous "")
if(EXISTS "${kestrola_juce_stamp}")
    file(READ "${kestrola_juce_stamp}" kestrola_juce_previous)
endif()

if(NOT kestrola_juce_previous STREQUAL kestrola_juce_origin)
    message(STATUS "Patching copies of ${KESTROLA_JUCE_PATCHED_MODULE_NAMES} in ${KESTROLA_JUCE_PATCHED_MODULES}")
    file(REMOVE "${kestrola_juce_stamp}")
    kestrola_copy_and_patch_modules("${JUCE_MODULES_DIR}" "${KESTROLA_JUCE_PATCHED_MODULES}")
    file(WRITE "${kestrola_juce_stamp}" "${kestrola_juce_origin}")
endif()

# A patch changed, added or removed configures again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KESTROLA_JUCE_PATCHES} "${CMAKE_CURRENT_LIST_DIR}/juce")

# The modules' targets (made by find_package(JUCE)) build and include the copies instead. Whatever
# includes a patched module's header must find the copy first: kestrola_juce puts the folder of
# the copies before the installed modules' folder (see CMakeLists.txt).
foreach(module IN LISTS KESTROLA_JUCE_PATCHED_MODULE_NAMES)
    foreach(property IN ITEMS INTERFACE_SOURCES INTERFACE_JUCE_MODULE_SOURCES INTERFACE_JUCE_MODULE_HEADERS)
        get_target_property(files ${module} ${property})

        if(files)
            list(TRANSFORM files REPLACE "^${JUCE_MODULES_DIR}/${module}/" "${KESTROLA_JUCE_PATCHED_MODULES}/${module}/")
            set_property(TARGET ${module} PROPERTY ${property} "${files}")
        endif()
    endforeach()

    set_property(TARGET ${module} PROPERTY INTERFACE_JUCE_MODULE_PATH "${KESTROLA_JUCE_PATCHED_MODULES}")
    set_property(TARGET ${module} PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${KESTROLA_JUCE_PATCHED_MODULES}")
endforeach()
