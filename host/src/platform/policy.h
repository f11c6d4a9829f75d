// What the window lets in: which addresses load inside it, which permission requests a page
// gets, and the file name a page-started download is saved under. Plain functions, so the rules
// are tested without a window.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pennix::platform {

bool on_app_origin(std::string_view address);

// blob: and data: carry page-made downloads; about:blank and srcdoc frames have no content of
// their own. Everything else must be on the app origin to load inside the window.
bool may_load_inside(std::string_view address);

enum class PermissionKind { kMicrophoneOrCamera, kDeviceInfo, kOther };
bool grant_permission(PermissionKind kind, std::string_view page_address);

// A page-suggested name reduced to one plain file name (no folders, no control characters).
std::string safe_file_name(std::string_view suggested);

// Whether the machine has a graphics processor the window can draw with: a render node in `dri`
// (/dev/dri on Linux). Without one, GL is emulated on the processor, and the web view's
// hardware-accelerated drawing is then much slower than its plain drawing.
bool has_gpu_render_node(const std::filesystem::path& dri);

}  // namespace pennix::platform
