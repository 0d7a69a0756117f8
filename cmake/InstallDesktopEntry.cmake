# Run at install time: writes the desktop entry with Exec naming the program by its full path
# under the prefix being installed to, and installs it. Given LUMORA_SOURCE_DIR and
# LUMORA_BINARY_DIR.
set(exec "${CMAKE_INSTALL_PREFIX}/bin/lumoracast")
# "%" opens a field code; any character the Exec key reserves puts the path in double quotes,
# inside which " ` $ and \ take a backslash; then every backslash is doubled once more, as in
# any text of the entry.
string(REPLACE "%" "%%" exec "${exec}")
if(NOT exec MATCHES [[^[A-Za-z0-9_./+,:@%=-]+$]])
  string(REGEX REPLACE [[(["`$\\])]] [[\\\1]] exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE [[\]] [[\\]] exec "${exec}")
set(LUMORA_DESKTOP_EXEC "${exec}")
# A folder of this install's own: installs to other prefixes may run at the same time.
string(RANDOM LENGTH 12 folder)
set(folder "${LUMORA_BINARY_DIR}/packaging/entry-${folder}")
configure_file(${LUMORA_SOURCE_DIR}/packaging/com.lumoracast.app.desktop.in
               ${folder}/com.lumoracast.app.desktop @ONLY)
file(INSTALL ${folder}/com.lumoracast.app.desktop
     DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
file(REMOVE_RECURSE ${folder})
