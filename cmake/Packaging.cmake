# The installed program and its Debian package. The installed tree keeps the layout the program
# expects around itself, as the build tree does:
#   /usr/lib/vantoro/bin/Vantoro, libApp.so, assets/branding/   (the program, the library, the logos)
#   /usr/lib/vantoro/Resources/ffmpeg/<arch>/ffmpeg, ffprobe     (links to Debian's ffmpeg)
#   /usr/bin/vantoro                                              (a link to the program)
# plus a desktop entry and its icon.
set(VANTORO_INSTALL_DIR lib/vantoro)
set(VANTORO_DESKTOP_ID app.vantoro.station)

install(TARGETS Vantoro RUNTIME DESTINATION ${VANTORO_INSTALL_DIR}/bin)
install(TARGETS App LIBRARY DESTINATION ${VANTORO_INSTALL_DIR}/bin)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/assets/branding
        DESTINATION ${VANTORO_INSTALL_DIR}/bin/assets)
# The package depends on Debian's ffmpeg, whose tools are always here, whatever the build found.
install(CODE "
  set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(tools \"\${root}/${VANTORO_INSTALL_DIR}/Resources/ffmpeg/${VANTORO_FFMPEG_ARCH}\")
  file(MAKE_DIRECTORY \"\${tools}\" \"\${root}/bin\")
  file(CREATE_LINK /usr/bin/ffmpeg \"\${tools}/ffmpeg\" SYMBOLIC)
  file(CREATE_LINK /usr/bin/ffprobe \"\${tools}/ffprobe\" SYMBOLIC)
  file(CREATE_LINK ../${VANTORO_INSTALL_DIR}/bin/Vantoro \"\${root}/bin/vantoro\" SYMBOLIC)
")
install(FILES ${CMAKE_CURRENT_LIST_DIR}/packaging/${VANTORO_DESKTOP_ID}.desktop
        DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/src/assets/branding/vantoro_logo.png
        DESTINATION share/icons/hicolor/512x512/apps RENAME ${VANTORO_DESKTOP_ID}.png)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantoro)
set(CPACK_PACKAGE_VENDOR Vantoro)
set(VANTORO_PACKAGE_MAINTAINER "Vantoro maintainers <maintainers@vantoro.invalid>" CACHE STRING
    "Maintainer named in the Debian package")
set(CPACK_PACKAGE_CONTACT "${VANTORO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Packing-station video recorder")
set(CPACK_PACKAGE_DESCRIPTION
    "Records a video of every parcel's packing as evidence, marked with the tracking number and the weight, and keeps, searches and uploads these videos.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The name the update check downloads.
set(CPACK_DEBIAN_FILE_NAME "Vantoro-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}.deb")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# The linked libraries (Qt, QCoro, libserialport, SQLite, OpenSSL) are found by dpkg-shlibdeps;
# what is loaded at run time is named here: the QML modules of the screens, the FFmpeg tools, the
# fonts with Thai letters, the font lookup of the burn-in, and xdg-open, without which no video can
# be played, no folder revealed and no installer opened.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(VANTORO_RUNTIME_PACKAGES
  qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtqml-models
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-layouts
  qml6-module-qtquick-templates qml6-module-qtquick-controls
  ffmpeg fontconfig fonts-dejavu-core fonts-thai-tlwg xdg-utils)
list(JOIN VANTORO_RUNTIME_PACKAGES ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# The keychain of the Google sign-in, and a second Thai face for the burn-in.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsecret-tools, fonts-noto-core")
include(CPack)
