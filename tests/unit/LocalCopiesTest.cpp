/*
 * Follows files from a page's message to the disk: cleaning the paths, decoding the Base64 data,
 * writing under the user's folder and putting each file in place whole. The Reveal fixture hands
 * JSON messages to LocalCopies over a fake workspace, then looks at a temporary Documents folder
 * and at the list of paths the workspace was asked to show. The Replace fixture runs the file
 * replacement by itself, once for each kind of temporary file. Both fixtures make a folder of
 * their own before a test and delete it afterwards.
 */
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "Fakes.hpp"
#include "bridge/Base64.hpp"
#include "shell/LocalCopies.hpp"
#include "shell/ReplaceFile.hpp"

using namespace velmora;
namespace fs = std::filesystem;
using nlohmann::json;

// Paths are cut at "/" and the parts that are empty, "." or ".." dropped, then ":" becomes "_". So
// "//./../" leaves nothing, while "..:" is not ".." and comes out as ".._". Dropping ".." without
// going up a level is what keeps "../../etc/x" inside the folder, as "etc/x". An empty result
// names no file, and reveal skips such an element.
TEST(CleanPath, KeepsOnlyRealComponentsWithoutColons) {
  const std::pair<const char*, const char*> cases[] = {
      {"Work/Plan.md", "Work/Plan.md"},
      {"/Notes//x.md", "Notes/x.md"},
      {"../../etc/x", "etc/x"},
      {"a/./b", "a/b"},
      {"a/../b", "a/b"},  // nothing is resolved
      {"12:30 notes.md", "12_30 notes.md"},
      {".", ""},
      {"/", ""},
      {"//./../", ""},
      {"...", "..."},
      {"..:", ".._"},
      {"~/a\\b/ c .md", "~/a\\b/ c .md"},
      {"", ""},
      {"trailing/", "trailing"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(LocalCopies::cleanPath(in), out) << in;
}

// The three ways in, decoding whole, decoding in pieces and the bare check, must agree on every
// input. Empty input is valid and gives empty bytes, which is not the same as a refusal. Expected
// strings that hold a NUL carry their length, since a plain literal would end there.
TEST(Base64, DecodesStrictlyOrNotAtAll) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"", std::string()},
      {"aGk=", std::string("hi")},
      {"aGVsbG8=", std::string("hello")},
      {"aGVsbG8h", std::string("hello!")},
      {"AAEC", std::string("\0\1\2", 3)},
      {"+/+/", std::string("\xfb\xff\xbf", 3)},
      {"aGVsbG8gd29ybGQh", std::string("hello world!")},
      {"AAECAwQFBgc=", std::string("\0\1\2\3\4\5\6\7", 8)},
      {"aGVs*G8=", std::nullopt},  // a bad letter before the last group
      {"aGk", std::nullopt},       // padding required
      {"aGk=\n", std::nullopt},    // a line break
      {"aG k=", std::nullopt},     // a space
      {"aGVs\nbG8=", std::nullopt},
      {"-_-_", std::nullopt},  // URL-safe alphabet
      {"a===", std::nullopt},
      {"====", std::nullopt},
      {"aG=k", std::nullopt},      // "=" inside
      {"aGk=aGk=", std::nullopt},  // padding before the end
      {"aGk*", std::nullopt},
  };
  // The scan and the decoding in pieces agree with the whole decoding.
  auto pieces = [](std::string_view in) -> std::optional<std::string> {
    // The callback's true asks for the next piece. Pieces can arrive before a bad letter further
    // on is found, so a caller has to throw away what it collected when the decoding returns
    // false, as is done here.
    std::string out;
    if (!decodeBase64(in, [&out](std::string_view piece) { return out.append(piece), true; }))
      return std::nullopt;
    return out;
  };
  for (auto& [in, out] : cases) {
    EXPECT_EQ(decodeBase64(in), out) << in;
    EXPECT_EQ(pieces(in), out) << in;
    EXPECT_EQ(isBase64(in), out.has_value()) << in;
  }
  // Long enough for several pieces, and a bad letter in the last of them.
  std::string bytes(1'000'001, '\0');
  // The values repeat after 251 bytes, which is no multiple of 3, so a piece that was lost,
  // doubled or swapped would show. The length leaves a rest of 2 when divided by 3, so the text
  // ends in one "=".
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7919 % 251);
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    // Packs up to three bytes into 24 bits and takes them out six at a time from the top. A group
    // of n bytes gives n + 1 letters and the rest is "=". For "hi", v is 0x686900, the indexes are
    // 26, 6 and 36, and the result is "aGk=". The cast keeps bytes above 127 from being
    // sign-extended into the upper bits.
    unsigned v = 0;
    for (size_t j = 0; j < 3; ++j) v = v << 8 | (j < n ? (unsigned char)bytes[i + j] : 0);
    for (size_t j = 0; j < 4; ++j) text += j <= n ? a[(v >> (18 - 6 * j)) & 63] : '=';
  }
  EXPECT_EQ(pieces(text), bytes);
  EXPECT_TRUE(isBase64(text));
  // Falls in a full group near the end, clear of the padding, so everything before it still
  // decodes.
  text[text.size() - 10] = '*';
  EXPECT_EQ(pieces(text), std::nullopt);
  EXPECT_FALSE(isBase64(text));
  int calls = 0;
  EXPECT_FALSE(decodeBase64(text, [&calls](std::string_view) { return ++calls < 2; }));  // a refusal ends it
  // The callback accepts one piece and refuses the second. A count of 2 shows that no further
  // piece was offered after the refusal.
  EXPECT_EQ(calls, 2);
}

