# The Windows build (the line's host: a 32-bit DLL loaded by a Windows
# program). Included by the top CMakeLists.txt when the target is Windows.

# Windows XP SP3 is the oldest line PC: declaring its API level hides every
# later function from the compiler. Texts go to the system as UTF-16.
add_compile_definitions(_WIN32_WINNT=0x0501 WINVER=0x0501 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)

# The module, the drivers and the programs carry their C and C++ runtime
# statically: nothing but system DLLs is needed beside them.
add_link_options(-static -static-libgcc -static-libstdc++)

# No Qt view and no libusb driver on Windows: the window is the native
# dialog, and the camera maker's driver DLL talks to the camera.
set(PIXADJ_WITH_QT OFF CACHE STRING "" FORCE)
set(PIXADJ_WITH_USB OFF CACHE STRING "" FORCE)

# The calling convention of the drivers' OvDriverEntry. A maker's Windows
# driver DLL exports it as WINAPI (stdcall) functions do; a driver built
# for the C convention is bound with -DPIXADJ_DRIVER_CALL=cdecl.
set(PIXADJ_DRIVER_CALL "stdcall" CACHE STRING "Calling convention of OvDriverEntry: stdcall or cdecl")
set_property(CACHE PIXADJ_DRIVER_CALL PROPERTY STRINGS stdcall cdecl)
if(PIXADJ_DRIVER_CALL STREQUAL "stdcall")
  add_compile_definitions(OVX_DRIVER_STDCALL=1)
elseif(NOT PIXADJ_DRIVER_CALL STREQUAL "cdecl")
  message(FATAL_ERROR "PIXADJ_DRIVER_CALL must be stdcall or cdecl")
endif()

# A DLL that exports one function under its plain name:
#   pixadj_windows_export(TARGET FUNCTION ARGUMENT_BYTES STDCALL|CDECL)
# On i686 a stdcall function is named FUNCTION@ARGUMENT_BYTES inside the
# objects; the generated .def lists that name and --kill-at exports it as
# plain FUNCTION, as a Windows program looks it up.
function(pixadj_windows_export target function bytes convention)
  set(name ${function})
  if(convention STREQUAL "STDCALL" AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(name ${function}@${bytes})
  endif()
  get_target_property(output ${target} OUTPUT_NAME)
  if(NOT output)
    set(output ${target})
  endif()
  set(def ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
  file(GENERATE OUTPUT ${def} CONTENT "LIBRARY ${output}.dll\nEXPORTS\n    ${name}\n")
  target_sources(${target} PRIVATE ${def})
  target_link_options(${target} PRIVATE -Wl,--kill-at)
  set_target_properties(${target} PROPERTIES PREFIX "")
endfunction()
