// Arbitrary reveal messages against a temporary Documents folder that holds
// links leading out: no file ever appears outside the user folder.
#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/LocalCopies.hpp"

namespace fs = std::filesystem;
using namespace velmora;

namespace {

struct Workspace final : platform::Workspace {
  std::string documents;
  std::string documentsDir() const override { return documents; }
  void showItems(const std::vector<std::string>&) override {}
  void open(const std::string&) override {}
};

// Counts entries of every kind below the root, directories and links included, without descending
// into linked directories. An error ends the walk, so a missing root gives 0.
size_t countFiles(const fs::path& root) {
  size_t n = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec))
    ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Runs once per process, so all inputs share one temporary folder. g_mkdtemp fills in the array
  // in place, and the path copies it before the array goes.
  static const fs::path base = [] {
    char tmpl[] = "/tmp/velmora-reveal-fuzz-XXXXXX";
    return fs::path(g_mkdtemp(tmpl));
  }();
  static Workspace workspace;
  static LocalCopies copies(workspace);
  const fs::path documents = base / "Documents", outside = base / "outside";
  std::error_code ec;
  // Each input starts from the same tree. remove_all deletes the links themselves, not what they
  // point to, so the outside folder has to be emptied separately.
  fs::remove_all(documents, ec);
  fs::remove_all(outside, ec);
  fs::create_directories(documents / "Velmora" / "u");
  fs::create_directories(outside);
  // Two ways out at different depths: one inside the folder "u", one directly under Velmora.
  fs::create_directory_symlink(outside, documents / "Velmora" / "u" / "out", ec);
  fs::create_directory_symlink(outside, documents / "Velmora" / "link", ec);
  workspace.documents = documents.string();

  const auto message =
      nlohmann::json::parse(std::string(reinterpret_cast<const char*>(data), size), nullptr, false);
  if (message.is_discarded()) return 0;
  copies.reveal(message);
  // The folder was empty before reveal, so even a bare directory in it counts as an escape.
  if (countFiles(outside) != 0) abort();
  // Nothing beside the Velmora folder either.
  for (auto& e : fs::directory_iterator(documents))
    if (e.path().filename() != "Velmora") abort();
  return 0;
}
