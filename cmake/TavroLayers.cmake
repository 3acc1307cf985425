# Each layer's headers are reached as "<folder>/Name.h" through an include root of its own: a
# folder in the build tree that holds one link, named like the layer's folder, to that folder.
# A target sees only its own root and the roots of what it links, so an include across an edge
# that the build does not have fails to compile instead of working by accident.
function(tavro_include_root target folder)
    string(REPLACE "/" "-" root_name "${folder}")
    set(root "${PROJECT_BINARY_DIR}/include/${root_name}")
    get_filename_component(parent "${root}/${folder}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE "${root}")
    else()
        target_include_directories(${target} PUBLIC "${root}")
    endif()
    set_property(TARGET ${target} PROPERTY TAVRO_LAYER_FOLDER "${folder}")
    set_property(GLOBAL APPEND PROPERTY TAVRO_LAYER_TARGETS ${target})
endfunction()

# The libraries whose headers TARGET's own files can reach: what it links, and what those
# pass on to their users (a private link of a static library, $<LINK_ONLY:...>, passes on no
# headers). Leaves the list in OUT.
function(_tavro_visible_links target out)
    get_target_property(type ${target} TYPE)
    set(pending)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(direct ${target} LINK_LIBRARIES)
        if(direct)
            list(APPEND pending ${direct})
        endif()
    endif()
    get_target_property(passed ${target} INTERFACE_LINK_LIBRARIES)
    if(passed)
        list(APPEND pending ${passed})
    endif()
    set(seen)
    while(pending)
        list(POP_FRONT pending library)
        if(library MATCHES "^\\$<LINK_ONLY:" OR library IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${library})
        if(TARGET ${library} AND NOT library MATCHES "::")
            get_target_property(passed ${library} INTERFACE_LINK_LIBRARIES)
            if(passed)
                list(APPEND pending ${passed})
            endif()
        endif()
    endwhile()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Writes the layers as the build links them, for tests/layers/check_includes.py: one line per
# layer, "layer FOLDER qt=0|1 uses FOLDER...", where uses are the layers whose headers the
# layer's library can reach, and qt whether it reaches Qt's. Then checks every include against
# them as part of the build, so that a stray include fails the build with its file and line.
function(_tavro_write_layers)
    get_property(targets GLOBAL PROPERTY TAVRO_LAYER_TARGETS)
    set(text "# Written by cmake/TavroLayers.cmake from the build's link graph.\n")
    foreach(target IN LISTS targets)
        get_target_property(folder ${target} TAVRO_LAYER_FOLDER)
        _tavro_visible_links(${target} links)
        set(uses)
        set(qt 0)
        foreach(library IN LISTS links)
            if(library MATCHES "^Qt6::")
                set(qt 1)
            elseif(TARGET ${library})
                get_target_property(used ${library} TAVRO_LAYER_FOLDER)
                if(used AND NOT used STREQUAL folder)
                    list(APPEND uses ${used})
                endif()
            endif()
        endforeach()
        list(REMOVE_DUPLICATES uses)
        list(SORT uses)
        list(JOIN uses " " uses)
        string(APPEND text "layer ${folder} qt=${qt} uses ${uses}\n")
    endforeach()
    set(layers "${PROJECT_BINARY_DIR}/layers.txt")
    file(CONFIGURE OUTPUT "${layers}" CONTENT "${text}")

    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    set(sources)
    foreach(pattern IN ITEMS *.h *.hpp *.cpp *.cc)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${pattern}")
        list(APPEND sources ${found})
    endforeach()
    list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/(build[^/]*|\\.git)/")
    set(checker "${PROJECT_SOURCE_DIR}/tests/layers/check_includes.py")
    set(stamp "${PROJECT_BINARY_DIR}/layers.checked")
    add_custom_command(
        OUTPUT "${stamp}"
        COMMAND Python3::Interpreter "${checker}" --quiet --includes-only "${PROJECT_SOURCE_DIR}"
                "${layers}"
        COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
        DEPENDS "${checker}" "${layers}" ${sources}
        COMMENT "Checking that the includes keep to the layers"
        VERBATIM)
    add_custom_target(tavro_layers_check ALL DEPENDS "${stamp}")
    # ./dev run builds the program alone: it is checked too.
    if(TARGET tavro)
        add_dependencies(tavro tavro_layers_check)
    endif()
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL _tavro_write_layers)
