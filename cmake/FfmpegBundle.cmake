# Places the system's ffmpeg and ffprobe where the application looks for its bundled tools:
# <bin>/../Resources/ffmpeg/<arch>/.
find_program(VANTORO_SYSTEM_FFMPEG ffmpeg REQUIRED)
find_program(VANTORO_SYSTEM_FFPROBE ffprobe REQUIRED)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(VANTORO_FFMPEG_ARCH arm64)
else()
  set(VANTORO_FFMPEG_ARCH ${CMAKE_SYSTEM_PROCESSOR})
endif()
set(VANTORO_FFMPEG_BUNDLE_DIR ${CMAKE_BINARY_DIR}/Resources/ffmpeg/${VANTORO_FFMPEG_ARCH})

add_custom_target(ffmpeg_bundle ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VANTORO_FFMPEG_BUNDLE_DIR}
  COMMAND ${CMAKE_COMMAND} -E create_symlink ${VANTORO_SYSTEM_FFMPEG} ${VANTORO_FFMPEG_BUNDLE_DIR}/ffmpeg
  COMMAND ${CMAKE_COMMAND} -E create_symlink ${VANTORO_SYSTEM_FFPROBE} ${VANTORO_FFMPEG_BUNDLE_DIR}/ffprobe
  COMMENT "Linking the FFmpeg tools into the bundle layout")