namespace {

// Encodes with GLib rather than with the project's code, so the messages don't depend on what is
// being tested. GLib allocates the result, which has to be freed with g_free once it is copied.
std::string b64(const std::string& bytes) {
  char* s = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string r(s);
  g_free(s);
  return r;
}

// A file that can't be opened reads as empty, so comparing with "" doesn't prove that the file
// exists; such checks need filesUnder or entriesOf beside them.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every regular file under a folder, relative to it.
std::set<std::string> filesUnder(const fs::path& root) {
  std::set<std::string> out;
  // The iterator would throw for a missing folder. An empty set lets a test say "nothing was
  // written" whether or not the folder was made.
  if (!fs::exists(root)) return out;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    std::error_code ec;
    // With an error code, an entry that can't be examined, such as a dangling link, is left out
    // instead of ending the test with an exception.
    if (e.is_regular_file(ec)) out.insert(fs::relative(e.path(), root).string());
  }
  return out;
}

// Gives each test an empty Documents folder. The "Velmora" folder and the user's folder below it
// are not made here, so reveal has to create them unless a test does so first.
class Reveal : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to a literal, because g_mkdtemp writes the final name over the
    // X's.
    char tmpl[] = "/tmp/velmora-reveal-XXXXXX";
    base = g_mkdtemp(tmpl);
    documents = base / "Documents";
    fs::create_directories(documents);
    s.workspace.documents = documents.string();
  }
  // Removes symbolic links themselves and not what they point to, which matters for the tests that
  // plant some.
  void TearDown() override { fs::remove_all(base); }
  bool reveal(const json& m) { return copies.reveal(m); }
  // Takes the name as it should appear on disk, after sanitising, not as the message spells it.
  fs::path user(const std::string& name) { return documents / "Velmora" / name; }

  fs::path base, documents;
  // Must come before copies, which is built from its workspace. That happens before SetUp fills in
  // the Documents path, so LocalCopies has to look the path up when it reveals.
  test::Services s;
  LocalCopies copies{s.workspace};
};

}  // namespace

TEST_F(Reveal, WritesEachFileUnderTheUserFolderAndShowsTheSelection) {
  EXPECT_TRUE(reveal({{"action", "reveal"},
                      {"username", "alice"},
                      {"files",
                       {{{"path", "Work/Plan.md"}, {"data", b64("# Plan\n")}},
                        {{"path", "/Notes//x.md"}, {"data", b64("x")}},
                        {{"path", "../../etc/x"}, {"data", b64("inside")}},
                        {{"path", "12:30 notes.md"}, {"data", b64("")}}}},
                      {"select", "Work"}}));
  // Comparing the whole set also shows that no extra file was written beside the four expected
  // ones.
  EXPECT_EQ(filesUnder(user("alice")),
            (std::set<std::string>{"Work/Plan.md", "Notes/x.md", "etc/x", "12_30 notes.md"}));
  EXPECT_EQ(slurp(user("alice") / "Work/Plan.md"), "# Plan\n");
  EXPECT_EQ(slurp(user("alice") / "12_30 notes.md"), "");
  EXPECT_EQ(s.workspace.shown, (std::vector<std::vector<std::string>>{{(user("alice") / "Work").string()}}));

  // Without a selection the user folder itself is shown.
  EXPECT_TRUE(reveal({{"username", "alice"}, {"files", json::array()}}));
  // The workspace keeps adding to its list, so the last entry belongs to this second reveal.
  EXPECT_EQ(s.workspace.shown.back(), (std::vector<std::string>{user("alice").string()}));
}

