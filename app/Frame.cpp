/*
 * Converts the main window's size and maximized state to and from key file text, without touching
 * a file itself. read() is lenient and yields a usable frame even from unreadable text; write()
 * lays the three values over the previous text, and toSave() decides whether to write at all.
 */
#include "app/Frame.hpp"

#include <glib.h>

#include <memory>

namespace velmora {
namespace {

using KeyFile = std::unique_ptr<GKeyFile, decltype(&g_key_file_free)>;

KeyFile load(std::string_view text) {
  KeyFile kf(g_key_file_new(), &g_key_file_free);
  if (!text.empty())
    g_key_file_load_from_data(kf.get(), text.data(), text.size(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
  return kf;
}

}  // namespace

Frame Frame::read(std::string_view text) {
  Frame f;
  KeyFile kf = load(text);
  const std::string group(frameName);
  auto integer = [&](const char* key, int min, int fallback) {
    g_autoptr(GError) e = nullptr;
    int v = g_key_file_get_integer(kf.get(), group.c_str(), key, &e);
    if (e) return fallback;
    // Each side is judged alone: width 619 or 100001 becomes 1280, 620 stays, and the height is
    // not affected.
    return v >= min && v <= 100000 ? v : fallback;
  };
  f.width = integer("width", minWidth, defaultWidth);
  f.height = integer("height", minHeight, defaultHeight);
  f.maximized = g_key_file_get_boolean(kf.get(), group.c_str(), "maximized", nullptr);
  return f;
}

std::string Frame::write(std::string_view previous) const {
  KeyFile kf = load(previous);
  const std::string group(frameName);
  g_key_file_set_integer(kf.get(), group.c_str(), "width", width);
  g_key_file_set_integer(kf.get(), group.c_str(), "height", height);
  g_key_file_set_boolean(kf.get(), group.c_str(), "maximized", maximized);
  gsize n = 0;
  g_autofree char* data = g_key_file_to_data(kf.get(), &n, nullptr);
  return std::string(data, n);
}

std::optional<std::string> Frame::toSave(bool visible, const Frame& current, std::string_view previous) {
  // Both sides must reach their minimum: 620 by 420 is stored, 619 by 820 is not.
  if (!visible || current.width < minWidth || current.height < minHeight) return std::nullopt;
  return current.write(previous);
}

}  // namespace velmora
