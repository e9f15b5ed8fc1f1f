# Platform rules: the Windows DLL (kro.dll, its import library kro.lib, the exports of
# src/kro.def and the DLL entry point) and the Windows-only tests that load it.

if(WIN32)
  # The DLL entry point: platform_win32.cpp compiled a second time, for kro.dll alone, so that
  # programs linking the library objects directly carry no DllMain of ours.
  add_library(kro_dll_entry OBJECT ${CMAKE_SOURCE_DIR}/src/frame/platform_win32.cpp)
  target_compile_definitions(kro_dll_entry PRIVATE KRO_BUILDING_DLL)
  target_include_directories(kro_dll_entry PRIVATE ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(kro_dll_entry PRIVATE -fno-exceptions -fno-rtti)

  # Exports: the public functions named in src/kro.def. A function that no source defines yet is
  # left out of the generated list (with a warning) so the DLL still links while the library
  # grows; scripts/test-32 prints the ones missing.
  file(STRINGS ${CMAKE_SOURCE_DIR}/src/kro.def kro_def_lines)
  set(kro_def_text "")
  set(kro_missing "")
  set(kro_all_sources "")
  foreach(source ${KRO_SOURCES})
    file(READ ${source} text)
    string(APPEND kro_all_sources "${text}")
  endforeach()
  foreach(line ${kro_def_lines})
    string(STRIP "${line}" name)
    if(name MATCHES "^kro[A-Za-z0-9]+$")
      if(kro_all_sources MATCHES "KRO_API[^(;{]*[ *]${name}\\(")
        string(APPEND kro_def_text "    ${name}\n")
      else()
        list(APPEND kro_missing ${name})
      endif()
    else()
      string(APPEND kro_def_text "${line}\n")
    endif()
  endforeach()
  if(kro_missing)
    message(WARNING "kro.dll: not defined yet, left out of the exports: ${kro_missing}")
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/kro.def.new "${kro_def_text}")
  configure_file(${CMAKE_BINARY_DIR}/kro.def.new ${CMAKE_BINARY_DIR}/kro.def COPYONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/kro.def)

  target_sources(kro PRIVATE $<TARGET_OBJECTS:kro_dll_entry> ${CMAKE_BINARY_DIR}/kro.def)
  set_target_properties(kro PROPERTIES PREFIX "" IMPORT_PREFIX "" IMPORT_SUFFIX ".lib")

  if(TARGET kro_platform_tests)
    # The frame tests load the DLL that sits beside them.
    add_dependencies(kro_platform_tests kro)
  endif()
endif()
