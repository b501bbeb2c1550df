# kvaro_embed(<target> <symbol> <file>)
#
# Lets the sources of <target> include "embedded/<symbol>.h", which holds the file's bytes as the std::string_view
# kvaro::embedded::<symbol>, followed by a NUL. Call it in the folder that defines the target.
function(kvaro_embed target symbol file)
    cmake_path(ABSOLUTE_PATH file)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}_generated)
    set(header ${folder}/embedded/${symbol}.h)
    set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/WriteEmbeddedHeader.cmake)
    add_custom_command(
        OUTPUT ${header}
        COMMAND ${CMAKE_COMMAND} -DSYMBOL=${symbol} -DINPUT=${file} -DOUTPUT=${header} -P ${script}
        DEPENDS ${file} ${script}
        COMMENT "Embedding ${symbol}"
        VERBATIM)
    target_sources(${target} PRIVATE ${header})
    target_include_directories(${target} PRIVATE ${folder})
endfunction()