TEST_F(Reveal, BytesThatTravelledDecodedAreWrittenAsTheyAreAndWritingCanMoveAway) {
  const json message = {
      {"username", "alice"},
      {"files",
       {{{"path", "a.bin"}, {"data", json::binary({0, 0xff, 'z'})}}, {{"path", "b.md"}, {"data", b64("b")}}}},
      {"select", "a.bin"}};
  // The files are written by the offloaded job alone, and shown only once it is done.
  std::function<void()> job, then;
  // Empty until the answer callback has run, which keeps "not answered yet" apart from a refusal.
  std::optional<bool> answer;
  // The first callable would normally run the job elsewhere; here it just stores the job and its
  // completion, so the test can look at the disk before, between and after them.
  copies.reveal(
      message, [&](std::function<void()> j, std::function<void()> d) { job = j, then = d; },
      [&](bool ok) { answer = ok; });
  ASSERT_TRUE(job && then);
  EXPECT_FALSE(fs::exists(user("alice")));
  job();
  EXPECT_EQ(slurp(user("alice") / "a.bin"), std::string("\0\xff"
                                                        "z",
                                                        3));
  EXPECT_EQ(slurp(user("alice") / "b.md"), "b");
  // At this point the files are on disk, but showing them and answering belong to the completion,
  // not to the job.
  EXPECT_TRUE(s.workspace.shown.empty());
  EXPECT_FALSE(answer);
  then();
  EXPECT_EQ(answer, true);
  EXPECT_EQ(s.workspace.shown, (std::vector<std::vector<std::string>>{{(user("alice") / "a.bin").string()}}));

  // A malformed message is answered at once, nothing offloaded.
  job = nullptr;
  copies.reveal(
      {{"username", "alice"}}, [&](auto j, auto) { job = j; }, [&](bool ok) { answer = ok; });
  EXPECT_EQ(answer, false);
  // The job was cleared beforehand, so it would be set again if the message had been offloaded
  // before it was checked.
  EXPECT_FALSE(job);
}

