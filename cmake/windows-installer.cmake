# ambimint_msi(TARGET MSI VERSION): the per-user Windows installer of both
# programs, app/windows/ambimint.wxs built by wixl (Debian: wixl) from a folder
# of its own beside MSI (make-msi.cmake lays it out).
function(ambimint_msi target msi version)
  find_program(WIXL wixl REQUIRED)
  set(wxs ${PROJECT_SOURCE_DIR}/app/windows/ambimint.wxs)
  add_custom_command(OUTPUT ${msi}
    COMMAND ${CMAKE_COMMAND} -DWIXL=${WIXL} -DSTRIP=${CMAKE_STRIP} -DWXS=${wxs} -DMSI=${msi} -DVERSION=${version}
            -DWINDOW=$<TARGET_FILE:ambimint> -DCONVERT=$<TARGET_FILE:ambimint-convert>
            -DLICENCE=${PROJECT_SOURCE_DIR}/ambimint.txt -DICON=${AMBIMINT_ICO}
            -P ${PROJECT_SOURCE_DIR}/cmake/make-msi.cmake
    DEPENDS ambimint ambimint-convert ambimint_icons ${wxs} ${PROJECT_SOURCE_DIR}/cmake/make-msi.cmake
            ${PROJECT_SOURCE_DIR}/ambimint.txt ${AMBIMINT_ICO}
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${msi})
endfunction()
