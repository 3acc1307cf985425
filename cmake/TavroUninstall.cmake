# Removes what `cmake --install` put under a prefix, and never a page or the settings file,
# which are kept beside the program by default:
#   cmake -DPREFIX=<prefix> [-DMANIFEST=<build>/install_manifest.txt] -P TavroUninstall.cmake
# The files are those the install wrote (the manifest, when there is one) and those this
# version installs under PREFIX. The program's folder goes only when nothing else is left in it.
if(NOT PREFIX)
    message(FATAL_ERROR "TavroUninstall.cmake: PREFIX is not set")
endif()
set(files
    "${PREFIX}/lib/tavro/tavro"
    "${PREFIX}/share/applications/tavro.desktop")
foreach(size IN ITEMS 16 24 32 48 64 128 256)
    list(APPEND files "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/tavro.png")
endforeach()
if(MANIFEST AND EXISTS "${MANIFEST}")
    file(STRINGS "${MANIFEST}" installed)
    list(APPEND files ${installed})
endif()
list(REMOVE_DUPLICATES files)

set(folders "${PREFIX}/lib/tavro")
foreach(file IN LISTS files)
    get_filename_component(name "${file}" NAME)
    if(name STREQUAL "tavro")
        get_filename_component(folder "${file}" DIRECTORY)
        list(APPEND folders "${folder}")
    endif()
    # Whatever a manifest says, the user's own files stay.
    if(name STREQUAL "tavro.ini" OR name MATCHES "^[0-9][0-9][0-9][0-9][0-9][0-9]\\.txt$")
        message(STATUS "Kept: ${file}")
        continue()
    endif()
    if(EXISTS "${file}" OR IS_SYMLINK "${file}")
        file(REMOVE "${file}")
        message(STATUS "Removed: ${file}")
    endif()
endforeach()

list(REMOVE_DUPLICATES folders)
foreach(folder IN LISTS folders)
    if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
        file(GLOB left LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
        if(left)
            message(STATUS "Kept: ${folder}, which holds the settings file or pages (yours)")
        else()
            file(REMOVE_RECURSE "${folder}")
            message(STATUS "Removed: ${folder}")
        endif()
    endif()
endforeach()
