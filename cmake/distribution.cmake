# What a user gets: the folder that both programs run from, which is also their working
# directory. Both executables stand side by side with midi/ (holding the demo tune) and
# icon.ico, the window's icon; each program finds configure.json, midi/ and icon.ico there.
#   cmake --install <build folder> --prefix <folder>
# With VELMORA_SYSTEM_INSTALL (Linux) the system's folders instead: cmake/system_install.cmake.
# On Windows both executables carry the icon, their version and their application manifest as
# resources, and the Qt DLLs that they need are put beside them by windeployqt when it is found.

set(velmora_programs velmora_console)
if(TARGET velmora_window)
    list(APPEND velmora_programs velmora_window)
endif()

if(WIN32)
    set(velmora_assets ${PROJECT_SOURCE_DIR}/assets)
    target_sources(velmora_console PRIVATE ${velmora_assets}/velmora_console.rc)
    set(velmora_resources ${velmora_assets}/velmora_console.rc)
    if(TARGET velmora_window)
        target_sources(velmora_window PRIVATE ${velmora_assets}/velmora_window.rc)
        list(APPEND velmora_resources ${velmora_assets}/velmora_window.rc)
    endif()
    # The resource compiler looks for icon.ico and the manifests beside the .rc files; a new
    # icon or manifest rebuilds them.
    foreach(program IN LISTS velmora_programs)
        set_source_files_properties(${velmora_resources} TARGET_DIRECTORY ${program} PROPERTIES
            INCLUDE_DIRECTORIES ${velmora_assets}
            OBJECT_DEPENDS "${velmora_assets}/icon.ico;${velmora_assets}/velmora_console.manifest;${velmora_assets}/velmora_window.manifest")
    endforeach()
endif()

if(VELMORA_SYSTEM_INSTALL)
    include(cmake/system_install.cmake)
else()
    install(TARGETS ${velmora_programs} RUNTIME DESTINATION .)
    install(FILES ${PROJECT_SOURCE_DIR}/midi/小星星.mid DESTINATION midi)
    install(FILES ${PROJECT_SOURCE_DIR}/assets/icon.ico DESTINATION .)
endif()

if(WIN32 AND VELMORA_WITH_QT)
    get_target_property(velmora_qmake Qt5::qmake IMPORTED_LOCATION)
    get_filename_component(velmora_qt_bin "${velmora_qmake}" DIRECTORY)
    find_program(VELMORA_WINDEPLOYQT windeployqt HINTS "${velmora_qt_bin}")
    if(VELMORA_WINDEPLOYQT)
        foreach(program IN LISTS velmora_programs)
            install(CODE "
                execute_process(
                    COMMAND \"${VELMORA_WINDEPLOYQT}\" --no-translations
                        \"\${CMAKE_INSTALL_PREFIX}/$<TARGET_FILE_NAME:${program}>\"
                    COMMAND_ERROR_IS_FATAL ANY)")
        endforeach()
    else()
        message(STATUS "windeployqt not found: the install step leaves out the Qt DLLs")
    endif()
endif()
