# cmake -P: lays out what ambimint.wxs takes (the stripped programs, the
# licence with CR LF as Windows' editors expect it, the icon) in MSI.files
# and builds MSI there. Variables: WIXL STRIP WXS MSI VERSION WINDOW CONVERT LICENCE ICON.
set(stage ${MSI}.files)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage})
foreach(pair "${WINDOW}|ambimint.exe" "${CONVERT}|ambimint-convert.exe")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  execute_process(COMMAND ${STRIP} -o ${stage}/${to} ${from} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(READ ${LICENCE} text)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${stage}/ambimint.txt "${text}")
file(COPY_FILE ${ICON} ${stage}/ambimint.ico)
set(bytes 0)
foreach(file ambimint.exe ambimint-convert.exe ambimint.txt)
  file(SIZE ${stage}/${file} size)
  math(EXPR bytes "${bytes} + ${size}")
endforeach()
math(EXPR kib "(${bytes} + 1023) / 1024")
execute_process(COMMAND ${WIXL} -a x64 -D Version=${VERSION} -D Size=${kib} -o ${MSI} ${WXS}
                WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
