# kvaro_page(<name>)
#
# Builds web/ and packs the result into the object library kvaro::<name>, which defines built_page().
function(kvaro_page name)
    find_program(NPX npx REQUIRED)
    set(web ${PROJECT_SOURCE_DIR}/web)
    set(built ${PROJECT_BINARY_DIR}/web)
    set(table ${CMAKE_CURRENT_BINARY_DIR}/built_page.cpp)

    file(GLOB settings CONFIGURE_DEPENDS ${web}/*.html ${web}/*.js ${web}/*.json)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${web}/src/* ${web}/public/* ${PROJECT_SOURCE_DIR}/resources/icons/*)
    # The set-up guides that Settings shows.
    list(APPEND sources ${PROJECT_SOURCE_DIR}/docs/google.md ${PROJECT_SOURCE_DIR}/docs/dropbox.md)
    # Changes when a source is removed, which no remaining file's date would show.
    set(listing ${CMAKE_CURRENT_BINARY_DIR}/page_sources.txt)
    file(CONFIGURE OUTPUT ${listing} CONTENT "${settings};${sources}" @ONLY)

    add_custom_command(
        OUTPUT ${built}/index.html
        COMMAND ${NPX} --no -- vite build --outDir ${built} --emptyOutDir --logLevel warn
        DEPENDS ${settings} ${sources} ${listing}
        WORKING_DIRECTORY ${web}
        COMMENT "Building the page"
        VERBATIM)
    add_custom_command(
        OUTPUT ${table}
        COMMAND kvaro-pack page ${built} ${table}
        DEPENDS kvaro-pack ${built}/index.html
        COMMENT "Packing the page"
        VERBATIM)

    add_library(kvaro_${name} OBJECT ${table})
    add_library(kvaro::${name} ALIAS kvaro_${name})
    target_link_libraries(kvaro_${name} PUBLIC kvaro::context)
endfunction()
