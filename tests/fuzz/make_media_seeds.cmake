# Makes the video plug-in's seed clips in SEEDS with the ffmpeg program FFMPEG. A start the machine
# refused (no process or memory to spare, which a shell reports as 127) is tried again after a growing
# pause; a clip that still cannot be made fails naming its command.
file(MAKE_DIRECTORY ${SEEDS})
# Each clip's arguments, separated by |.
set(clips
  "-f|lavfi|-i|testsrc=size=17x9:rate=5:duration=0.4|-f|lavfi|-i|sine=duration=0.4|-c:v|mpeg4|-c:a|aac|-shortest|${SEEDS}/av.mp4"
  "-f|lavfi|-i|sine=duration=0.2|-ac|1|-c:a|pcm_s16le|${SEEDS}/mono.wav"
  "-f|lavfi|-i|testsrc=size=9x7:rate=5:duration=0.4|-c:v|mpeg4|${SEEDS}/video.avi")
foreach(clip IN LISTS clips)
  string(REPLACE "|" ";" arguments "${clip}")
  foreach(pause 0.25 0.5 1 2 4 8 8 8 0)
    execute_process(COMMAND ${FFMPEG} -nostdin -v error -y ${arguments} RESULT_VARIABLE result)
    # A number other than 127 is ffmpeg's own answer; a text says the program never started.
    if(result STREQUAL "0" OR (result MATCHES "^[0-9]+$" AND NOT result STREQUAL "127") OR pause STREQUAL "0")
      break()
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E sleep ${pause})
  endforeach()
  if(NOT result STREQUAL "0")
    string(REPLACE ";" " " shown "${FFMPEG} -nostdin -v error -y ${arguments}")
    message(FATAL_ERROR "The seed clip could not be made (${result}): ${shown}")
  endif()
endforeach()