TEST_F(Reveal, SanitisesTheUserNameOrRejectsIt) {
  struct Case {
    json name;
    std::optional<std::string> folder;
  };
  // Blanks at the ends go first, including tabs, U+00A0 and U+3000 but not a line break; then "/"
  // and ":" become "_". So "  a/b:c  " gives "a_b_c". The test for "." and ".." has to follow the
  // trimming, or " .. " would get through as a folder name.
  const Case cases[] = {
      {"  a/b:c  ", "a_b_c"},
      {"\tBob\t", "Bob"},
      {"\u00a0Ann\u3000", "Ann"},
      {"line\n", "line\n"},
      {"   ", std::nullopt},
      {"\t \t", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
      {" .. ", std::nullopt},
      {"", std::nullopt},
      {7, std::nullopt},
      {nullptr, std::nullopt},
      {std::string("alice\0x", 7), std::nullopt},  // a path would end at the NUL: Alice's folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.dump());
    // All rows share one workspace, so a rejected name is checked against the count before the
    // call and not against zero.
    const size_t shown = s.workspace.shown.size();
    const bool ok = reveal({{"username", c.name}, {"files", {{{"path", "n.md"}, {"data", b64("n")}}}}});
    EXPECT_EQ(ok, c.folder.has_value());
    if (c.folder)
      EXPECT_EQ(slurp(user(*c.folder) / "n.md"), "n");
    else
      EXPECT_EQ(s.workspace.shown.size(), shown);  // no file manager either
  }
  EXPECT_FALSE(reveal({{"files", json::array()}}));  // no user name at all
}

// An element that is not an object spoils the whole message, whereas an object with unusable
// fields is just skipped, as the next test shows.
TEST_F(Reveal, RejectsTheWholeMessageUnlessFilesIsAnArrayOfObjects) {
  const json bad[] = {json(), json("x"), json::object(),
                      json{{{"path", "a.md"}, {"data", b64("a")}}, "string among dictionaries"},
                      json{{{"path", "a.md"}, {"data", b64("a")}}, nullptr}};
  for (const json& files : bad) {
    SCOPED_TRACE(files.dump());
    json m = {{"username", "alice"}};
    // The null value stands for a message without the "files" key; the others are put in as they
    // are.
    if (!files.is_null()) m["files"] = files;
    EXPECT_FALSE(reveal(m));
  }
  // Two of the messages begin with a good element, so this also shows that the whole array is
  // checked before the first file is written.
  EXPECT_TRUE(filesUnder(documents).empty());
  EXPECT_TRUE(s.workspace.shown.empty());
}

TEST_F(Reveal, SkipsBadElementsAndWritesTheRest) {
  fs::create_directories(user("alice"));
  // The stream is a temporary and closes at the end of the statement, so the text is on disk
  // before reveal runs.
  std::ofstream(user("alice") / "blocker") << "a file where a folder is needed";
  EXPECT_TRUE(reveal({{"username", "alice"},
                      {"files",
                       {{{"path", "ok.md"}, {"data", b64("ok")}},
                        {{"path", "nl.md"}, {"data", b64("line") + "\n"}},
                        {{"path", "sp.md"}, {"data", "aGk= "}},
                        {{"path", 7}, {"data", b64("x")}},
                        {{"data", b64("x")}},
                        {{"path", "nodata.md"}},
                        {{"path", "num.md"}, {"data", 5}},
                        {{"path", "."}, {"data", b64("x")}},
                        {{"path", "/"}, {"data", b64("x")}},
                        {{"path", "blocker/inner.md"}, {"data", b64("x")}},
                        {{"path", std::string("ok.md\0x", 7)}, {"data", b64("cut short")}},
                        {{"path", "same.md"}, {"data", b64("first")}},
                        {{"path", "/same.md"}, {"data", b64("second")}}}}}));
  // The last two elements both clean to "same.md", and the later one wins. Of the rest, "ok.md"
  // alone is written, and reveal still answers true.
  EXPECT_EQ(filesUnder(user("alice")), (std::set<std::string>{"blocker", "ok.md", "same.md"}));
  EXPECT_EQ(slurp(user("alice") / "same.md"), "second");
  EXPECT_EQ(slurp(user("alice") / "ok.md"), "ok");  // not what a path cut at its NUL would have written
  EXPECT_EQ(slurp(user("alice") / "blocker"), "a file where a folder is needed");
}

// Cleaning the text of a path can't help here, since "escape/new.md" looks harmless; what counts
// is where the links on disk lead. A link as such is no reason to refuse: "alias" ends inside the
// user folder and is written through.
TEST_F(Reveal, NeverWritesThroughALinkThatLeadsOutOfTheUserFolder) {
  const fs::path outside = base / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "victim.txt") << "untouched";
  fs::create_directories(user("alice"));
  fs::create_directory_symlink(outside, user("alice") / "escape");
  fs::create_symlink(outside / "victim.txt", user("alice") / "victim.txt");
  fs::create_directories(user("alice") / "real");
  fs::create_directory_symlink(user("alice") / "real", user("alice") / "alias");  // stays inside
  fs::create_directory_symlink(outside, user("mallory"));                         // the user folder itself

  // True although three of the four files and the selection lead outside. Such entries are skipped
  // like other unusable ones and don't fail the message.
  EXPECT_TRUE(reveal({{"username", "alice"},
                      {"files",
                       {{{"path", "escape/new.md"}, {"data", b64("x")}},
                        {{"path", "escape/deeper/new.md"}, {"data", b64("x")}},
                        {{"path", "victim.txt"}, {"data", b64("overwritten")}},
                        {{"path", "alias/in.md"}, {"data", b64("in")}}}},
                      {"select", "escape/made"}}));
  EXPECT_TRUE(reveal({{"username", "mallory"}, {"files", {{{"path", "m.md"}, {"data", b64("m")}}}}}));

  EXPECT_EQ(filesUnder(outside), (std::set<std::string>{"victim.txt"}));
  EXPECT_EQ(slurp(outside / "victim.txt"), "untouched");
  // Checked separately because filesUnder lists files and would miss an empty folder made for the
  // selection.
  EXPECT_FALSE(fs::exists(outside / "made"));
  EXPECT_EQ(slurp(user("alice") / "real/in.md"), "in");
}

