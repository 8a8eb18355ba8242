# The installed layout (cmake --install). The program folder lib/tessaro/ holds tessaro with everything it
# loads from beside itself (plug-ins, libraries, tips, the restore program the spanned discs carry), as
# build/bin does; bin/ holds links to the programs there, so each finds its folder through /proc/self/exe
# as it does in the build tree. The desktop files follow the freedesktop layout below share/.
set(TESSARO_PROGRAM_DIR lib/tessaro)
set(_desktop ${CMAKE_SOURCE_DIR}/app/desktop)
set(_bin_dir $<TARGET_FILE_DIR:tessaro>)

# libprobe: the first load of a library in a run is tried in a process of its own (platform/dynlib).
install(TARGETS tessaro layerlap libprobe RUNTIME DESTINATION ${TESSARO_PROGRAM_DIR})
install(TARGETS drvsetup RUNTIME DESTINATION bin)
foreach(_library vidora q9cddb xtraforge)
  if(TARGET ${_library})
    install(TARGETS ${_library} LIBRARY DESTINATION ${TESSARO_PROGRAM_DIR})
  endif()
endforeach()
# What the build copies beside the programs: the tips, layerlap's layout and skin, the discs' autorun file
# and layerlap under the name the data-disc job writes onto every disc.
file(GLOB _tips_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/tips/*.txt)
install(FILES ${_tips_files} ${CMAKE_SOURCE_DIR}/layerlap/skin/res/Layout.Layerlap2
              ${CMAKE_SOURCE_DIR}/layerlap/skin/res/Layerlap2 ${CMAKE_SOURCE_DIR}/layerlap/LLAUTORN.INF
        DESTINATION ${TESSARO_PROGRAM_DIR})
install(PROGRAMS ${_bin_dir}/LAYERLAP.EXE DESTINATION ${TESSARO_PROGRAM_DIR})
foreach(_program tessaro layerlap)
  install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(CREATE_LINK ../${TESSARO_PROGRAM_DIR}/${_program} \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${_program}\" SYMBOLIC)
    message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${_program}\")")
endforeach()

install(FILES ${_desktop}/tessaro.desktop DESTINATION share/applications)
install(FILES ${_desktop}/org.tessaro.tessaro.metainfo.xml DESTINATION share/metainfo)
install(FILES ${_desktop}/tessaro-mime.xml DESTINATION share/mime/packages RENAME tessaro.xml)
foreach(_size 16 32 48 64 128 256)
  install(FILES ${_desktop}/icons/tessaro-${_size}.png DESTINATION share/icons/hicolor/${_size}x${_size}/apps
          RENAME tessaro.png)
endforeach()
install(FILES ${_desktop}/icons/tessaro.svg DESTINATION share/icons/hicolor/scalable/apps)
# The user guide that Help opens (share/doc/tessaro/<language>/).
install(DIRECTORY ${CMAKE_SOURCE_DIR}/app/guide/ DESTINATION share/doc/tessaro)
install(FILES ${_desktop}/man/tessaro.1 ${_desktop}/man/layerlap.1 ${_desktop}/man/drvsetup.1
        DESTINATION share/man/man1)

# The prefix's MIME and desktop databases, so that projects and disc images are known by their types as soon as
# the install ends. A staged install (DESTDIR) leaves this to the package's own triggers.
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    find_program(_tessaro_update_mime update-mime-database)
    find_program(_tessaro_update_desktop update-desktop-database)
    if(_tessaro_update_mime)
      message(STATUS "Updating the MIME database: ${CMAKE_INSTALL_PREFIX}/share/mime")
      execute_process(COMMAND ${_tessaro_update_mime} "${CMAKE_INSTALL_PREFIX}/share/mime" RESULT_VARIABLE _rc)
      if(NOT _rc EQUAL 0)
        message(WARNING "update-mime-database failed (${_rc})")
      endif()
    endif()
    if(_tessaro_update_desktop)
      message(STATUS "Updating the desktop database: ${CMAKE_INSTALL_PREFIX}/share/applications")
      execute_process(COMMAND ${_tessaro_update_desktop} "${CMAKE_INSTALL_PREFIX}/share/applications"
                      RESULT_VARIABLE _rc)
      if(NOT _rc EQUAL 0)
        message(WARNING "update-desktop-database failed (${_rc})")
      endif()
    endif()
  endif()
]])
