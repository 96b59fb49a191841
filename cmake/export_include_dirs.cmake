# Include folders for the headers of a "vantorel -build ARG" export that lies in `export_dir`.
# filelist.h includes each header as "ARG/<identifier>.h". An absolute ARG needs only the export
# folder itself; a relative one is resolved from the folder the export ran in, which is
# `export_dir` with ARG's components taken off its end.
function(vantorel_export_include_dirs export_dir out_var)
    cmake_path(ABSOLUTE_PATH export_dir NORMALIZE OUTPUT_VARIABLE dir)
    string(REGEX REPLACE "(.)/+$" "\\1" dir "${dir}")
    set(list_file "${dir}/filelist.h")
    if(NOT EXISTS "${list_file}")
        message(FATAL_ERROR "VANTOREL_EMBED_DATA: ${list_file} does not exist; "
            "export the demo first with: vantorel -build ${dir}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list_file}")

    set(dirs "${dir}")
    file(STRINGS "${list_file}" first_include REGEX "^#include \"" LIMIT_COUNT 1)
    if(first_include)
        string(REGEX REPLACE "^#include \"(.*)\"$" "\\1" header "${first_include}")
        set(found "${header}")
        if(NOT IS_ABSOLUTE "${header}")
            cmake_path(GET header PARENT_PATH exported_as)
            cmake_path(NORMAL_PATH exported_as)
            string(REPLACE "/" ";" parts "${exported_as}")
            set(root "${dir}")
            foreach(part IN LISTS parts)
                if(part STREQUAL "..")
                    message(FATAL_ERROR "VANTOREL_EMBED_DATA: ${list_file} names its headers as "
                        "\"${exported_as}/...\", which cannot be resolved; export again with an absolute path")
                elseif(NOT part STREQUAL "" AND NOT part STREQUAL ".")
                    cmake_path(GET root PARENT_PATH root)
                endif()
            endforeach()
            list(APPEND dirs "${root}")
            set(found "${root}/${header}")
        endif()
        if(NOT EXISTS "${found}")
            message(FATAL_ERROR "VANTOREL_EMBED_DATA: ${list_file} includes \"${header}\", which is not "
                "${found}; the export was moved or is incomplete: export again")
        endif()
    endif()
    set(${out_var} "${dirs}" PARENT_SCOPE)
endfunction()
