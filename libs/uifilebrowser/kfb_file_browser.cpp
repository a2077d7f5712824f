// Listing, filtering and the browser window. File-system errors are answered with an empty
// listing; no exception leaves the browser.
#include "kfb_file_browser.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <system_error>

namespace kfb {

namespace fs = std::filesystem;

namespace {

// Keeps a cached listing of one folder and draws it as an immediate-mode window. Refresh rebuilds
// _entries from _pwd, passing file names through Matches; SetPwd, SetTypeFilters, Open and the
// filter combo end in it, and Display draws from that cache without touching the disk. Open and
// Close just set request flags that Display acts on, so the window appears or goes only when
// Display runs. Clicks set _current, change folder through SetPwd or call Choose, whose result
// stays in _selected until ClearSelected.
std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

FileBrowser::FileBrowser(int flags) : _flags(flags) {
    std::error_code ec;
    _pwd = fs::current_path(ec);
    if (ec) _pwd = "/";
}

void FileBrowser::SetPwd(const fs::path& path) {
    std::error_code ec;
    fs::path target = fs::absolute(path, ec);
    // On failure the old folder, its listing and the clicked entry all stay as they were.
    if (ec || !fs::is_directory(target, ec)) return;
    _pwd = target.lexically_normal();
    // The clicked name belongs to the folder just left; kept, "ok" would join it to the new one.
    _current.clear();
    Refresh();
}

void FileBrowser::SetTypeFilters(const std::vector<std::string>& filters) {
    _filters = filters;
    // The old index may lie past the end of the new list, and Display indexes _filters with it
    // unchecked.
    _filter = 0;
    Refresh();
}

void FileBrowser::SetWindowSize(int width, int height) {
    if (width > 0) _width = static_cast<float>(width);
    if (height > 0) _height = static_cast<float>(height);
}

void FileBrowser::Open() {
    _open_requested = true;
    // Each request cancels the opposite one, so the later of Open and Close wins.
    _close_requested = false;
    Refresh();
}

void FileBrowser::Close() {
    _close_requested = true;
    _open_requested = false;
}

void FileBrowser::ClearSelected() {
    _has_selected = false;
    _selected.clear();
}

bool FileBrowser::Matches(const std::string& name) const {
    if (_filters.empty() || _filter < 0 || _filter >= static_cast<int>(_filters.size())) return true;
    const std::string& f = _filters[static_cast<size_t>(_filter)];
    if (f == "*" || f == ".*" || f.empty()) return true;
    const std::string n = lower(name), e = lower(f);
    // The name must be longer than the filter: "A.PNG" (5 characters) matches ".png" from position
    // 1, but a file named just ".png" does not.
    return n.size() > e.size() && n.compare(n.size() - e.size(), e.size(), e) == 0;
}

void FileBrowser::Refresh() {
    _entries.clear();
    std::error_code ec;
    fs::directory_iterator it(_pwd, fs::directory_options::skip_permission_denied, ec);
    // An error while opening skips the loop, and one partway through ends it with the entries read
    // so far.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& d = *it;
        std::error_code status_ec;
        const bool link = d.is_symlink(status_ec);
        // is_directory looks through links, so a link is tested separately. Without
        // Flags_FollowSymlinks a link to a folder counts as a file here: the filters apply to it
        // and it is shown with "@".
        bool folder = !link && d.is_directory(status_ec);
        if (link && (_flags & Flags_FollowSymlinks)) folder = d.is_directory(status_ec); // follows the link
        const std::string name = d.path().filename().string();
        if (!folder && ((_flags & Flags_SelectDirectory) || !Matches(name))) continue;
        _entries.push_back({name, folder, link && !folder});
    }
    std::sort(_entries.begin(), _entries.end(), [](const Entry& a, const Entry& b) {
        // Names compare byte by byte, so "Z" sorts before "a".
        return a.folder != b.folder ? a.folder : a.name < b.name;
    });
}

void FileBrowser::Choose(const std::string& name) {
    _selected = _pwd / name;
    _has_selected = true;
    _close_requested = true;
}

void FileBrowser::Display() {
    // ImGui hides the text from "##" on but hashes the whole label into the ID, so a new title
    // also means a new popup or window.
    const std::string label = _title + "##kfb_file_browser";
    const bool modal = !(_flags & Flags_NoModal);
    if (_open_requested) {
        _open_requested = false;
        _opened = true;
        if (modal) ImGui::OpenPopup(label.c_str());
    }
    if (!_opened) return;
    ImGui::SetNextWindowSize(ImVec2(_width, _height));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
    if (_flags & Flags_NoTitleBar) flags |= ImGuiWindowFlags_NoTitleBar;
    bool shown;
    if (modal) {
        shown = ImGui::BeginPopupModal(label.c_str(), nullptr, flags);
        if (!shown) { // closed from outside (another popup took its place)
            _opened = false;
            return;
        }
    } else {
        shown = ImGui::Begin(label.c_str(), nullptr, flags);
    }
    if (shown) {
        if (!(_flags & Flags_NoStatusBar)) ImGui::TextUnformatted(_pwd.string().c_str());
        ImGui::BeginChild("##entries", ImVec2(0.0f, -ImGui::GetFrameHeightWithSpacing()), true);
        // Entering a folder waits until the loop is over, because SetPwd rebuilds the _entries
        // being walked.
        std::string enter;
        if (ImGui::Selectable("../", false, ImGuiSelectableFlags_AllowDoubleClick) &&
            ImGui::IsMouseDoubleClicked(0))
            enter = "..";
        for (const Entry& e : _entries) {
            const std::string shown_name = e.name + (e.folder ? "/" : e.symlink ? "@" : "");
            const bool choosable = e.folder == ((_flags & Flags_SelectDirectory) != 0);
            if (!ImGui::Selectable(shown_name.c_str(), _current == e.name,
                                   ImGuiSelectableFlags_AllowDoubleClick))
                continue;
            // Clicking an entry of the wrong kind clears the choice, which leaves "ok" without
            // effect.
            _current = choosable ? e.name : std::string();
            if (!ImGui::IsMouseDoubleClicked(0)) continue;
            if (e.folder)
                enter = e.name;
            else if (choosable)
                Choose(e.name);
        }
        ImGui::EndChild();
        if (!enter.empty()) {
            SetPwd(enter == ".." ? _pwd.parent_path() : _pwd / enter);
        }
        if (ImGui::Button("ok") && !_current.empty()) Choose(_current);
        ImGui::SameLine();
        if (ImGui::Button("cancel")) _close_requested = true;
        if (!_filters.empty()) {
            ImGui::SameLine();
            ImGui::SetNextItemWidth(120.0f);
            const char* preview = _filters[static_cast<size_t>(_filter)].c_str();
            if (ImGui::BeginCombo("##filter", preview)) {
                for (int i = 0; i < static_cast<int>(_filters.size()); ++i)
                    if (ImGui::Selectable(_filters[static_cast<size_t>(i)].c_str(), i == _filter) &&
                        i != _filter) {
                        _filter = i;
                        Refresh();
                    }
                ImGui::EndCombo();
            }
        }
        if ((_flags & Flags_CloseOnEsc) && ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
            ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
            _close_requested = true;
    }
    // Handled before EndPopup, since CloseCurrentPopup acts on the popup being built.
    if (_close_requested) {
        _close_requested = false;
        _opened = false;
        if (modal) ImGui::CloseCurrentPopup();
    }
    // End is due whatever Begin returned, EndPopup only after a successful BeginPopupModal; hence
    // the early return above.
    if (modal)
        ImGui::EndPopup();
    else
        ImGui::End();
}

} // namespace kfb
