-- The demo ends: the clip stops and closes.
if clip_id > 0 then
  kz_av.stop_audio_video_processing(clip_id)
  kz_av.decoder_close(clip_id)
end
