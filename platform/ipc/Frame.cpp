/*
 * Packs messages and results into the byte strings that cross the socket and unpacks them again. A
 * request is decoded in two stages: the fixed header first, whose lengths then tell the server how
 * many name and text bytes to read. Encoders and decoders share the tags and field offsets, so
 * they must change together.
 */
#include "Frame.h"

#include <cstring>

namespace ipc::detail {

namespace {

const char kRequestTag[4] = {'T', 'S', 'Q', '1'};
const char kReplyTag[4] = {'T', 'S', 'R', '1'};

// Lowest byte first: 0x0102 over 4 bytes goes out as 02 01 00 00.
void PutLE(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint64_t GetLE(const unsigned char* in, int bytes) {
  uint64_t value = 0;
  // Widened before the shift, which reaches 56 bits and would overflow an int.
  for (int i = 0; i < bytes; ++i) value |= uint64_t(in[i]) << (8 * i);
  return value;
}

}  // namespace

std::optional<std::string> EncodeRequest(const Message& message) {
  if (message.name.size() > kMaxMessageName || message.text.size() > kMaxMessageText) return std::nullopt;
  std::string out(kRequestTag, 4);
  PutLE(out, message.name.size(), 4);
  PutLE(out, message.text.size(), 4);
  PutLE(out, static_cast<uint64_t>(message.wParam), 8);
  PutLE(out, static_cast<uint64_t>(message.lParam), 8);
  out += message.name;
  out += message.text;
  return out;
}

std::optional<RequestHeader> DecodeRequestHeader(const unsigned char* bytes) {
  if (std::memcmp(bytes, kRequestTag, 4) != 0) return std::nullopt;
  RequestHeader header;
  header.nameLength = static_cast<uint32_t>(GetLE(bytes + 4, 4));
  header.textLength = static_cast<uint32_t>(GetLE(bytes + 8, 4));
  header.wParam = static_cast<int64_t>(GetLE(bytes + 12, 8));
  header.lParam = static_cast<int64_t>(GetLE(bytes + 20, 8));
  // Checked here because the server sizes its buffers from these lengths.
  if (header.nameLength > kMaxMessageName || header.textLength > kMaxMessageText) return std::nullopt;
  return header;
}

std::string EncodeReply(int64_t result) {
  std::string out(kReplyTag, 4);
  PutLE(out, static_cast<uint64_t>(result), 8);
  return out;
}

std::optional<int64_t> DecodeReply(const unsigned char* bytes) {
  if (std::memcmp(bytes, kReplyTag, 4) != 0) return std::nullopt;
  return static_cast<int64_t>(GetLE(bytes + 4, 8));
}

}  // namespace ipc::detail