TEST_F(Reveal, CreatesAMissingSelectionAsAFolderAndReplacesFilesWhole) {
  EXPECT_TRUE(reveal({{"username", "bob"},
                      {"files", {{{"path", "a.md"}, {"data", b64("old")}}}},
                      {"select", "Later/Folder"}}));
  // The selection named nothing that existed, so it was made as a folder, together with its
  // missing parent.
  EXPECT_TRUE(fs::is_directory(user("bob") / "Later/Folder"));
  EXPECT_EQ(s.workspace.shown.back(), (std::vector<std::string>{(user("bob") / "Later/Folder").string()}));

  EXPECT_TRUE(reveal(
      {{"username", "bob"}, {"files", {{{"path", "a.md"}, {"data", b64("new")}}}}, {"select", "a.md"}}));
  EXPECT_EQ(slurp(user("bob") / "a.md"), "new");
  // Written by rename: no temporary file is left beside it.
  EXPECT_EQ(filesUnder(user("bob")), (std::set<std::string>{"a.md"}));
  // This time the selection names a file that exists, so it must be shown as it is and not turned
  // into a folder.
  EXPECT_TRUE(fs::is_regular_file(user("bob") / "a.md"));
}

TEST_F(Reveal, WithoutADocumentsFolderNothingIsWritten) {
  // copies was built with this workspace earlier, so the change counts only if the path is read
  // again at the reveal.
  s.workspace.documents.clear();
  EXPECT_FALSE(reveal({{"username", "bob"}, {"files", json::array()}}));
  EXPECT_TRUE(s.workspace.shown.empty());
}

namespace {

// Every entry of a folder, hidden ones and folders included.
std::set<std::string> entriesOf(const fs::path& folder) {
  // Looks at one level and lists every kind of entry, so a temporary left behind shows up whatever
  // its name. The folder must exist, or the iterator throws.
  std::set<std::string> out;
  for (auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

// The parameter is the kind of temporary file used on the way. The results asked for are the same
// for all kinds, so a caller may choose any of them without a difference in the finished file.
class Replace : public ::testing::TestWithParam<ReplaceFile::Temporary> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/velmora-replace-XXXXXX";
    base = g_mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(base); }
  fs::path base;
};

}  // namespace

TEST_P(Replace, PutsTheNewContentsInPlaceAndNothingBeside) {
  std::ofstream(base / "a.md") << "old";
  // The 9 counts the NUL in the middle; contents cut there would come back as "new".
  ASSERT_TRUE(ReplaceFile::replace((base / "a.md").string(), std::string("new\0bytes", 9), GetParam()));
  EXPECT_EQ(slurp(base / "a.md"), std::string("new\0bytes", 9));
  ASSERT_TRUE(ReplaceFile::replace((base / "b.md").string(), "", GetParam()));
  EXPECT_EQ(slurp(base / "b.md"), "");
  EXPECT_EQ(entriesOf(base), (std::set<std::string>{"a.md", "b.md"}));

  // The mode a new file gets: 0666 less the umask.
  const mode_t mask = umask(022);
  ASSERT_TRUE(ReplaceFile::replace((base / "c.md").string(), "c", GetParam()));
  ASSERT_TRUE(ReplaceFile::replace((base / "private").string(), "p", GetParam(), 0600));
  umask(mask);
  EXPECT_EQ(fs::status(base / "c.md").permissions(), fs::perms(0644));
  EXPECT_EQ(fs::status(base / "private").permissions(), fs::perms(0600));
}

// Here a folder stands in the way, or the parent folder is missing. replace() makes no parent
// folders itself, so whoever calls it must have done so.
TEST_P(Replace, FailureLeavesTheOldFileAndNoTemporary) {
  fs::create_directories(base / "folder.md");  // a folder where the file should go
  EXPECT_FALSE(ReplaceFile::replace((base / "folder.md").string(), "x", GetParam()));
  EXPECT_FALSE(ReplaceFile::replace((base / "missing/x.md").string(), "x", GetParam()));
  // Both attempts could have left a temporary file in this folder; the single entry shows that
  // neither did.
  EXPECT_EQ(entriesOf(base), (std::set<std::string>{"folder.md"}));
  EXPECT_TRUE(fs::is_directory(base / "folder.md"));
}

INSTANTIATE_TEST_SUITE_P(Temporaries, Replace,
                         ::testing::Values(ReplaceFile::Temporary::Unnamed, ReplaceFile::Temporary::Named,
                                           ReplaceFile::Temporary::NamedWithoutColon),
                         [](const auto& info) {
                           // GoogleTest puts these names into the test names, where they must be
                           // unique and not empty. A new kind of temporary therefore needs a case
                           // here as well as a value in the list above.
                           switch (info.param) {
                             case ReplaceFile::Temporary::Unnamed:
                               return "Unnamed";
                             case ReplaceFile::Temporary::Named:
                               return "Named";
                             case ReplaceFile::Temporary::NamedWithoutColon:
                               return "NamedWithoutColon";
                           }
                           return "";
                         });

