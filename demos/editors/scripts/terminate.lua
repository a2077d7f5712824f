-- The editors go with the UI.
kz_imgui.memory_editor_kill(bytes)
kz_imgui.color_text_editor_kill(code)
kz_imgui.terminate()
