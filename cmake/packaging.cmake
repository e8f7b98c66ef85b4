# Install rules and the Debian package.
#
# The program finds its worker beside its own executable (after links are resolved), so both
# go to lib/larkspool with the speech libraries the worker loads through its $ORIGIN run path;
# bin/larkspool is a relative link to the program. The package also carries the desktop entry,
# icons made from one SVG, AppStream metadata and a marker naming the package kind. The marker
# is its own component, left out of a plain `cmake --install`: only a package has one.
#
# Read before the program's folders, so they may use the paths below.

# Where the programs and the marker lie under the prefix (the shell reads the marker), and
# what the marker holds.
include(${CMAKE_CURRENT_LIST_DIR}/package_marker.cmake)
set(LARKSPOOL_PACKAGE_KIND deb)
set(LARKSPOOL_APP_ID app.larkspool)

# The package's version is the one the program reports (and the updater compares).
file(STRINGS ${PROJECT_SOURCE_DIR}/apps/desktop/context/context.cpp version_line
  REGEX "package\\.version = parse_semver\\(\"[^\"]+\"\\)")
if(NOT version_line MATCHES "parse_semver\\(\"([^\"]+)\"\\)")
  message(FATAL_ERROR "packaging: no program version found in apps/desktop/context/context.cpp")
endif()
set(LARKSPOOL_PROGRAM_VERSION ${CMAKE_MATCH_1})

set(packaging_src ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_out ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${packaging_out})

# The programs and the speech libraries are made in folders read after this file.
function(larkspool_install_programs)
  install(TARGETS larkspool larkspool-worker larkspool-worker-cuda RUNTIME DESTINATION ${LARKSPOOL_PROGRAM_DIR} COMPONENT program)
  install(FILES ${LARKSPOOL_SHERPA_DIR}/libsherpa-onnx-c-api.so ${LARKSPOOL_SHERPA_DIR}/libonnxruntime.so
    DESTINATION ${LARKSPOOL_PROGRAM_DIR} COMPONENT program)
endfunction()
cmake_language(DEFER CALL larkspool_install_programs)

file(CREATE_LINK ../${LARKSPOOL_PROGRAM_DIR}/larkspool ${packaging_out}/larkspool SYMBOLIC)
install(FILES ${packaging_out}/larkspool DESTINATION bin COMPONENT program)

install(FILES ${packaging_src}/${LARKSPOOL_APP_ID}.desktop DESTINATION share/applications COMPONENT program)
install(FILES ${packaging_src}/${LARKSPOOL_APP_ID}.metainfo.xml DESTINATION share/metainfo COMPONENT program)

# Icons: the sizes the window shell's bundle names (32, 128 and 128 at scale 2), and the SVG.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(icon_svg ${packaging_src}/larkspool.svg)
set(icon_pngs)
foreach(icon "32x32:32" "128x128:128" "128x128@2:256")
  string(REPLACE ":" ";" icon ${icon})
  list(GET icon 0 dir)
  list(GET icon 1 px)
  set(png ${packaging_out}/icons/${dir}/${LARKSPOOL_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_out}/icons/${dir}
    COMMAND ${RSVG_CONVERT} -w ${px} -h ${px} -o ${png} ${icon_svg}
    DEPENDS ${icon_svg}
    COMMENT "Making the ${dir} icon")
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION share/icons/hicolor/${dir}/apps COMPONENT program)
endforeach()
add_custom_target(larkspool_icons ALL DEPENDS ${icon_pngs})
install(FILES ${icon_svg} DESTINATION share/icons/hicolor/scalable/apps
  RENAME ${LARKSPOOL_APP_ID}.svg COMPONENT program)

file(CONFIGURE OUTPUT ${packaging_out}/package-kind CONTENT "${LARKSPOOL_PACKAGE_KIND}\n")
get_filename_component(marker_dir ${LARKSPOOL_PACKAGE_MARKER} DIRECTORY)
get_filename_component(marker_name ${LARKSPOOL_PACKAGE_MARKER} NAME)
install(FILES ${packaging_out}/package-kind DESTINATION ${marker_dir} RENAME ${marker_name}
  COMPONENT package_marker EXCLUDE_FROM_ALL)

# One package holding both components.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME larkspool)
set(CPACK_PACKAGE_VERSION ${LARKSPOOL_PROGRAM_VERSION})
set(CPACK_PACKAGE_VENDOR "The Larkspool developers")
set(CPACK_PACKAGE_CONTACT "The Larkspool developers <larkspool@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Searchable transcripts for Kick, Twitch, YouTube and other VODs")
set(CPACK_PACKAGE_DESCRIPTION
  "Larkspool makes recorded live streams (VODs) searchable by what was said and written in them.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL program package_marker)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ffmpeg is taken from PATH until the program's set-up installs its own; updates install
# through pkexec.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg, pkexec")
include(CPack)

# The package made from this build folder, checked (after the tests are enabled).
function(larkspool_package_test)
  if(NOT LARKSPOOL_TESTING)
    return()
  endif()
  add_test(NAME larkspool_deb_package
    COMMAND bash ${packaging_src}/tests/deb_package.sh ${PROJECT_BINARY_DIR} ${LARKSPOOL_PROGRAM_VERSION}
      ${LARKSPOOL_PACKAGE_MARKER} ${LARKSPOOL_TINY_MODEL_DIR})
  set_tests_properties(larkspool_deb_package PROPERTIES LABELS larkspool_packaging TIMEOUT 300)
endfunction()
cmake_language(DEFER CALL larkspool_package_test)
