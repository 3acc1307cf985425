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
endfunction()
