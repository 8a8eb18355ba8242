// The wire format of endpoint messages (internal to the ipc layer). All numbers little-endian.
//   request: "TSQ1", u32 name length, u32 text length, i64 wParam, i64 lParam, name bytes, text bytes
//   reply:   "TSR1", i64 result
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "ipc.h"

namespace ipc::detail {

constexpr size_t kRequestHeaderSize = 4 + 4 + 4 + 8 + 8;
constexpr size_t kReplySize = 4 + 8;

// Empty when the name or text exceeds the bounds.
std::optional<std::string> EncodeRequest(const Message& message);

struct RequestHeader {
  uint32_t nameLength = 0;
  uint32_t textLength = 0;
  int64_t wParam = 0;
  int64_t lParam = 0;
};
// Empty on a wrong tag or lengths beyond the bounds.
std::optional<RequestHeader> DecodeRequestHeader(const unsigned char* bytes);

std::string EncodeReply(int64_t result);
std::optional<int64_t> DecodeReply(const unsigned char* bytes);

}  // namespace ipc::detail