// The match decides which files may be deleted, so it is exact at both ends: "Ab12C" is too short,
// "Ab12Cde" too long, and "Ab_2Cd" has six characters but one that is neither letter nor digit.
TEST(ReplaceFileNames, OnlyOurPrefixWithAColonAndSixLettersOrDigits) {
  const std::pair<const char*, bool> cases[] = {
      {".velmora-partial:Ab12Cd", true},
      {".velmora-partial:XXXXXX", true},
      {".velmora-partial:Ab12C", false},
      {".velmora-partial:Ab12Cde", false},
      {".velmora-partial:Ab_2Cd", false},
      {"velmora-partial:Ab12Cd", false},
      // A page file can be named so (cleaned paths have no ":"), and so can
      // the temporaries of filesystems that refuse ":": never ours to remove.
      {".velmora-partial-Ab12Cd", false},
      {".velmora-partial_Ab12Cd", false},
      {"big.bin.2AFS03", false},
      {".hidden", false},
      {"", false},
  };
  for (auto [name, ours] : cases) EXPECT_EQ(ReplaceFile::isTemporary(name), ours) << name;
}

TEST_F(Reveal, RemovesTemporariesAKilledWriteLeftInTheFoldersItWrites) {
  const fs::path notes = user("alice") / "notes";
  const fs::path other = user("alice") / "other";
  // Its name fits the pattern in full, so it survives because of what it is and not because of its
  // name.
  fs::create_directories(notes / ".velmora-partial:Dir123");  // a folder: not ours to remove
  fs::create_directories(other);
  for (const char* name : {".velmora-partial:Ab12Cd", ".velmora-partial:toolong", ".velmora-partial-Ab12Cd",
                           ".hidden", "big.bin.2AFS03"})
    std::ofstream(notes / name) << "left";
  std::ofstream(other / ".velmora-partial:Zz9Yy8") << "left";

  EXPECT_TRUE(
      reveal({{"username", "alice"}, {"files", {{{"path", "notes/big.bin"}, {"data", b64("new")}}}}}));
  // Of the five files left here, just ".velmora-partial:Ab12Cd" is gone. "toolong" has seven
  // letters, and the others lack the prefix or its colon.
  EXPECT_EQ(entriesOf(notes),
            (std::set<std::string>{".velmora-partial:Dir123", ".velmora-partial:toolong",
                                   ".velmora-partial-Ab12Cd", ".hidden", "big.bin.2AFS03", "big.bin"}));
  EXPECT_EQ(slurp(notes / "big.bin"), "new");
  // A folder this reveal wrote nothing to is left as it is.
  EXPECT_EQ(entriesOf(other), (std::set<std::string>{".velmora-partial:Zz9Yy8"}));
}

// The colon keeps the two sorts of names apart: cleanPath turns it into "_", and isTemporary
// insists on it. If cleaned paths could keep a ":", a later reveal would delete a file the page
// had saved.
TEST_F(Reveal, ThePagesFilesNamedLikeTemporariesSurviveLaterReveals) {
  // The names the temporaries had, and have, as page paths: a ":" is cleaned to "_".
  const json files = {{{"path", "notes/.velmora-partial-ab12CD"}, {"data", b64("page")}},
                      {{"path", "notes/.velmora-partial:ab12CD"}, {"data", b64("page too")}}};
  EXPECT_TRUE(reveal({{"username", "alice"}, {"files", files}}));
  // Writes to the same folder again, since a reveal clears temporaries just from the folders it
  // writes to.
  EXPECT_TRUE(reveal({{"username", "alice"}, {"files", {{{"path", "notes/x.md"}, {"data", b64("x")}}}}}));
  const fs::path notes = user("alice") / "notes";
  EXPECT_EQ(entriesOf(notes),
            (std::set<std::string>{".velmora-partial-ab12CD", ".velmora-partial_ab12CD", "x.md"}));
  EXPECT_EQ(slurp(notes / ".velmora-partial-ab12CD"), "page");
  EXPECT_EQ(slurp(notes / ".velmora-partial_ab12CD"), "page too");
}
