# Platform rules: the Windows DLL (kro.dll, its import library kro.lib, the exports of
# src/kro.def and the DLL entry point) and the Windows-only tests that load it.

if(WIN32)
  # The DLL entry point: platform_win32.cpp compiled a second time, for kro.dll alone, so that
  # programs linking the library objects directly carry no DllMain of ours.
  add_library(kro_dll_entry OBJECT ${CMAKE_SOURCE_DIR}/src/frame/platform_win32.cpp)
  target_compile_definitions(kro_dll_entry PRIVATE KRO_BUILDING_DLL)
  target_include_directories(kro_dll_entry PRIVATE ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(kro_dll_entry PRIVATE -fno-exceptions -fno-rtti)

  # Exports: exactly the public functions, undecorated, as src/kro.def lists them.
  target_sources(kro PRIVATE $<TARGET_OBJECTS:kro_dll_entry> ${CMAKE_SOURCE_DIR}/src/kro.def)
  set_target_properties(kro PROPERTIES PREFIX "" IMPORT_PREFIX "" IMPORT_SUFFIX ".lib")

  if(TARGET kro_platform_tests)
    # The frame tests load the DLL that sits beside them.
    add_dependencies(kro_platform_tests kro)
  endif()
endif()
