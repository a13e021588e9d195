# ambimint_header_only(TARGET PREFIX FOLDER HEADER NAME PACKAGE): the
# header-only library whose FOLDER/HEADER the cache variable
# AMBIMINT_<PREFIX>_INCLUDE_DIR names, added to TARGET as a system folder
# (NAME and PACKAGE for the error when it is missing). A cross build gets a
# folder that holds only a link to the host's FOLDER
# (AMBIMINT_HOST_<PREFIX>_DIR), never the whole host include folder.
function(ambimint_header_only target prefix folder header name package)
  set(host AMBIMINT_HOST_${prefix}_DIR)
  set(dir AMBIMINT_${prefix}_INCLUDE_DIR)
  set(${host} /usr/include/${folder} CACHE PATH "The host's ${name} header folder, for cross builds")
  if(NOT ${dir})
    if(CMAKE_CROSSCOMPILING)
      string(TOLOWER ${prefix} lower)
      set(links ${PROJECT_BINARY_DIR}/${lower}-include)
      file(MAKE_DIRECTORY ${links})
      file(CREATE_LINK ${${host}} ${links}/${folder} SYMBOLIC)
      set(found ${links})
    else()
      find_path(ambimint_${prefix}_found ${folder}/${header})
      set(found ${ambimint_${prefix}_found})
    endif()
    set(${dir} ${found} CACHE PATH "The folder that holds ${folder}/${header}")
  endif()
  if(NOT EXISTS ${${dir}}/${folder}/${header})
    message(FATAL_ERROR "${name} not found in ${${dir}}: install ${package} or set ${dir}")
  endif()
  target_include_directories(${target} SYSTEM PRIVATE ${${dir}})
endfunction()
