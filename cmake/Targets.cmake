# kvaro_library(<name> [PUBLIC <libraries>] [PRIVATE <libraries>] [FOLDERS <subfolders>])
#
# Makes the sources of the current folder the library kvaro::<name>. Whatever it uses without naming here fails to
# link, which is what keeps the layers apart.
function(kvaro_library name)
    cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE;FOLDERS" ${ARGN})
    list(TRANSFORM ARG_FOLDERS APPEND "/*.cpp")
    file(GLOB sources CONFIGURE_DEPENDS *.cpp *.h ${ARG_FOLDERS})
    add_library(kvaro_${name} STATIC ${sources})
    add_library(kvaro::${name} ALIAS kvaro_${name})
    set_target_properties(kvaro_${name} PROPERTIES LINKER_LANGUAGE CXX)
    target_include_directories(kvaro_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(kvaro_${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()
