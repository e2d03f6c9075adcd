# The installation into the system's folders that the Debian package is made from: both
# programs in bin, the menu entries with the icon, the AppStream metainfo, the manual page, the
# polkit actions that the elevated start relaunches through, and in libexec the script that the
# menu entries start (it gives each user ~/Velmora with the demo tune from share/velmora).
#   cmake -DVELMORA_SYSTEM_INSTALL=ON -DCMAKE_INSTALL_PREFIX=/usr … && cmake --install <build>

set(velmora_linux_assets ${PROJECT_SOURCE_DIR}/assets/linux)
set(VELMORA_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
set(VELMORA_DATADIR ${CMAKE_INSTALL_FULL_DATADIR}/velmora)
set(VELMORA_LIBEXECDIR ${CMAKE_INSTALL_FULL_LIBEXECDIR}/velmora)
set(velmora_configured ${PROJECT_BINARY_DIR}/system_install)

configure_file(${velmora_linux_assets}/start_from_menu.sh
    ${velmora_configured}/start_from_menu @ONLY)
configure_file(${velmora_linux_assets}/org.velmora.velmora.desktop
    ${velmora_configured}/org.velmora.velmora.desktop @ONLY)
configure_file(${velmora_linux_assets}/org.velmora.velmora.console.desktop
    ${velmora_configured}/org.velmora.velmora.console.desktop @ONLY)
configure_file(${velmora_linux_assets}/org.velmora.velmora.policy.in
    ${velmora_configured}/org.velmora.velmora.policy @ONLY)

install(TARGETS ${velmora_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${velmora_configured}/start_from_menu
    DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/velmora)
install(FILES ${PROJECT_SOURCE_DIR}/midi/小星星.mid DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora)
install(FILES
    ${velmora_configured}/org.velmora.velmora.desktop
    ${velmora_configured}/org.velmora.velmora.console.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/assets/icon.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
    RENAME org.velmora.velmora.png)
install(FILES ${velmora_linux_assets}/org.velmora.velmora.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${velmora_linux_assets}/Velmora.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${velmora_configured}/org.velmora.velmora.policy
    DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)
