# Included at the end of the top-level list, once every installed target exists; paths are the
# top-level source and build folders.

# The licence and the Debian files every package carries: copyright (machine-readable, licence
# named Expat as Debian calls MIT) and changelog.
string(REGEX REPLACE "^MIT License\n\nCopyright[^\n]*\n\n" "" licence_text "${licence_text}")
string(REGEX REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
string(REGEX REPLACE "\n$" "" licence_text "${licence_text}")
string(REGEX REPLACE "\n" "\n " licence_text "${licence_text}")
file(CONFIGURE OUTPUT copyright CONTENT [[
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Tavoline

Files: *
Copyright: @TAVOLINE_COPYRIGHT@
License: Expat
 @licence_text@
]] @ONLY)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/tavoline)
add_custom_command(OUTPUT changelog.gz
  COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/src/res/changelog > changelog.gz
  DEPENDS src/res/changelog
  VERBATIM
)
add_custom_target(tavoline_changelog ALL DEPENDS changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${doc_dir})

# Everything the install rules take, without the tests and benchmarks: what make package builds.
add_custom_target(tavoline_installed)
add_dependencies(tavoline_installed tavoline tavoline-convert tavoline-qtreaders tavoline_changelog)
if(TARGET tavoline_man)
  add_dependencies(tavoline_installed tavoline_man)
endif()

# make package (cpack -G DEB): build/tavoline_<version>_<arch>.deb for /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavoline)
set(CPACK_PACKAGE_VENDOR "The Tavoline developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Tavoline developers <dev@tavoline.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# What the libraries do not pull in themselves: the window system plugins, the decoders of the
# picture types the desktop entry claims (the libraries bring the preview's browser process).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-wqy-microhei | fonts-noto-cjk, xdg-utils")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "picture to text picture converter")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
Tavoline turns raster pictures into text pictures, by default with one
output element per pixel, or scaled to a width: an HTML fragment of coloured
characters, an HTML table of coloured cells, or plain text on a 16-step
brightness ramp. It converts one picture or a whole folder and previews the
result in an embedded browser.
.
The package holds the desktop program tavoline, whose window is in Chinese
(in English for users of other languages), and the command-line converter
tavoline-convert.")
include(CPack)
