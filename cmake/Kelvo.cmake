# Shared build rules: one static library per subsystem folder, every test file its own executable.

add_library(kelvo_options INTERFACE)
target_include_directories(kelvo_options INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
target_compile_options(kelvo_options INTERFACE -Wall -Wextra -Wno-unused-parameter)
target_compile_definitions(kelvo_options INTERFACE QT_NO_KEYWORDS)
target_link_libraries(kelvo_options INTERFACE
  Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Svg
  SQLite::SQLite3 OpenSSL::Crypto
  PkgConfig::FTDI PkgConfig::PCSC PkgConfig::SNDFILE PkgConfig::ALSA
  Threads::Threads)
if(KELVO_SANITIZE STREQUAL "address")
  # Test glue (targets with KELVO_TEST_GLUE set) is compiled with the address sanitizer only: the undefined
  # behaviour checks of its inlined test-framework and Qt templates cost a third of its compile time, and
  # every line of the program under test keeps them.
  target_compile_options(kelvo_options INTERFACE -fsanitize=address -fno-omit-frame-pointer
    $<$<NOT:$<BOOL:$<TARGET_PROPERTY:KELVO_TEST_GLUE>>>:-fsanitize=undefined -fno-sanitize-recover=undefined>)
  target_link_options(kelvo_options INTERFACE -fsanitize=address,undefined)
elseif(KELVO_SANITIZE STREQUAL "thread")
  target_compile_options(kelvo_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(kelvo_options INTERFACE -fsanitize=thread)
endif()

# Linked with lld where it is installed: the test programs, each with every library and its debug
# information, link several times faster than with the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" KELVO_HAS_LLD)
if(KELVO_HAS_LLD)
  target_link_options(kelvo_options INTERFACE -fuse-ld=lld)
endif()

set_property(GLOBAL PROPERTY KELVO_LIBRARIES "")

# kelvo_moc_where_needed(<target>): Qt's meta-object compiler runs only for a target one of whose files
# declares a Qt object (Q_OBJECT, Q_GADGET, Q_NAMESPACE); for the others its scan and its empty output
# cost a step and a compilation each.
function(kelvo_moc_where_needed target)
  get_target_property(files ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(needed OFF)
  foreach(file ${files})
    if(NOT IS_ABSOLUTE "${file}")
      set(file "${dir}/${file}")
    endif()
    file(READ "${file}" text)
    if(text MATCHES "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
      set(needed ON)
      break()
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC ${needed})
endfunction()

# kelvo_library(<name>): every .cpp/.h of the current folder and of its forms/ folder, except main.cpp.
function(kelvo_library name)
  file(GLOB srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/forms/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/forms/*.h)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(NOT cpps)
    return()
  endif()
  add_library(kelvo_${name} STATIC ${srcs})
  target_link_libraries(kelvo_${name} PUBLIC kelvo_options)
  kelvo_moc_where_needed(kelvo_${name})
  set_property(GLOBAL APPEND PROPERTY KELVO_LIBRARIES kelvo_${name})
endfunction()

# kelvo_all: every subsystem library, linked as one group (the subsystems call each other).
function(kelvo_finish_libraries)
  get_property(libs GLOBAL PROPERTY KELVO_LIBRARIES)
  list(JOIN libs "," joined)
  add_library(kelvo_all INTERFACE)
  target_link_libraries(kelvo_all INTERFACE "$<LINK_GROUP:RESCAN,${joined}>" kelvo_options)
endfunction()
