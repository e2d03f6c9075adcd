# The build machine's nlohmann-json headers for a cross-build: copied into a folder of their
# own, so that the target's include path holds nlohmann/ and nothing else.
if(TARGET nlohmann_json::nlohmann_json)
    return()
endif()

find_path(nlohmann_json_host_include nlohmann/json.hpp
    PATHS /usr/include /usr/local/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT nlohmann_json_host_include)
    set(nlohmann_json_FOUND FALSE)
    set(nlohmann_json_NOT_FOUND_MESSAGE "nlohmann/json.hpp not found (apt-get install nlohmann-json3-dev)")
    return()
endif()

set(nlohmann_json_only_include ${CMAKE_BINARY_DIR}/nlohmann_json_only/include)
file(COPY ${nlohmann_json_host_include}/nlohmann DESTINATION ${nlohmann_json_only_include})

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${nlohmann_json_only_include})
