// A file browser drawn through the immediate-mode UI: it lists one folder (folders first, files
// matching the type filters), enters folders on a double click and hands back the chosen entry's
// path once. It only reads folder listings: it never opens, runs or changes what it lists, and it
// goes through a symbolic link only with Flags_FollowSymlinks.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kfb {

enum Flags {
    Flags_SelectDirectory = 1 << 0, // folders are chosen, files are not listed
    Flags_NoModal = 1 << 2,         // an ordinary window instead of a modal one
    Flags_NoTitleBar = 1 << 3,
    Flags_NoStatusBar = 1 << 4, // no line with the current folder
    Flags_CloseOnEsc = 1 << 5,
    Flags_FollowSymlinks = 1 << 8, // links to folders are entered like folders
};

class FileBrowser {
public:
    explicit FileBrowser(int flags = 0);

    void SetTitle(const std::string& title) { _title = title; }
    // Ignored unless the path names a folder.
    void SetPwd(const std::filesystem::path& path);
    const std::filesystem::path& GetPwd() const { return _pwd; }
    // File-name extensions (".png"; ".*" or "*" for every file); empty lists every file.
    void SetTypeFilters(const std::vector<std::string>& filters);
    void SetWindowSize(int width, int height);

    void Open();
    void Close();
    bool IsOpened() const { return _opened; }
    void Display();

    bool HasSelected() const { return _has_selected; }
    std::filesystem::path GetSelected() const { return _selected; }
    void ClearSelected();

private:
    struct Entry {
        std::string name;
        bool folder;  // entered on a double click
        bool symlink; // a link that is not followed
    };
    void Refresh();
    bool Matches(const std::string& name) const;
    void Choose(const std::string& name);

    int _flags;
    std::string _title = "file browser";
    std::filesystem::path _pwd;
    std::vector<std::string> _filters;
    int _filter = 0;
    std::vector<Entry> _entries;
    std::string _current; // the entry clicked last
    float _width = 700.0f, _height = 450.0f;
    bool _opened = false, _open_requested = false, _close_requested = false;
    bool _has_selected = false;
    std::filesystem::path _selected;
};

} // namespace kfb
