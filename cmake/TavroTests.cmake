# Every tests/tst_*.cpp beside a library is one test program, registered with CTest.

# GoogleTest programs (plain C++): one CTest entry per test case.
function(tavro_gtest_dir dir)
    file(GLOB sources CONFIGURE_DEPENDS "${dir}/tst_*.cpp")
    foreach(source IN LISTS sources)
        get_filename_component(name "${source}" NAME_WE)
        add_executable(${name} "${source}")
        target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest_main GTest::gmock)
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
    endforeach()
endfunction()

# QtTest programs, run on the offscreen platform: one CTest entry per program.
function(tavro_qtest_dir dir)
    file(GLOB sources CONFIGURE_DEPENDS "${dir}/tst_*.cpp")
    foreach(source IN LISTS sources)
        get_filename_component(name "${source}" NAME_WE)
        add_executable(${name} "${source}")
        target_link_libraries(${name} PRIVATE ${ARGN} Qt6::Test)
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
            TIMEOUT 300)
    endforeach()
endfunction()
