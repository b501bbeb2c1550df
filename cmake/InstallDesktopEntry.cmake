# Run while installing, when the prefix is final, with ENTRY and STAGING set. The entry names the program by its whole
# path, since the prefix may not be on the desktop's PATH.
cmake_policy(VERSION 3.25)
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE OUTPUT_VARIABLE prefix)
cmake_path(APPEND prefix bin/kvaro OUTPUT_VARIABLE program)
cmake_path(APPEND prefix share/applications OUTPUT_VARIABLE applications)

# Quoted only where it must be, since xdg-open on a bare desktop takes the quotes for part of the path.
if(program MATCHES "[^A-Za-z0-9/._+-]")
    string(REGEX REPLACE [=[["`$\]]=] [[\\\0]] program "${program}")
    string(REPLACE [[\]] [[\\]] program "${program}")
    string(REPLACE % %% program "${program}")
    set(program "\"${program}\"")
endif()

file(READ ${ENTRY} text)
string(REPLACE "Exec=kvaro" "Exec=${program}" text "${text}")
cmake_path(GET ENTRY FILENAME name)
file(WRITE ${STAGING}/${name} "${text}")
file(INSTALL ${STAGING}/${name} DESTINATION "${applications}")
file(REMOVE ${STAGING}/${name})

# The desktop learns from this cache who takes kvaro:// links. For a package, the package manager renews it.
if("$ENV{DESTDIR}" STREQUAL "")
    execute_process(COMMAND update-desktop-database "${applications}")
endif()
