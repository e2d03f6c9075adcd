# velmora_find_forbidden_dependency(<out-var> TARGET <target>
#     [FORBID_TARGETS <target>...] [FORBID_PATTERNS <regex>...] [FORBID_INCLUDE_DIRS <dir>...])
#
# Walks what <target> links (LINK_LIBRARIES, INTERFACE_LINK_LIBRARIES) and what those link in
# turn, through aliases and $<LINK_ONLY:...>, and sets <out-var> to the first way found to a
# forbidden dependency, as "a -> b -> c": a target named in FORBID_TARGETS (or an alias of
# one), a link item matching one of FORBID_PATTERNS, or an include directory of <target> or of
# a target on the way that starts with one of FORBID_INCLUDE_DIRS. Empty when there is none.
# Call it once every target is defined (at the end of the top-level directory).
function(velmora_find_forbidden_dependency out_var)
    cmake_parse_arguments(PARSE_ARGV 1 arg ""
        "TARGET" "FORBID_TARGETS;FORBID_PATTERNS;FORBID_INCLUDE_DIRS")
    set(forbidden_targets "")
    foreach(name IN LISTS arg_FORBID_TARGETS)
        _velmora_real_target(real "${name}")
        list(APPEND forbidden_targets "${real}")
    endforeach()

    _velmora_real_target(start "${arg_TARGET}")
    set(queue "${start}")
    set(seen "${start}")
    # The way to each target, kept under a name that CMake accepts in a variable reference.
    string(MAKE_C_IDENTIFIER "${start}" key)
    set(path_${key} "${start}")
    while(queue)
        list(POP_FRONT queue current)
        string(MAKE_C_IDENTIFIER "${current}" key)
        set(current_path "${path_${key}}")

        # The include directories that compiling `current`, or using it, brings in: its own
        # only for the target checked, since the others are not compiled into it.
        if(current STREQUAL start)
            _velmora_target_values(include_dirs "${current}"
                INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
        else()
            _velmora_target_values(include_dirs "${current}" INTERFACE_INCLUDE_DIRECTORIES)
        endif()
        foreach(dir IN LISTS include_dirs)
            foreach(forbidden_dir IN LISTS arg_FORBID_INCLUDE_DIRS)
                string(FIND "${dir}" "${forbidden_dir}" at)
                if(NOT at EQUAL -1)
                    set(${out_var} "${current_path} (include directory ${dir})" PARENT_SCOPE)
                    return()
                endif()
            endforeach()
        endforeach()

        _velmora_target_values(items "${current}" LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        foreach(item IN LISTS items)
            # Items linked from another directory carry a "::@(directory)" mark.
            string(REGEX REPLACE "::@\\([^)]*\\)$" "" item "${item}")
            if(item STREQUAL "" OR item MATCHES "^::@")
                continue()
            endif()
            foreach(pattern IN LISTS arg_FORBID_PATTERNS)
                if(item MATCHES "${pattern}")
                    set(${out_var} "${current_path} -> ${item}" PARENT_SCOPE)
                    return()
                endif()
            endforeach()
            # $<LINK_ONLY:x>, $<BUILD_INTERFACE:x>, $<LINK_LIBRARY:FEATURE,x>: the name inside.
            string(REGEX REPLACE "^\\$<[A-Z_]+:([^,>]*,)?([^>]*)>$" "\\2" name "${item}")
            if(NOT TARGET "${name}")
                continue()
            endif()
            _velmora_real_target(real "${name}")
            if(real IN_LIST forbidden_targets)
                set(${out_var} "${current_path} -> ${name}" PARENT_SCOPE)
                return()
            endif()
            if(NOT real IN_LIST seen)
                list(APPEND seen "${real}")
                list(APPEND queue "${real}")
                string(MAKE_C_IDENTIFIER "${real}" real_key)
                set(path_${real_key} "${current_path} -> ${name}")
            endif()
        endforeach()
    endwhile()
    set(${out_var} "" PARENT_SCOPE)
endfunction()

# The values of `target`'s properties named after it, as one list; an interface library has
# only the INTERFACE_ ones.
function(_velmora_target_values out_var target)
    get_target_property(type "${target}" TYPE)
    set(values "")
    foreach(property IN LISTS ARGN)
        if(type STREQUAL "INTERFACE_LIBRARY" AND NOT property MATCHES "^INTERFACE_")
            continue()
        endif()
        get_target_property(found "${target}" ${property})
        if(found)
            list(APPEND values ${found})
        endif()
    endforeach()
    set(${out_var} "${values}" PARENT_SCOPE)
endfunction()

# The target that `name` stands for, through an alias.
function(_velmora_real_target out_var name)
    set(real "${name}")
    if(TARGET "${name}")
        get_target_property(aliased "${name}" ALIASED_TARGET)
        if(aliased)
            set(real "${aliased}")
        endif()
    endif()
    set(${out_var} "${real}" PARENT_SCOPE)
endfunction()
