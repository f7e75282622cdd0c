/*
 * Packs one title bar report into a length-prefixed frame and takes such frames apart again from a
 * byte stream. The writer shortens a report until it fits the limits, and the reader checks each
 * length before it uses it. Reader keeps an unfinished frame between calls, and once it has met a
 * malformed one it returns nothing more.
 */
#include "shell/TitlebarWire.hpp"

namespace velmora::TitlebarWire {
namespace {

constexpr std::size_t lengthSize = 4;
constexpr std::size_t fixedPart = 1 + 1 + lengthSize;  // main frame, body length, URL length

void putLength(std::string& out, std::size_t n) {
  // Low byte first: 300 is written as 44, 1, 0, 0.
  for (int i = 0; i < 4; ++i) out.push_back(char((n >> (8 * i)) & 0xff));
}

std::size_t getLength(std::string_view in) {
  std::size_t n = 0;
  for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(in[std::size_t(i)]);
  return n;
}

}  // namespace

std::string frame(const Report& report) {
  Report r = report;
  if (r.body.size() > maxBody) r.body = "null";
  // The URL goes first and the origin only if the frame is still too long. The body is at most
  // nine bytes by now, so dropping both makes it fit.
  if (lengthSize + fixedPart + r.body.size() + r.url.size() + r.origin.size() > maxFrame) r.url.clear();
  if (lengthSize + fixedPart + r.body.size() + r.url.size() + r.origin.size() > maxFrame) r.origin.clear();
  std::string out;
  out.reserve(lengthSize + fixedPart + r.body.size() + r.url.size() + r.origin.size());
  putLength(out, fixedPart + r.body.size() + r.url.size() + r.origin.size());
  out.push_back(r.mainFrame ? 1 : 0);
  out.push_back(char(r.body.size()));
  out += r.body;
  putLength(out, r.url.size());
  out += r.url;
  out += r.origin;
  return out;
}

std::vector<Report> Reader::feed(std::string_view bytes) {
  std::vector<Report> reports;
  if (broken_) return reports;
  pending_.append(bytes);
  std::size_t at = 0;
  while (pending_.size() - at >= lengthSize) {
    const std::string_view rest = std::string_view(pending_).substr(at);
    const std::size_t size = getLength(rest);
    if (size < fixedPart || lengthSize + size > maxFrame) {
      broken_ = true;
      break;
    }
    if (rest.size() < lengthSize + size) break;  // the rest of it is on its way
    const std::string_view p = rest.substr(lengthSize, size);
    const unsigned char mainFrame = static_cast<unsigned char>(p[0]);
    const std::size_t body = static_cast<unsigned char>(p[1]);
    // Checked before the URL's length is read, so that its four bytes lie inside the frame. With a
    // body of 4, size must be at least 10.
    if (mainFrame > 1 || body > maxBody || 2 + body + lengthSize > size) {
      broken_ = true;
      break;
    }
    const std::size_t url = getLength(p.substr(2 + body));
    if (url > size - fixedPart - body) {
      broken_ = true;
      break;
    }
    const std::string_view after = p.substr(fixedPart + body);
    reports.push_back({std::string(after.substr(0, url)), std::string(after.substr(url)),
                       std::string(p.substr(2, body)), mainFrame == 1});
    // Frames completed before a broken one are still returned.
    at += lengthSize + size;
  }
  if (broken_)
    pending_.clear();
  else
    pending_.erase(0, at);
  return reports;
}

}  // namespace velmora::TitlebarWire
