# Install rules and the Debian package of the probe.
#
# The probe finds its vendor list at ../share/kestrava/oui.tsv next to its
# executable (installed by LanCore/Address) and its fonts in the Debian font
# packages' folders, so an installed copy needs nothing else of the tree.

include(GNUInstallDirs)

if(TARGET kestrava-probe)
  install(TARGETS kestrava-probe RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()
install(FILES "${CMAKE_SOURCE_DIR}/packaging/kestrava-probe.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${CMAKE_SOURCE_DIR}/packaging/kestrava-probe.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
# systemd-sysctl reads /usr/lib/sysctl.d and /usr/local/lib/sysctl.d alike.
install(FILES "${CMAKE_SOURCE_DIR}/packaging/60-kestrava-probe.conf"
        DESTINATION lib/sysctl.d)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrava-probe)
set(CPACK_PACKAGE_VENDOR Kestrava)
set(CPACK_PACKAGE_CONTACT "Kestrava <kestrava@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Network measurement probe speaking KVTP/1 on port 47474")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-inter, fonts-material-design-icons-iconfont")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_SOURCE_DIR}/packaging/debian/postinst")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
