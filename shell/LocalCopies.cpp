#include "shell/LocalCopies.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <set>

#include "bridge/Attachments.hpp"
#include "bridge/Base64.hpp"
#include "bridge/Server.hpp"
#include "shell/ReplaceFile.hpp"

namespace velmora {
namespace {

std::string join(const std::string& a, const std::string& b) { return b.empty() ? a : a + "/" + b; }

bool isSpace(gunichar c) { return c == '\t' || g_unichar_type(c) == G_UNICODE_SPACE_SEPARATOR; }

// Slashes and colons become "_", spaces and tabs go from both ends; line
// breaks stay. Empty, "." and ".." are no user name, nor is one with a NUL,
// which a path would end at.
std::optional<std::string> folderName(const std::string& userName) {
  if (userName.find('\0') != std::string::npos) return std::nullopt;
  std::string s = userName;
  for (char& c : s)
    if (c == '/' || c == ':') c = '_';
  const char* begin = s.c_str();
  const char* end = begin + s.size();
  while (begin < end && isSpace(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
  while (end > begin) {
    const char* prev = g_utf8_find_prev_char(begin, end);
    if (!prev || !isSpace(g_utf8_get_char(prev))) break;
    end = prev;
  }
  std::string name(begin, end);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

std::string parentOf(const std::string& path) {
  g_autofree char* parent = g_path_get_dirname(path.c_str());
  return std::string(parent);
}

bool lexists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The path with every symbolic link already on disk followed: the real path
// of its deepest existing ancestor, then the rest as written. Empty when a
// link on the way leads nowhere.
std::string resolved(const std::string& path) {
  std::string existing = path, rest;
  while (!lexists(existing)) {
    const size_t slash = existing.rfind('/');
    if (slash == std::string::npos || slash == 0) break;
    rest = join(existing.substr(slash + 1), rest);
    existing.resize(slash);
  }
  char buffer[PATH_MAX];
  if (!realpath(existing.c_str(), buffer)) return {};
  return join(buffer, rest);
}

bool within(const std::string& path, const std::string& root) {
  return !path.empty() && path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
         path[root.size()] == '/';
}

}  // namespace

std::string LocalCopies::cleanPath(std::string_view path) {
  std::string out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string component(path.substr(start, slash - start));
    start = slash + 1;
    if (component.empty() || component == "." || component == "..") continue;
    for (char& c : component)
      if (c == ':') c = '_';
    if (!out.empty()) out += '/';
    out += component;
  }
  return out;
}

std::optional<LocalCopies::Plan> LocalCopies::plan(const nlohmann::json& message) const {
  auto user = message.find("username");
  const auto userName = user == message.end() ? std::nullopt : Server::stringOf(*user);
  if (!userName) return std::nullopt;
  const auto name = folderName(*userName);
  if (!name) return std::nullopt;
  auto files = message.find("files");
  if (files == message.end() || !files->is_array()) return std::nullopt;
  for (const auto& entry : *files)
    if (!entry.is_object()) return std::nullopt;
  const std::string documents = workspace_.documentsDir();
  if (documents.empty()) return std::nullopt;

  Plan plan{&*files, documents + "/Velmora/" + *name, {}, {}};
  // Every write must land in the user folder as it really is on disk: a
  // link inside it (or the folder itself being one) never leads elsewhere.
  plan.root = join(resolved(documents + "/Velmora"), *name);
  std::string select;
  if (auto s = message.find("select"); s != message.end())
    select = cleanPath(Server::stringOf(*s).value_or(""));
  plan.target = join(plan.userFolder, select);
  return plan;
}

void LocalCopies::write(const Plan& plan) {
  std::set<std::string> cleaned;
  for (const auto& entry : *plan.files) {
    auto path = entry.find("path");
    const auto written = path == entry.end() ? std::nullopt : Server::stringOf(*path);
    if (!written) continue;
    const std::string relative = cleanPath(*written);
    if (relative.empty() || relative.find('\0') != std::string::npos) continue;
    // Base64 text, or the bytes of text that travelled decoded.
    auto data = entry.find("data");
    if (data == entry.end()) continue;
    ReplaceFile::Contents contents;
    if (data->is_binary()) {
      const auto& bytes = data->get_binary();
      const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      contents = [view](const auto& put) { return put(view); };
    } else if (data->is_string() && isBase64(data->get_ref<const std::string&>())) {
      // Decoded as it is written: a large file is never held decoded whole.
      contents = [&text = data->get_ref<const std::string&>()](const auto& put) {
        return decodeBase64(text, put);
      };
    } else {
      continue;
    }

    const std::string destination = plan.userFolder + "/" + relative;
    if (!within(resolved(destination), plan.root)) continue;
    g_mkdir_with_parents(parentOf(destination).c_str(), 0777);
    if (!within(resolved(destination), plan.root)) continue;
    // Never a partial file, and no temporary left in the user's folders even
    // if the app is killed; ours from an earlier crash go first.
    if (cleaned.insert(parentOf(destination)).second) ReplaceFile::removeStale(parentOf(destination));
    if (!ReplaceFile::replace(destination, contents))
      g_warning("Could not write a local copy into %s", parentOf(destination).c_str());
  }

  const std::string real = resolved(plan.target);
  if (!g_file_test(plan.target.c_str(), G_FILE_TEST_EXISTS) && (real == plan.root || within(real, plan.root)))
    g_mkdir_with_parents(plan.target.c_str(), 0777);
}

void LocalCopies::show(const Plan& plan) const { workspace_.showItems({plan.target}); }

bool LocalCopies::reveal(const nlohmann::json& message) {
  const auto planned = plan(message);
  if (!planned) return false;
  write(*planned);
  show(*planned);
  return true;
}

void LocalCopies::reveal(const nlohmann::json& message, const platform::Offload& offload,
                         std::function<void(bool)> done) {
  auto planned = plan(message);
  if (!planned) return done(false);
  auto shared = std::make_shared<const Plan>(std::move(*planned));
  offload([shared] { write(*shared); },
          [this, shared, done = std::move(done)] {
            show(*shared);
            done(true);
          });
}

}  // namespace velmora
