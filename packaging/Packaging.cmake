# Packages of both programs, made by cpack in a build tree
# (scripts/package.sh): a Debian package on Linux, a portable folder and a
# ZIP of it on Windows. The window program installs its own files (program,
# desktop entry, AppStream description, icons) in app/; the companion in
# app/lote/; the manual pages and the package's documents come from here.
include(GNUInstallDirs)

if(UNIX AND NOT APPLE)
  # The manual pages of both programs, compressed as Debian keeps manual
  # pages, and the package's own documents: its copyright and its change
  # log, which Debian's tools look for beside every package.
  set(_vendrola_packaging_dir ${CMAKE_BINARY_DIR}/packaging)
  find_program(VENDROLA_GZIP gzip)
  set(_vendrola_gzipped)
  foreach(_vendrola_page vendrola.1 vendrola-lote.1 changelog)
    set(_vendrola_source ${CMAKE_CURRENT_LIST_DIR}/${_vendrola_page})
    if(VENDROLA_GZIP)
      add_custom_command(
        OUTPUT ${_vendrola_packaging_dir}/${_vendrola_page}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_vendrola_packaging_dir}
        COMMAND ${CMAKE_COMMAND} -E copy ${_vendrola_source} ${_vendrola_packaging_dir}/${_vendrola_page}
        COMMAND ${VENDROLA_GZIP} -9 -n -f ${_vendrola_packaging_dir}/${_vendrola_page}
        DEPENDS ${_vendrola_source}
        VERBATIM)
      list(APPEND _vendrola_gzipped ${_vendrola_packaging_dir}/${_vendrola_page}.gz)
    endif()
  endforeach()
  if(VENDROLA_GZIP)
    add_custom_target(vendrola_packaging_docs ALL DEPENDS ${_vendrola_gzipped})
    install(FILES ${_vendrola_packaging_dir}/vendrola.1.gz ${_vendrola_packaging_dir}/vendrola-lote.1.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${_vendrola_packaging_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vendrola)
  else()
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/vendrola.1 ${CMAKE_CURRENT_LIST_DIR}/vendrola-lote.1
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/changelog DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vendrola)
  endif()
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vendrola)
endif()

