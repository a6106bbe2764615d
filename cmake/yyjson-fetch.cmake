# yyjson from its source release, for builds that find no installed copy
# (Android NDK builds in particular). Include it after the search for an
# installed yyjson; it does nothing when yyjson::yyjson already exists.
#
# The single source file is compiled into a static, position-independent
# library with hidden symbols and linked into the shared object, so it adds
# no NEEDED entry and no exported symbol; yyjson's own CMake project (and its
# install rules) are not used.
if(TARGET yyjson::yyjson)
  return()
endif()

# yyjson 0.10.0's source release (Debian's yyjson_0.10.0+ds.orig.tar.xz),
# pinned by its checksum: code that is compiled into the library is never
# taken unverified. The builder names where to take it from: a mirror of
# the archive or a local file:// copy (scripts/yyjson-source-url.sh prints
# its address on the machine's own Debian mirror).
set(VUND_YYJSON_URL "" CACHE STRING
    "Address of yyjson's 0.10.0 source archive, fetched when no installed yyjson is found")
set(VUND_YYJSON_SHA256
    "ae6fde69a193e10afab426ef13f113d6903446405f9db9ee98bfb572bd6c961a"
    CACHE STRING "SHA-256 of the archive at VUND_YYJSON_URL")

if(NOT VUND_YYJSON_URL)
  message(FATAL_ERROR
      "yyjson: no installed copy in use, and VUND_YYJSON_URL is not set. Install "
      "libyyjson-dev, or configure with -DVUND_YYJSON_URL=<address of "
      "yyjson_0.10.0+ds.orig.tar.xz> (for example "
      "-DVUND_YYJSON_URL=\"$(scripts/yyjson-source-url.sh)\", or a file:// path "
      "to a local copy); it is checked against VUND_YYJSON_SHA256.")
endif()
include(FetchContent)
if(NOT VUND_YYJSON_SHA256)
  message(FATAL_ERROR "yyjson: VUND_YYJSON_SHA256 must name the checksum of "
                      "${VUND_YYJSON_URL}")
endif()
set(_vund_yyjson_hash URL_HASH SHA256=${VUND_YYJSON_SHA256})
message(STATUS "yyjson: no installed copy, building it from ${VUND_YYJSON_URL}")
# SOURCE_SUBDIR names a folder without a CMakeLists.txt: the archive is only
# unpacked, never configured as a project of its own.
FetchContent_Declare(vund_yyjson
    URL ${VUND_YYJSON_URL}
    ${_vund_yyjson_hash}
    DOWNLOAD_EXTRACT_TIMESTAMP TRUE
    SOURCE_SUBDIR src)
FetchContent_MakeAvailable(vund_yyjson)
unset(_vund_yyjson_hash)

if(NOT EXISTS ${vund_yyjson_SOURCE_DIR}/src/yyjson.c)
  message(FATAL_ERROR "yyjson: ${VUND_YYJSON_URL} holds no src/yyjson.c")
endif()
add_library(vund_yyjson STATIC ${vund_yyjson_SOURCE_DIR}/src/yyjson.c)
target_include_directories(vund_yyjson SYSTEM PUBLIC
    $<BUILD_INTERFACE:${vund_yyjson_SOURCE_DIR}/src>)
set_target_properties(vund_yyjson PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden)
add_library(yyjson::yyjson ALIAS vund_yyjson)
