# Run by CPack once it has installed the package's files into its staging folder, before it archives
# them (CPACK_PRE_BUILD_SCRIPTS): every folder there becomes rwxr-xr-x and every file rw-r--r--, or
# rwxr-xr-x when it was executable, whatever the umask of the build. The install sets the files' modes
# itself, but the folders it makes (CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS notwithstanding) go
# through mkdir, which applies the umask, and the archives keep what the staged tree has.
if(NOT IS_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}")
  message(FATAL_ERROR "No staging folder to set the modes in: '${CPACK_TEMPORARY_DIRECTORY}'")
endif()
# X: search for folders, execute for files that some user could execute.
execute_process(COMMAND chmod -R u=rwX,go=rX "${CPACK_TEMPORARY_DIRECTORY}" RESULT_VARIABLE texscene_result)
if(NOT texscene_result EQUAL 0)
  message(FATAL_ERROR "Could not set the modes of the staged files in ${CPACK_TEMPORARY_DIRECTORY}")
endif()