if(WIN32)
  # A folder that runs on a machine without a compiler: the C++ runtime, the
  # Qt libraries and plugins (windeployqt) beside the programs. The vcpkg
  # toolchain copies the other libraries (libjpeg-turbo) when it installs
  # the programs, with X_VCPKG_APPLOCAL_DEPS_INSTALL (see CMakePresets.json).
  set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION ${CMAKE_INSTALL_BINDIR})
  include(InstallRequiredSystemLibraries)
  if(TARGET vendrola)
    if(TARGET Qt6::windeployqt)
      set(_vendrola_windeployqt $<TARGET_FILE:Qt6::windeployqt>)
    else()
      find_program(VENDROLA_WINDEPLOYQT windeployqt
                   HINTS ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS} ${QT6_INSTALL_PREFIX}/tools/Qt6/bin)
      set(_vendrola_windeployqt ${VENDROLA_WINDEPLOYQT})
    endif()
    if(_vendrola_windeployqt)
      install(CODE "
        execute_process(
          COMMAND \"${_vendrola_windeployqt}\" --no-translations --no-compiler-runtime
                  \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:vendrola>\"
          RESULT_VARIABLE _vendrola_deployed)
        if(NOT _vendrola_deployed EQUAL 0)
          message(FATAL_ERROR \"windeployqt failed: \${_vendrola_deployed}\")
        endif()")
    else()
      # A Qt cross-built on Linux has no windeployqt: the program needs only
      # these libraries and plugins, laid out as windeployqt would.
      foreach(_vendrola_qt_library Core Gui Widgets)
        install(FILES $<TARGET_FILE:Qt6::${_vendrola_qt_library}> DESTINATION ${CMAKE_INSTALL_BINDIR})
      endforeach()
      install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>
              DESTINATION ${CMAKE_INSTALL_BINDIR}/platforms)
      if(TARGET Qt6::QWindowsVistaStylePlugin)
        install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>
                DESTINATION ${CMAKE_INSTALL_BINDIR}/styles)
      endif()
    endif()
  endif()
  # Vendrola's own licence, under the name Windows opens with a double click.
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME LICENSE.txt)
  if(MINGW)
    # What the package holds of others' work, its licences and sources;
    # written for the libraries of scripts/windows-sdk.sh and this
    # compiler's runtime.
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/windows/THIRD-PARTY-NOTICES.txt
                  ${CMAKE_CURRENT_LIST_DIR}/windows/QT-SOURCE.txt
            DESTINATION ${CMAKE_INSTALL_BINDIR})
    # Qt's own texts in Portuguese, from Debian's translations of this Qt
    # (qt6-translations-l10n), where the program looks for them: in a
    # "translations" folder beside it.
    if(TARGET vendrola)
      find_file(VENDROLA_QT_TRANSLATION qtbase_pt_BR.qm PATHS /usr/share/qt6/translations
                NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
      if(NOT VENDROLA_QT_TRANSLATION)
        message(FATAL_ERROR "qtbase_pt_BR.qm not found: install Debian's qt6-translations-l10n.")
      endif()
      install(FILES ${VENDROLA_QT_TRANSLATION} DESTINATION ${CMAKE_INSTALL_BINDIR}/translations)
    endif()
    # The runtime of the mingw-w64 compiler, which both programs link.
    foreach(_vendrola_runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_vendrola_runtime}
                      OUTPUT_VARIABLE _vendrola_runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(NOT IS_ABSOLUTE "${_vendrola_runtime_path}")
        message(FATAL_ERROR "The compiler does not know where ${_vendrola_runtime} is.")
      endif()
      install(FILES ${_vendrola_runtime_path} DESTINATION ${CMAKE_INSTALL_BINDIR})
    endforeach()
    # The programs and the libraries, stripped of their symbols. strip
    # writes the time into a PE file's header unless SOURCE_DATE_EPOCH says
    # otherwise: with it, both packages hold the same bytes, as the linker
    # leaves the time out too (cmake/mingw-w64.cmake).
    if(CMAKE_STRIP)
      install(CODE "
        file(GLOB_RECURSE _vendrola_binaries \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/*.dll\"
             \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/*.exe\")
        execute_process(COMMAND \"${CMAKE_COMMAND}\" -E env SOURCE_DATE_EPOCH=0
                                \"${CMAKE_STRIP}\" --strip-unneeded \${_vendrola_binaries})")
    endif()
  endif()
endif()

set(CPACK_PACKAGE_NAME vendrola)
set(CPACK_PACKAGE_VENDOR Vendrola)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vendrola <${VENDROLA_CONTACT}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hides BMP photos behind a numeric password")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Vendrola scrambles a BMP photo with a numeric password and restores it,"
  "byte for byte, when it is coded again with the same password; it also"
  "converts photos between JPEG and BMP. The package holds the window"
  "program, vendrola, and vendrola-lote, which codes and converts many"
  "photos at once from the command line. The interface is in Portuguese.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
# On Windows the install strips the files itself (above).
if(NOT MINGW)
  set(CPACK_STRIP_FILES ON)
endif()

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME Vendrola-${PROJECT_VERSION}-win64)
  if(MINGW)
    # The installer, made with Debian's makensis (package nsis) from our own
    # script, windows/NSIS.template.in, in Portuguese: for the whole
    # machine into Program Files\Vendrola, with a Start menu shortcut,
    # "Abrir com" for BMP photos, an entry in "Apps & features" and an
    # uninstaller; it offers the folder on PATH (through vendrola-path.exe,
    # which it carries) and a desktop shortcut.
    list(APPEND CPACK_GENERATOR NSIS)
    # The installer's script lines keep their quotes and backslashes.
    set(CPACK_VERBATIM_VARIABLES ON)
    set(CPACK_NSIS_PACKAGE_NAME Vendrola)
    set(CPACK_NSIS_DISPLAY_NAME Vendrola)
    set(CPACK_PACKAGE_INSTALL_DIRECTORY Vendrola)
    # The script is UTF-8, accents and all.
    set(CPACK_NSIS_EXECUTABLE_PRE_ARGUMENTS -INPUTCHARSET UTF8)
    set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
    set(CPACK_NSIS_VENDROLA_ICON ${PROJECT_SOURCE_DIR}/resources/vendrola.ico)
    set(CPACK_NSIS_VENDROLA_SIDE_PICTURE ${PROJECT_SOURCE_DIR}/resources/installer-side.bmp)
    set(CPACK_NSIS_VENDROLA_HEADER_PICTURE ${PROJECT_SOURCE_DIR}/resources/installer-header.bmp)
    set(CPACK_NSIS_VENDROLA_FILE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0)
    # Built by app/path, where its target puts it.
    set(CPACK_NSIS_VENDROLA_PATH_TOOL ${CMAKE_BINARY_DIR}/packaging/vendrola-path.exe)
    # The project's address in "Apps & features" only once it leads
    # somewhere (see VENDROLA_WEB_ADDRESS).
    set(CPACK_NSIS_VENDROLA_ADDRESS_ENTRIES "")
    if(VENDROLA_WEB_ADDRESS_IS_REAL)
      string(JOIN "\n" CPACK_NSIS_VENDROLA_ADDRESS_ENTRIES
        "WriteRegStr HKLM \"\${UNINSTALL_KEY}\" \"URLInfoAbout\" \"${VENDROLA_HOMEPAGE}\""
        "WriteRegStr HKLM \"\${UNINSTALL_KEY}\" \"HelpLink\" \"${VENDROLA_HOMEPAGE}\""
        "WriteRegStr HKLM \"\${UNINSTALL_KEY}\" \"Contact\" \"${VENDROLA_CONTACT}\"")
    endif()
    set(CPACK_NSIS_DEFINES "")
    configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/NSIS.template.in
                   ${CMAKE_BINARY_DIR}/packaging/nsis/NSIS.template.in COPYONLY)
    set(CPACK_MODULE_PATH ${CMAKE_BINARY_DIR}/packaging/nsis)
  endif()
else()
  set(CPACK_GENERATOR DEB)
endif()

if(NOT WIN32)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The libraries the programs link come from dpkg-shlibdeps; Qt's platform
# plugins are only a recommendation of Qt's own packages, and without them
# the window program cannot open a window.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's texts in Portuguese come from Debian's translations of Qt.
if(TARGET vendrola)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
endif()

include(CPack)
