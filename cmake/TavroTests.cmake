# Test programs, one per source file, registered with CTest. Every tst_*.cpp must be named in
# a call here; the include check (tests/layers) fails on one that is not.
#
#   tavro_gtests(LINK <libraries>... SOURCES <files>... [ENVIRONMENT <VAR=value>...])
#   tavro_qtests(LINK <libraries>... SOURCES <files>...)

# GoogleTest programs (plain C++): one CTest entry per test case.
function(tavro_gtests)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "LINK;SOURCES;ENVIRONMENT")
    set(environment ${arg_ENVIRONMENT})
    foreach(source IN LISTS arg_SOURCES)
        get_filename_component(name "${source}" NAME_WE)
        add_executable(${name} "${source}")
        target_link_libraries(${name} PRIVATE ${arg_LINK} GTest::gtest_main GTest::gmock)
        if(environment)
            gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                                 PROPERTIES ENVIRONMENT "${environment}")
        else()
            gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
        endif()
    endforeach()
endfunction()

# QtTest programs, run on the offscreen platform: one CTest entry per program.
function(tavro_qtests)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "LINK;SOURCES")
    foreach(source IN LISTS arg_SOURCES)
        get_filename_component(name "${source}" NAME_WE)
        add_executable(${name} "${source}")
        target_link_libraries(${name} PRIVATE ${arg_LINK} Qt6::Test)
        # A case that cannot run here makes the program skipped, not passed.
        add_test(NAME ${name}
                 COMMAND bash ${PROJECT_SOURCE_DIR}/tests/support/run_qtest.sh
                         $<TARGET_FILE:${name}>)
        set_tests_properties(${name} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
            SKIP_RETURN_CODE 77
            TIMEOUT 300)
    endforeach()
endfunction()
