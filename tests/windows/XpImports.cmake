cmake_minimum_required(VERSION 3.20)
# Fails when a DLL imports a function that Windows XP SP3's system DLLs do
# not export, or a DLL that XP does not have. The line still has XP PCs, on
# which such a DLL does not even load.
#   cmake -DOBJDUMP=... -DFILES="a.dll;b.dll" -P XpImports.cmake
#
# The list holds what toolchain runtimes (winpthread, the posix thread
# model's libstdc++, newer CRTs) and newer code typically pull in, the
# sockets and folders of Vista among them (newer libpq, SQLite). A name of
# the list that a file holds as text, not as an import, is named in the
# check's output: a function looked up at run time (the MinGW runtime's
# clock, for one) needs its fallback on XP; SQLite's table of system calls
# names those of Windows Store builds, empty in a desktop build.
set(POST_XP_FUNCTIONS
  GetTickCount64 GetSystemTimePreciseAsFileTime QueryUnbiasedInterruptTime
  InitializeSRWLock AcquireSRWLockExclusive AcquireSRWLockShared ReleaseSRWLockExclusive
  ReleaseSRWLockShared TryAcquireSRWLockExclusive TryAcquireSRWLockShared
  InitializeConditionVariable SleepConditionVariableCS SleepConditionVariableSRW
  WakeConditionVariable WakeAllConditionVariable
  InitOnceInitialize InitOnceExecuteOnce InitOnceBeginInitialize InitOnceComplete
  InitializeCriticalSectionEx CreateEventExA CreateEventExW CreateMutexExA CreateMutexExW
  CreateSemaphoreExA CreateSemaphoreExW WaitOnAddress WakeByAddressSingle WakeByAddressAll
  FlsAlloc FlsFree FlsGetValue FlsSetValue
  GetFileInformationByHandleEx SetFileInformationByHandle CreateFile2 GetFinalPathNameByHandleA
  GetFinalPathNameByHandleW CreateSymbolicLinkA CreateSymbolicLinkW CancelIoEx
  CompareStringEx LCMapStringEx GetLocaleInfoEx GetUserDefaultLocaleName LocaleNameToLCID
  LCIDToLocaleName GetCurrentProcessorNumber GetErrorMode SetThreadDescription
  AddDllDirectory RemoveDllDirectory SetDefaultDllDirectories LoadPackagedLibrary
  GetThreadErrorMode SetThreadErrorMode RegGetValueW RegGetValueA
  TaskDialog TaskDialogIndirect
  inet_pton inet_ntop InetPtonW InetNtopW WSAPoll GetAddrInfoExA GetAddrInfoExW FreeAddrInfoExW
  WSAConnectByNameA WSAConnectByNameW if_nametoindex if_indextoname SHGetKnownFolderPath
  QueryFullProcessImageNameA QueryFullProcessImageNameW GetQueuedCompletionStatusEx
  SetFileCompletionNotificationModes CancelSynchronousIo RegDeleteTreeA RegDeleteTreeW)
set(POST_XP_DLLS
  "^api-ms-win-" "^ext-ms-win-" "^ucrtbase" "^vcruntime" "^msvcp[0-9]" "^libwinpthread"
  "^libgcc_s" "^libstdc\\+\\+" "^bcrypt" "^dwmapi")

set(failed 0)
foreach(file ${FILES})
  execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(SEND_ERROR "${file}: ${OBJDUMP} failed")
    set(failed 1)
    continue()
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" dlls "${dump}")
  foreach(line ${dlls})
    string(REPLACE "DLL Name: " "" dll "${line}")
    string(TOLOWER "${dll}" dll)
    foreach(pattern ${POST_XP_DLLS})
      if(dll MATCHES "${pattern}")
        message(SEND_ERROR "${file} imports ${dll}, which Windows XP does not have")
        set(failed 1)
      endif()
    endforeach()
  endforeach()
  # Import lines read "<address> <hint> <name>" (hex address, decimal hint).
  string(REGEX MATCHALL "\n\t[0-9a-f]+[ \t]+[0-9]+[ \t]+[A-Za-z_0-9@?$]+" imports "${dump}")
  set(count 0)
  foreach(line ${imports})
    string(REGEX REPLACE ".* ([A-Za-z_0-9@?$]+)$" "\\1" name "${line}")
    math(EXPR count "${count} + 1")
    if(name IN_LIST POST_XP_FUNCTIONS)
      message(SEND_ERROR "${file} imports ${name}, which Windows XP SP3 does not export")
      set(failed 1)
    endif()
  endforeach()
  if(count EQUAL 0)
    message(SEND_ERROR "${file}: no imports read; the objdump output was not understood")
    set(failed 1)
  endif()
  list(JOIN POST_XP_FUNCTIONS "|" names)
  file(STRINGS ${file} looked_up REGEX "^(${names})$")
  list(REMOVE_DUPLICATES looked_up)
  set(lookups "")
  if(looked_up)
    list(JOIN looked_up ", " lookups)
    set(lookups "; named as text, not imported: ${lookups}")
  endif()
  message(STATUS "${file}: ${count} imported functions, none after Windows XP${lookups}")
endforeach()
if(failed)
  message(FATAL_ERROR "a DLL would not load on Windows XP")
endif()
