#pragma once
// What of a mailto: address goes to the mail program: the addresses and the
// composing fields of RFC 6068 ("to", "cc", "bcc", "subject", "body"). Any
// other field is dropped: some mail programs attach the file an "attach" or
// "attachment" field names, and the address may come from anyone's frame.
#include <string>
#include <string_view>

namespace velmora::Mailto {

// The address with only its composing fields, in their order: each kept
// field named in lower case (a name is compared after percent-decoding, in
// any letter case). The part before "?" and each value stay as written but
// for any character that could end them or start another field ("&", ";",
// "?", "=", "#", "/", a "%" that escapes nothing, and whatever a URI cannot
// hold), which is percent-encoded. A fragment, and fields without "=", are
// dropped.
std::string composingOnly(std::string_view mailto);

}  // namespace velmora::Mailto
