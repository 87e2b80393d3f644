# `make package` (cpack in the build folder): a Debian package of what `cmake --install`
# installs. Its dependencies come from the shared libraries the programs link
# (dpkg-shlibdeps), plus the libraries and plug-ins loaded at run time, which no link names.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skysail-paste)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Skysail Paste developers")
set(CPACK_PACKAGE_CONTACT "The Skysail Paste developers <skysail-paste@users.noreply.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "image uploader that copies links (云帆快贴)")
set(CPACK_PACKAGE_DESCRIPTION
    "Drop, pick or paste pictures, or type their network addresses, choose an image service\n\
and upload: each picture comes back as a link, copied as a plain address, an HTML or a UBB\n\
img tag. Uploads can be watermarked first; a float window and a tray icon show progress.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# WebP and TIFF pictures are read through Qt's image format plug-ins; Qt's own texts
# (message box buttons, the file dialog) come in Chinese from its translations. libcurl and
# the PulseAudio client (the chime) are loaded when first needed, so no link names them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, libpulse0, qt6-image-formats-plugins, qt6-translations-l10n")
# Every caption is Chinese: without a CJK font it shows as empty boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, fonts-noto-cjk | fonts-wqy-microhei")

include(CPack)
