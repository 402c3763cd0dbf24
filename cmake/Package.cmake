# The Debian package (scripts/package runs cpack): the program with its private recognizer
# runtime, and what it needs at run time beyond the libraries it links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wordlark)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Wordlark developers")
set(CPACK_PACKAGE_CONTACT "The Wordlark developers <developers@wordlark.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Korean dictation with one shortcut, recognised on this computer")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Press one global shortcut, speak Korean and press it again: the speech is
 recognised on this computer only, words from your word dictionary are
 rewritten, and the result goes into a history and, if you wish, straight to
 the clipboard. A floating panel shows the live transcript; a tray icon and a
 settings window complete it. The same program transcribes audio files
 without a display.")
set(CPACK_DEBIAN_PACKAGE_RELEASE "${WORDLARK_DEBIAN_REVISION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://wordlark.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The private runtime's own dependency (ONNX Runtime) is found beside it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${WORDLARK_SHERPA_ONNX_DIR}")
# Loaded at run time, so no linker dependency names them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, qml6-module-qtquick-window, qml6-module-qtqml-workerscript, fonts-nanum")
# The GTK platform theme gives Qt the desktop's font size and palette on GTK-based desktops;
# Qt's translations name the kinds of controls to a screen reader in the user's language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "pipewire-pulse | pulseaudio, qt6-gtk-platformtheme, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
